#include "zones/runpolygons.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

namespace talvex::zones {

namespace {

std::uint64_t Key(GridPoint p)
{
    return (std::uint64_t{static_cast<std::uint32_t>(p.u)} << 32) | static_cast<std::uint32_t>(p.v);
}

// The runs sorted, with touching and overlapping ones merged and empty ones dropped, so
// that every run end is a true edge of the line.
std::vector<CellRun> Normalised(std::span<const CellRun> runs)
{
    std::vector<CellRun> sorted;
    sorted.reserve(runs.size());
    for (const CellRun &run : runs) {
        if (run.begin < run.end)
            sorted.push_back(run);
    }
    std::sort(sorted.begin(), sorted.end(), [](const CellRun &a, const CellRun &b) { return a.begin < b.begin; });
    std::vector<CellRun> merged;
    merged.reserve(sorted.size());
    for (const CellRun &run : sorted) {
        if (!merged.empty() && run.begin <= merged.back().end)
            merged.back().end = std::max(merged.back().end, run.end);
        else
            merged.push_back(run);
    }
    return merged;
}

int Sign(std::int32_t value)
{
    return (value > 0) - (value < 0);
}

// A ring without points that lie on the straight line between their neighbours.
GridRing WithoutStraightPoints(const GridRing &ring)
{
    GridRing out;
    const std::size_t n = ring.size();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const GridPoint &before = ring[(i + n - 1) % n];
        const GridPoint &at = ring[i];
        const GridPoint &after = ring[(i + 1) % n];
        const bool straight = (before.u == at.u && at.u == after.u) || (before.v == at.v && at.v == after.v);
        if (!straight)
            out.push_back(at);
    }
    return out;
}

// The ring started at its leftmost, then lowest corner, so equal inputs give equal output.
void StartAtLowestCorner(GridRing &ring)
{
    const auto lowest = std::min_element(ring.begin(), ring.end(), [](const GridPoint &a, const GridPoint &b) {
        return a.u != b.u ? a.u < b.u : a.v < b.v;
    });
    std::rotate(ring.begin(), lowest, ring.end());
}

} // namespace

std::int64_t TwiceSignedArea(const GridRing &ring)
{
    std::int64_t sum = 0;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const GridPoint &a = ring[i];
        const GridPoint &b = ring[(i + 1) % n];
        sum += std::int64_t{a.u} * b.v - std::int64_t{b.u} * a.v;
    }
    return sum;
}

RunPolygonizer::RunPolygonizer(std::int32_t firstLine)
    : m_firstLine(firstLine)
    , m_line(firstLine)
{
}

std::uint32_t RunPolygonizer::findRoot(std::uint32_t run)
{
    while (m_parent[run] != run) {
        m_parent[run] = m_parent[m_parent[run]];
        run = m_parent[run];
    }
    return run;
}

void RunPolygonizer::unite(std::uint32_t a, std::uint32_t b)
{
    a = findRoot(a);
    b = findRoot(b);
    if (a != b)
        m_parent[std::max(a, b)] = std::min(a, b);
}

void RunPolygonizer::addLine(std::span<const CellRun> runs)
{
    std::vector<CellRun> next = Normalised(runs);
    std::vector<std::uint32_t> ids(next.size());
    for (std::size_t i = 0; i < next.size(); ++i) {
        ids[i] = static_cast<std::uint32_t>(m_parent.size());
        m_parent.push_back(ids[i]);
        m_cells += std::int64_t{next[i].end} - next[i].begin;
    }
    closeLine(next, ids);
    m_previous = std::move(next);
    m_previousIds = std::move(ids);
    ++m_line;
}

namespace {

// The parts of the runs of `a` that no run of `b` covers, each with the index of its run
// in `a`. Both lists are sorted and disjoint.
template <typename Emit> void Difference(std::span<const CellRun> a, std::span<const CellRun> b, Emit emit)
{
    std::size_t j = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::int32_t from = a[i].begin;
        while (j < b.size() && b[j].end <= from)
            ++j;
        std::size_t k = j;
        while (k < b.size() && b[k].begin < a[i].end) {
            if (b[k].begin > from)
                emit(from, b[k].begin, i);
            from = std::max(from, b[k].end);
            if (b[k].end >= a[i].end)
                break;
            ++k;
        }
        if (from < a[i].end)
            emit(from, a[i].end, i);
    }
}

} // namespace

