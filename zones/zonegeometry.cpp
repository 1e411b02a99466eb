#include "zones/zonegeometry.h"

#include "graph/mapclasses.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace talvex::zones {

namespace {

constexpr std::size_t LevelCount = ZoneLevels.size();
using LevelRuns = std::array<std::vector<CellRun>, LevelCount>;

// Why bisection finds exactly the points the map paints, when U > 0 and MAC > 0.
//
// In one column the distance x >= 1 and the profile entry Cx are fixed and only the
// offset y grows. LateralFactor evaluates q = y / x, q2 = q * q, then
// 1 / ((1 + 28.2 u^2 q2^2) (1 + 8.4 u q2)) in long double; LateralConcentrationAt rounds
// that to float, multiplies by Cx in long double and rounds to float; ColourClass
// divides by mac / 100 > 0, rounds to float and truncates. Every step is either exact or
// a correctly rounded operation on non-negative operands (u > 0), and correct rounding
// never reverses the order of two results: so q and both brackets never fall as y
// grows, the factor never rises, and with Cx >= 0 neither do the concentration, the per
// cent and the class. A negative Cx gives a concentration <= 0, a NaN one a NaN, both
// class 99 at every offset; an infinite one stays above every level until the factor
// rounds to 0 and the product is NaN, class 99 from then on. In every case the class
// never rises with y, so the points of a column at or above a level are the offsets
// 1 .. Y, and Y is where bisection lands. A negative U or MAC breaks the premise, and
// then every point is classed.
bool ClassFallsWithOffset(const SourceParameters &source)
{
    return source.U > 0 && source.MAC > 0;
}

class ColumnClasses
{
public:
    ColumnClasses(const CalculationData &data, int halfWidth)
        : m_profile(data.profile)
        , m_windVelocity(data.source.U)
        , m_macPer100(map::MacPer100(data.source.MAC))
        , m_halfWidth(halfWidth)
    {
    }

    int classAt(int distance, int offset)
    {
        return map::PointClass(m_profile, m_windVelocity, m_macPer100, distance, offset, m_working);
    }

    // Each level's points are the offsets 1 .. Y: the column is one run across the axis.
    void byBisection(int distance, LevelRuns &runs)
    {
        int upper = m_halfWidth;
        for (std::size_t level = 0; level < LevelCount; ++level) {
            // The largest offset in 0 .. upper at or above the level, offset 0 counting as
            // at it; upper is the edge of the level below, which holds this one.
            int at = 0;
            int below = upper + 1;
            while (below - at > 1) {
                const int middle = at + (below - at) / 2;
                if (classAt(distance, middle) >= ZoneLevels[level])
                    at = middle;
                else
                    below = middle;
            }
            if (at > 0)
                runs[level].push_back({-at, at});
            upper = at;
        }
    }

    // Any pattern: runs of offsets on one side, mirrored to the other.
    void byEveryPoint(int distance, LevelRuns &runs)
    {
        std::array<std::optional<int>, LevelCount> open;
        auto close = [&](std::size_t level, int end) {
            if (open[level]) {
                // Offsets first+1 .. end lie at cells first .. end-1 above the axis and
                // -end .. -first-1 below it.
                runs[level].push_back({*open[level], end});
                runs[level].push_back({-end, -*open[level]});
                open[level].reset();
            }
        };
        for (int y = 1; y <= m_halfWidth; ++y) {
            const int pointClass = classAt(distance, y);
            for (std::size_t level = 0; level < LevelCount; ++level) {
                if (pointClass >= ZoneLevels[level]) {
                    if (!open[level])
                        open[level] = y - 1;
                } else {
                    close(level, y - 1);
                }
            }
        }
        for (std::size_t level = 0; level < LevelCount; ++level)
            close(level, m_halfWidth);
    }

private:
    const ConcentrationProfile &m_profile;
    float m_windVelocity;
    double m_macPer100;
    int m_halfWidth;
    WorkingValues m_working;
};

double FarthestCorner(const ZoneGeometry &geometry, const ZoneLevel &level)
{
    double farthest = 0;
    for (const GridPolygon &polygon : level.polygons) {
        for (const GridPoint &corner : polygon.shell) {
            const PlanePoint p = geometry.toPlane(corner);
            farthest = std::max(farthest, std::hypot(p.x, p.y));
        }
    }
    return farthest;
}

} // namespace

ZoneGeometry ComputeZones(const CalculationData &data, ColumnSearch search)
{
    const ConcentrationProfile &profile = data.profile;
    if (profile.size() > static_cast<std::size_t>(INT_MAX - map::Margin))
        throw ZoneError("The zones are not computed: the profile is longer than any map this program draws.");
    const int n = static_cast<int>(profile.size());

    ZoneGeometry geometry;
    geometry.profileLength = n;
    const std::optional<int> halfWidth =
        map::LateralHalfWidth(profile, data.source.MAC, data.source.U, map::LargestHalfWidth(n));
    if (!halfWidth)
        throw ZoneError("The zones are not computed: the zone above MAC reaches farther to the side than the largest "
                        "map this program draws. A higher maximum acceptable concentration (MAC) gives a smaller "
                        "zone.");
    geometry.halfWidth = *halfWidth;

    // Column by column, as the map's distances run; each level keeps only its runs.
    const bool bisect = search == ColumnSearch::Fastest && ClassFallsWithOffset(data.source);
    ColumnClasses classes(data, geometry.halfWidth);
    std::array<RunPolygonizer, LevelCount> polygonizers{RunPolygonizer(1), RunPolygonizer(1), RunPolygonizer(1),
                                                        RunPolygonizer(1)};
    LevelRuns runs;
    for (int distance = 1; distance < n; ++distance) {
        for (std::vector<CellRun> &levelRuns : runs)
            levelRuns.clear();
        if (bisect)
            classes.byBisection(distance, runs);
        else
            classes.byEveryPoint(distance, runs);
        for (std::size_t level = 0; level < LevelCount; ++level)
            polygonizers[level].addLine(runs[level]);
    }
    for (std::size_t level = 0; level < LevelCount; ++level) {
        ZoneLevel &zone = geometry.levels[level];
        zone.percentOfMac = ZoneLevels[level];
        zone.pointCount = polygonizers[level].cellCount();
        zone.polygons = polygonizers[level].finish();
    }

    geometry.envelopeRadius = FarthestCorner(geometry, geometry.levels.front());
    for (std::size_t i = profile.size(); i-- > 1;) {
        if (profile[i] > data.source.MAC) {
            geometry.profileReach = static_cast<double>(i);
            break;
        }
    }
    return geometry;
}

} // namespace talvex::zones
