// The zones against the map itself: the same points at every level, placed where the
// map's pixels are, whichever way the columns are searched.
#include "tests/support/workedexamples.h"
#include "tests/zones/geostest.h"
#include "tests/zones/mapgreys.h"
#include "zones/zonegeometry.h"

#include <gtest/gtest.h>
#include <ogr_api.h>

#include <cmath>

namespace talvex::zones {
namespace {

using talvex::testing::Calculated;

// A level in plane metres, for GEOS.
testing::GeometryPtr PlaneGeometry(const ZoneGeometry &zones, const ZoneLevel &level)
{
    auto multi = std::make_unique<OGRMultiPolygon>();
    for (const GridPolygon &polygon : level.polygons) {
        auto *part = new OGRPolygon;
        auto ring = [&zones](const GridRing &corners) {
            auto *out = new OGRLinearRing;
            for (const GridPoint &corner : corners) {
                const PlanePoint p = zones.toPlane(corner);
                out->addPoint(p.x, p.y);
            }
            out->closeRings();
            return out;
        };
        part->addRingDirectly(ring(polygon.shell));
        for (const GridRing &hole : polygon.holes)
            part->addRingDirectly(ring(hole));
        multi->addGeometryDirectly(part);
    }
    return multi;
}

double Area(const OGRGeometry &geometry)
{
    return OGR_G_Area(OGRGeometry::ToHandle(const_cast<OGRGeometry *>(&geometry)));
}

CalculationData WithMac(const talvex::testing::WorkedExample &example, float mac)
{
    talvex::testing::WorkedExample changed = example;
    changed.mac = mac;
    return Calculated(changed);
}

TEST(ZoneGeometry, EveryLevelHoldsExactlyTheMapsPixelsOfThatGrey)
{
    const struct
    {
        const char *name;
        CalculationData data;
    } cases[] = {
        {"first example", Calculated(talvex::testing::FirstExample)},
        {"second example", Calculated(talvex::testing::SecondExample)},
        {"third example", Calculated(talvex::testing::ThirdExample)},
        {"first example, MAC 0.02", WithMac(talvex::testing::FirstExample, 0.02f)},
        // Some 47 km long: the map is drawn at 3 m per pixel, and so are the zones.
        {"first example, MAC 0.0005", WithMac(talvex::testing::FirstExample, 0.0005f)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ZoneGeometry zones = ComputeZones(c.data);
        const testing::MapGreys map = testing::MapGreyPixels(c.data);
        EXPECT_EQ(zones.metresPerPoint, map.metresPerPixel);
        const double pixelArea = double(map.metresPerPixel) * map.metresPerPixel;
        for (std::size_t level = 0; level < ZoneLevels.size(); ++level) {
            const ZoneLevel &zone = zones.levels[level];
            EXPECT_EQ(zone.percentOfMac, ZoneLevels[level]);
            EXPECT_EQ(zone.pointCount, map.pixels[level]) << zone.percentOfMac << " %";
            const auto geometry = PlaneGeometry(zones, zone);
            EXPECT_TRUE(geometry->IsValid());
            EXPECT_DOUBLE_EQ(Area(*geometry), static_cast<double>(map.pixels[level]) * pixelArea);
        }
        EXPECT_GT(zones.levels[0].pointCount, 0);
    }
}

TEST(ZoneGeometry, PointsLieWhereTheirPixelsAre)
{
    // The first example's map: at 1 m from the axis 274 m is white and 275 m grey; at
    // 748 m the offsets 1, 50 and 100 m are the greys 108, 131 and 186 (classes 202, 179
    // and 124). Each pixel is the square around its distance, on its side of the axis.
    const CalculationData data = Calculated(talvex::testing::FirstExample);
    const ZoneGeometry zones = ComputeZones(data);
    struct Probe
    {
        double x;
        double y;
        int highestLevel; // 0: outside every zone
    };
    const Probe probes[] = {
        {274, 0.5, 0},    {274, -0.5, 0},    {275, 0.5, 100},  {275, -0.5, 100},  {748, 0.5, 200}, {748, -0.5, 200},
        {748, 49.5, 150}, {748, -49.5, 150}, {748, 99.5, 100}, {748, -99.5, 100}, {748, 250.5, 0}, {-3, 0.5, 0},
    };
    std::vector<testing::GeometryPtr> levels;
    for (const ZoneLevel &level : zones.levels)
        levels.push_back(PlaneGeometry(zones, level));
    for (const Probe &probe : probes) {
        const OGRPoint point(probe.x, probe.y);
        for (std::size_t level = 0; level < ZoneLevels.size(); ++level) {
            const bool inside = ZoneLevels[level] <= probe.highestLevel;
            EXPECT_EQ(levels[level]->Contains(&point), inside)
                << probe.x << ", " << probe.y << " at " << ZoneLevels[level] << " %";
        }
    }
}

TEST(ZoneGeometry, BisectionFindsTheSamePointsAsTheMapsOwnWalk)
{
    for (const CalculationData &data :
         {Calculated(talvex::testing::FirstExample), Calculated(talvex::testing::SecondExample),
          Calculated(talvex::testing::ThirdExample), WithMac(talvex::testing::FirstExample, 0.01f),
          WithMac(talvex::testing::FirstExample, 0.0005f)}) {
        const ZoneGeometry fast = ComputeZones(data, ColumnSearch::Fastest);
        const ZoneGeometry every = ComputeZones(data, ColumnSearch::AsTheMapPaints);
        for (std::size_t level = 0; level < ZoneLevels.size(); ++level) {
            const ZoneLevel &a = fast.levels[level];
            const ZoneLevel &b = every.levels[level];
            EXPECT_EQ(a.pointCount, b.pointCount);
            ASSERT_EQ(a.polygons.size(), b.polygons.size());
            for (std::size_t i = 0; i < a.polygons.size(); ++i) {
                EXPECT_EQ(a.polygons[i].shell, b.polygons[i].shell);
                EXPECT_EQ(a.polygons[i].holes, b.polygons[i].holes);
            }
        }
    }
}

TEST(ZoneGeometry, AWindAgainstTheFormulaStillGivesTheMapsPixels)
{
    // A negative wind velocity (a project typed by hand) makes the lateral factor rise
    // and fall across the plume, so the columns are classed point by point; the zones
    // still hold exactly the map's grey pixels and stay valid, rings and holes included.
    CalculationData data = Calculated(talvex::testing::FirstExample);
    data.source.U = -0.05f;
    const ZoneGeometry zones = ComputeZones(data);
    const testing::MapGreys map = testing::MapGreyPixels(data);
    for (std::size_t level = 0; level < ZoneLevels.size(); ++level) {
        EXPECT_EQ(zones.levels[level].pointCount, map.pixels[level]);
        EXPECT_TRUE(PlaneGeometry(zones, zones.levels[level])->IsValid());
    }
    EXPECT_GT(zones.levels[0].pointCount, 0);
}

TEST(ZoneGeometry, TheDiscReachesTheFarthestPointOfTheZone)
{
    const CalculationData data = Calculated(talvex::testing::FirstExample);
    const ZoneGeometry zones = ComputeZones(data);
    // The profile is last above MAC at 2268 m; that pixel reaches half a metre further.
    EXPECT_EQ(zones.profileReach, 2268.0);
    EXPECT_GE(zones.envelopeRadius, 2268.5);
    EXPECT_LT(zones.envelopeRadius, 2268.6);
    double farthest = 0;
    for (const GridPolygon &polygon : zones.levels[0].polygons) {
        for (const GridPoint &corner : polygon.shell) {
            const PlanePoint p = zones.toPlane(corner);
            farthest = std::max(farthest, std::hypot(p.x, p.y));
        }
    }
    EXPECT_DOUBLE_EQ(zones.envelopeRadius, farthest);
}

TEST(ZoneGeometry, NoZoneWhereMacIsNeverReached)
{
    const CalculationData data = WithMac(talvex::testing::FirstExample, 0.5f);
    const ZoneGeometry zones = ComputeZones(data);
    for (const ZoneLevel &level : zones.levels) {
        EXPECT_TRUE(level.polygons.empty());
        EXPECT_EQ(level.pointCount, 0);
    }
    EXPECT_EQ(zones.envelopeRadius, 0.0);
    EXPECT_EQ(zones.profileReach, 0.0);
}

} // namespace
} // namespace talvex::zones