// The edges on the line u = m_line between the previous line and `next`, the edges
// along the ends of next's runs, and the groups next's runs join.
void RunPolygonizer::closeLine(const std::vector<CellRun> &next, const std::vector<std::uint32_t> &nextIds)
{
    const std::int32_t u = m_line;

    // Where exactly one of the two lines has cells, the boundary runs along u. With the
    // cells on the left it runs up where the previous line has them, down where the next
    // line has them.
    Difference(m_previous, next, [&](std::int32_t from, std::int32_t to, std::size_t run) {
        m_edges.push_back({{u, from}, {u, to}, m_previousIds[run]});
    });
    Difference(next, m_previous, [&](std::int32_t from, std::int32_t to, std::size_t run) {
        m_edges.push_back({{u, to}, {u, from}, nextIds[run]});
    });

    // Runs of the two lines that share an edge belong to one group.
    for (std::size_t p = 0, n = 0; p < m_previous.size() && n < next.size();) {
        if (std::max(m_previous[p].begin, next[n].begin) < std::min(m_previous[p].end, next[n].end))
            unite(m_previousIds[p], nextIds[n]);
        if (m_previous[p].end < next[n].end)
            ++p;
        else
            ++n;
    }

    // Along each run's bottom the boundary runs towards +u, along its top towards -u. A
    // run that ends where a run of the previous line ended continues that edge: the
    // corner between them would lie on a straight line.
    std::vector<std::size_t> bottoms(next.size());
    std::vector<std::size_t> tops(next.size());
    std::size_t pb = 0;
    std::size_t pt = 0;
    for (std::size_t n = 0; n < next.size(); ++n) {
        while (pb < m_previous.size() && m_previous[pb].begin < next[n].begin)
            ++pb;
        if (pb < m_previous.size() && m_previous[pb].begin == next[n].begin) {
            bottoms[n] = m_openBottoms[pb];
            m_edges[bottoms[n]].to.u = u + 1;
        } else {
            bottoms[n] = m_edges.size();
            m_edges.push_back({{u, next[n].begin}, {u + 1, next[n].begin}, nextIds[n]});
        }
        while (pt < m_previous.size() && m_previous[pt].end < next[n].end)
            ++pt;
        if (pt < m_previous.size() && m_previous[pt].end == next[n].end) {
            tops[n] = m_openTops[pt];
            m_edges[tops[n]].from.u = u + 1;
        } else {
            tops[n] = m_edges.size();
            m_edges.push_back({{u + 1, next[n].end}, {u, next[n].end}, nextIds[n]});
        }
    }
    m_openBottoms = std::move(bottoms);
    m_openTops = std::move(tops);
}

std::vector<GridPolygon> RunPolygonizer::finish()
{
    closeLine({}, {});
    std::vector<GridPolygon> polygons = polygonsOf(traceRings());
    reset();
    return polygons;
}

// Outgoing edges by their starting corner. A corner has one, or two where two cells of the
// result meet only at that corner.
RunPolygonizer::CornerIndex RunPolygonizer::outgoingEdges() const
{
    CornerIndex outgoing(m_edges.size());
    for (std::size_t i = 0; i < m_edges.size(); ++i)
        outgoing[i] = {Key(m_edges[i].from), static_cast<std::uint32_t>(i)};
    std::sort(outgoing.begin(), outgoing.end());
    return outgoing;
}

