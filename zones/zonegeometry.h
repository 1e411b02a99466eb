#pragma once

// The zone above MAC as geometry: for each level (100, 150, 200 and 300 % of MAC) the
// polygons that cover exactly the map's points of at least that class, built from the
// map's own class of each point at the map's resolution, and the disc that holds the
// zone whatever direction the wind turns to.
//
// Plane coordinates are metres with the source at (0, 0), x downwind along the plume
// axis and y across it. Each map point is a square: the point at distance i and offset
// y covers x from i - 1/2 to i + 1/2 and, on either side of the axis, |y| from y - 1 to
// y, as its pixel does in the map (the axis runs between the two middle rows).

#include "calc/mathunit.h"
#include "zones/runpolygons.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvex::zones {

// The levels, in per cent of MAC; each zone holds the ones above it.
inline constexpr std::array<int, 4> ZoneLevels = {100, 150, 200, 300};

// A zone that cannot be computed or written; what() is the message for the user.
class ZoneError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct PlanePoint
{
    double x = 0;
    double y = 0;
};

struct ZoneLevel
{
    int percentOfMac = 0;
    std::vector<GridPolygon> polygons; // in map points; see ZoneGeometry::toPlane
    std::int64_t pointCount = 0;       // map points at or above the level
};

struct ZoneGeometry
{
    double metresPerPoint = 1; // the map's scale
    int profileLength = 0;     // N: the map covers distances 1 .. N - 1
    int halfWidth = 0;         // Ymax: and offsets 1 .. Ymax on either side
    std::array<ZoneLevel, ZoneLevels.size()> levels;
    // The farthest point of the 100 % zone from the source: the radius of the disc that
    // holds the zone for every wind direction. 0 when MAC is reached nowhere.
    double envelopeRadius = 0;
    // The farthest distance along the axis at which the profile exceeds MAC, in metres;
    // 0 when it never does.
    double profileReach = 0;

    PlanePoint toPlane(GridPoint point) const { return {(point.u - 0.5) * metresPerPoint, point.v * metresPerPoint}; }
    double areaOf(const ZoneLevel &level) const
    {
        return static_cast<double>(level.pointCount) * metresPerPoint * metresPerPoint;
    }
};

// How the points of each map column are classed.
enum class ColumnSearch {
    // Where the class can only fall with the offset (a positive wind velocity and MAC),
    // each level's edge is found by bisection; otherwise every point is classed.
    Fastest,
    // Every point is classed; for comparison.
    EveryPoint,
};

// The zones of a calculation. Throws ZoneError when the map of this calculation could
// not be drawn (a zone too wide for any map).
ZoneGeometry ComputeZones(const CalculationData &data, ColumnSearch search = ColumnSearch::Fastest);

} // namespace talvex::zones
