/*
 * Builds OGR geometries from grid shapes, so that GEOS can judge them independently of the
 * polygonizer. Ring copies a ring's points and closes it by repeating the first point. ToOgr and
 * CellUnion hand every new ring and polygon to its parent through the Directly calls, so each
 * returned GeometryPtr owns the whole tree.
 */
#include "tests/zones/geostest.h"

namespace talvex::zones::testing {

namespace {

OGRLinearRing *Ring(const GridRing &ring)
{
    auto *out = new OGRLinearRing;
    for (const GridPoint &p : ring)
        out->addPoint(p.u, p.v);
    // OGR rings must be closed explicitly, so the first point is appended again. The ring passed
    // in must not be empty, because front() is read.
    out->addPoint(ring.front().u, ring.front().v);
    return out;
}

} // namespace

GeometryPtr ToOgr(const std::vector<GridPolygon> &polygons)
{
    auto multi = std::make_unique<OGRMultiPolygon>();
    for (const GridPolygon &polygon : polygons) {
        auto *part = new OGRPolygon;
        part->addRingDirectly(Ring(polygon.shell));
        for (const GridRing &hole : polygon.holes)
            part->addRingDirectly(Ring(hole));
        multi->addGeometryDirectly(part);
    }
    return multi;
}

GeometryPtr CellUnion(const std::vector<GridPoint> &cells)
{
    OGRMultiPolygon squares;
    for (const GridPoint &c : cells) {
        auto *square = new OGRPolygon;
        square->addRingDirectly(Ring({{c.u, c.v}, {c.u + 1, c.v}, {c.u + 1, c.v + 1}, {c.u, c.v + 1}}));
        squares.addGeometryDirectly(square);
    }
    // UnionCascaded returns a new geometry that the caller owns. The squares are freed together
    // with the local multipolygon.
    return GeometryPtr(squares.UnionCascaded());
}

} // namespace talvex::zones::testing