// The edge that continues the boundary after `edge`.
std::size_t RunPolygonizer::nextEdge(const Edge &edge, const CornerIndex &outgoing)
{
    const std::uint64_t key = Key(edge.to);
    const auto first = std::lower_bound(outgoing.begin(), outgoing.end(), std::make_pair(key, std::uint32_t{0}));
    if (first == outgoing.end() || first->first != key)
        throw std::logic_error("RunPolygonizer: a boundary does not close");
    const auto second = first + 1;
    if (second == outgoing.end() || second->first != key)
        return first->second;
    // Two cells meet at this corner only: the one on the left of `edge` and the one
    // diagonally across. Turning left keeps to the first cell, turning right goes on to
    // the second. Cells of one group are joined, so the rings around the two pieces of
    // background stay apart; cells of two groups are kept apart, each group its own
    // polygon touching the other at this corner.
    const int du = Sign(edge.to.u - edge.from.u);
    const int dv = Sign(edge.to.v - edge.from.v);
    const Edge &a = m_edges[first->second];
    const auto turnsLeft = [&](const Edge &candidate) {
        const int cu = Sign(candidate.to.u - candidate.from.u);
        const int cv = Sign(candidate.to.v - candidate.from.v);
        return du * cv - dv * cu > 0;
    };
    const std::size_t left = turnsLeft(a) ? first->second : second->second;
    const std::size_t right = turnsLeft(a) ? second->second : first->second;
    const bool oneGroup = findRoot(edge.run) == findRoot(m_edges[right].run);
    return oneGroup ? right : left;
}

// Every boundary followed once around, as a ring of its corners with its group and area.
std::vector<RunPolygonizer::TracedRing> RunPolygonizer::traceRings()
{
    const CornerIndex outgoing = outgoingEdges();
    std::vector<TracedRing> rings;
    std::vector<bool> used(m_edges.size(), false);
    for (std::size_t start = 0; start < m_edges.size(); ++start) {
        if (used[start])
            continue;
        GridRing ring;
        std::size_t current = start;
        do {
            if (used[current])
                throw std::logic_error("RunPolygonizer: a boundary runs into another");
            used[current] = true;
            ring.push_back(m_edges[current].from);
            current = nextEdge(m_edges[current], outgoing);
        } while (current != start);
        ring = WithoutStraightPoints(ring);
        StartAtLowestCorner(ring);
        const std::int64_t area = TwiceSignedArea(ring);
        rings.push_back({std::move(ring), findRoot(m_edges[start].run), area});
    }
    return rings;
}

// Each group has one counter-clockwise shell; its clockwise rings are its holes. The
// polygons and their holes in the order of their first corners.
std::vector<GridPolygon> RunPolygonizer::polygonsOf(std::vector<TracedRing> rings)
{
    std::map<std::uint32_t, GridPolygon> byGroup;
    for (TracedRing &traced : rings) {
        if (traced.twiceArea > 0) {
            GridPolygon &polygon = byGroup[traced.group];
            if (!polygon.shell.empty())
                throw std::logic_error("RunPolygonizer: a group with two shells");
            polygon.shell = std::move(traced.ring);
        }
    }
    for (TracedRing &traced : rings) {
        if (traced.twiceArea < 0) {
            const auto polygon = byGroup.find(traced.group);
            if (polygon == byGroup.end() || polygon->second.shell.empty())
                throw std::logic_error("RunPolygonizer: a hole without its shell");
            polygon->second.holes.push_back(std::move(traced.ring));
        }
    }
    const auto before = [](const GridPoint &p, const GridPoint &q) { return p.u != q.u ? p.u < q.u : p.v < q.v; };
    std::vector<GridPolygon> polygons;
    polygons.reserve(byGroup.size());
    for (auto &[group, polygon] : byGroup) {
        std::sort(polygon.holes.begin(), polygon.holes.end(),
                  [&](const GridRing &a, const GridRing &b) { return before(a.front(), b.front()); });
        polygons.push_back(std::move(polygon));
    }
    std::sort(polygons.begin(), polygons.end(),
              [&](const GridPolygon &a, const GridPolygon &b) { return before(a.shell.front(), b.shell.front()); });
    return polygons;
}

// Ready for another raster.
void RunPolygonizer::reset()
{
    m_line = m_firstLine;
    m_previous.clear();
    m_previousIds.clear();
    m_openBottoms.clear();
    m_openTops.clear();
    m_edges.clear();
    m_parent.clear();
    m_cells = 0;
}

} // namespace talvex::zones
