#pragma once

// Polygons from a raster given as runs, line by line, without ever holding the raster.
//
// The plane is divided into unit cells. Line k is the strip k <= u <= k + 1; a run
// [begin, end) of line k is the set of its cells begin <= v <= end. The polygons cover
// exactly the cells of all runs and follow their edges. They are valid simple-feature
// polygons: every 4-connected group of cells (cells sharing an edge) is one polygon with
// one shell and its holes; rings never cross or touch themselves; where two cells meet
// only at a corner, the rings touch at that corner and nowhere else. Shells run
// counter-clockwise and holes clockwise in the (u, v) plane.
//
// Memory grows with the number of corners of the result, not with the area: a long
// stretch of lines whose runs end at the same v adds no corner.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace talvex::zones {

struct CellRun
{
    std::int32_t begin = 0; // first cell
    std::int32_t end = 0;   // one past the last cell
};

struct GridPoint
{
    std::int32_t u = 0;
    std::int32_t v = 0;
    bool operator==(const GridPoint &) const = default;
};

// A closed ring: the last point joins the first, which is not repeated. Corners only.
using GridRing = std::vector<GridPoint>;

struct GridPolygon
{
    GridRing shell;
    std::vector<GridRing> holes;
};

// Twice the signed area of a ring: positive when it runs counter-clockwise.
std::int64_t TwiceSignedArea(const GridRing &ring);

class RunPolygonizer
{
public:
    // The first line to come is line `firstLine`.
    explicit RunPolygonizer(std::int32_t firstLine = 0);

    // The runs of the next line, in any order; runs may touch or overlap (they are
    // merged), empty runs are ignored.
    void addLine(std::span<const CellRun> runs);

    // Closes the last line and returns the polygons, ordered by their leftmost, then
    // lowest corner. The polygonizer is empty afterwards, ready for firstLine again.
    std::vector<GridPolygon> finish();

    // Cells added so far: the area of the result in cells.
    std::int64_t cellCount() const { return m_cells; }

private:
    struct Edge
    {
        GridPoint from;
        GridPoint to;
        std::uint32_t run = 0; // the run whose cell lies left of the edge
    };
    struct TracedRing
    {
        GridRing ring;
        std::uint32_t group = 0;
        std::int64_t twiceArea = 0;
    };
    // Edge indices sorted by the key of their starting corner.
    using CornerIndex = std::vector<std::pair<std::uint64_t, std::uint32_t>>;

    void closeLine(const std::vector<CellRun> &next, const std::vector<std::uint32_t> &nextIds);
    CornerIndex outgoingEdges() const;
    std::size_t nextEdge(const Edge &edge, const CornerIndex &outgoing);
    std::vector<TracedRing> traceRings();
    static std::vector<GridPolygon> polygonsOf(std::vector<TracedRing> rings);
    void reset();
    std::uint32_t findRoot(std::uint32_t run);
    void unite(std::uint32_t a, std::uint32_t b);

    std::int32_t m_firstLine;
    std::int32_t m_line;             // the line the next addLine describes
    std::vector<CellRun> m_previous; // the runs of line m_line - 1
    std::vector<std::uint32_t> m_previousIds;
    // Per run of the previous line: the edges along its bottom and its top, which grow
    // with the following lines as long as their runs end at the same v.
    std::vector<std::size_t> m_openBottoms;
    std::vector<std::size_t> m_openTops;
    std::vector<Edge> m_edges;
    std::vector<std::uint32_t> m_parent; // union-find over runs: 4-connected groups
    std::int64_t m_cells = 0;
};

} // namespace talvex::zones
