#pragma once

// The zone above MAC as geometry: for each level (100, 150, 200 and 300 % of MAC) the
// polygons that cover exactly the map's points of at least that class, built from the
// map's own class of each point at the map's resolution, and the disc that holds the
// zone whatever direction the wind turns to.
//
// Plane coordinates are metres with the source at (0, 0), x downwind along the plume
// axis and y across it. Each map point is a square, as its pixel is in the map: at K
// metres per pixel the point of column j and offset index y covers x from (j - 1/2) K to
// (j + 1/2) K and, on either side of the axis, |y| from (y - 1) K to y K (the axis runs
// between the two middle rows).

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
    int metresPerPoint = 1; // K: the map's scale, metres per pixel
    int profileLength = 0;  // N
    int halfWidth = 0;      // Ymax, metres
    int columns = 0;        // the map's columns 1 .. columns (distances K .. columns K)
    int rowsEachSide = 0;   // and offset indices 1 .. rowsEachSide on either side
    bool cut = false;       // the zone still exceeds MAC where the map ends to the side
    std::array<ZoneLevel, ZoneLevels.size()> levels;
    // The farthest point of the 100 % zone from the source: the radius of the disc that
    // holds the zone for every wind direction. 0 when MAC is reached nowhere.
    double envelopeRadius = 0;
    // The farthest distance along the axis at which the profile exceeds MAC, in metres;
    // 0 when it never does.
    double profileReach = 0;

    PlanePoint toPlane(GridPoint point) const
    {
        return {(point.u - 0.5) * metresPerPoint, static_cast<double>(point.v) * metresPerPoint};
    }
    double areaOf(const ZoneLevel &level) const
    {
        return static_cast<double>(level.pointCount) * metresPerPoint * metresPerPoint;
    }
};

// How the points of each map column are classed.
enum class ColumnSearch {
    // Where the map's classes cannot rise with the offset (MapField::fallsOffMonotonically)
    // each level's edge is found by bisection; otherwise the column is classed as the map
    // paints it.
    Fastest,
    // Every column classed as the map paints it (MapField::classBlock); for comparison.
    AsTheMapPaints,
};

// The zones of a calculation, at the scale the map is drawn at by default (one metre per
// pixel unless the picture would be too large for common viewers).
ZoneGeometry ComputeZones(const CalculationData &data, ColumnSearch search = ColumnSearch::Fastest);

} // namespace talvex::zones
