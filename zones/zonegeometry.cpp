#include "zones/zonegeometry.h"

#include "map/mapclasses.h"
#include "map/mapgeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace talvex::zones {

namespace {

constexpr std::size_t LevelCount = ZoneLevels.size();
using LevelRuns = std::array<std::vector<CellRun>, LevelCount>;

// Classes each map column into runs of offsets per level.
class ColumnClasses
{
public:
    ColumnClasses(const map::MapField &field, int rowsEachSide)
        : m_field(field)
        , m_rows(rowsEachSide)
        , m_classes(static_cast<std::size_t>(rowsEachSide))
    {
    }

    // Where the map's classes cannot rise with the offset (the reasoning is beside
    // MapField::fallsOffMonotonically), each level's points in the column are the offsets
    // 1 .. Y, and bisection finds Y with a few evaluations: one run across the axis.
    void byBisection(int column, LevelRuns &runs) const
    {
        int upper = m_rows;
        for (std::size_t level = 0; level < LevelCount; ++level) {
            // The largest offset in 0 .. upper at or above the level, offset 0 counting as
            // at it; upper is the edge of the level below, which holds this one.
            int at = 0;
            int below = upper + 1;
            while (below - at > 1) {
                const int middle = at + (below - at) / 2;
                if (m_field.classAt(column, middle) >= ZoneLevels[level])
                    at = middle;
                else
                    below = middle;
            }
            if (at > 0)
                runs[level].push_back({-at, at});
            upper = at;
        }
    }

    // Any pattern: the column's classes as the map paints them, as runs of offsets on one
    // side mirrored to the other.
    void asTheMapPaints(int column, LevelRuns &runs)
    {
        m_field.classBlock(column, column + 1, 1, m_rows + 1, m_classes.data(), 1);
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
        for (int y = 1; y <= m_rows; ++y) {
            const int pointClass = m_classes[static_cast<std::size_t>(y - 1)] + map::WhiteClass;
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
            close(level, m_rows);
    }

private:
    const map::MapField &m_field;
    int m_rows;
    std::vector<std::uint8_t> m_classes;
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

    // The map as it is drawn: its half-width and its default scale.
    const map::HalfWidthSearch width = map::LateralHalfWidth(profile, data.source.MAC, data.source.U);
    const map::MapGeometry picture{n, width.halfWidth, map::DefaultMetresPerPixel(n, width.halfWidth)};
    ZoneGeometry geometry;
    geometry.metresPerPoint = picture.metresPerPixel;
    geometry.profileLength = n;
    geometry.halfWidth = width.halfWidth;
    geometry.columns = picture.lastColumn();
    geometry.rowsEachSide = picture.rowsEachSide();
    geometry.cut = width.cut;
    const map::MapField field(profile, data.source.U, data.source.MAC, picture.metresPerPixel);

    // Column by column, as the map's distances run; each level keeps only its runs.
    ColumnClasses classes(field, geometry.rowsEachSide);
    std::array<RunPolygonizer, LevelCount> polygonizers{RunPolygonizer(1), RunPolygonizer(1), RunPolygonizer(1),
                                                        RunPolygonizer(1)};
    LevelRuns runs;
    for (int column = 1; column <= geometry.columns; ++column) {
        for (std::vector<CellRun> &levelRuns : runs)
            levelRuns.clear();
        if (search == ColumnSearch::Fastest && field.fallsOffMonotonically(column))
            classes.byBisection(column, runs);
        else
            classes.asTheMapPaints(column, runs);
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
