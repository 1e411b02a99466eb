#pragma once

// The protection zone of a plant: the zone its class requires (the outline widened by the
// class's width) against the zone where the calculated field reaches its criterion, along
// the rhumbs from the outline's centre, and the values on the required zone's boundary.
//
// - The calculated zone is where any layer reaches the criterion of places where people
//   live (MAC, background included).
// - Along each rhumb (8 or 16, the first north, clockwise) from the outline's centroid,
//   L0 is the distance from the outline's edge (the ray's last crossing of the outline) to
//   the farthest point of the calculated zone on the ray; 0 where the zone does not reach
//   past the edge. The farthest point is found on the field's grid (values interpolated
//   between receptors) and then placed to the millimetre by the field's definition itself.
// - With a wind rose (how often the wind blows from each rhumb, % of the year), the
//   correction of the 1986 norm gives L = L0 P / P0, P0 = 100 / n %, where P is how often
//   the wind blows towards the rhumb, i.e. from the opposite one.
// - The required zone's boundary is walked every boundary step from its first vertex, and
//   each point evaluated as a control point of the kind `boundary`.
//
// The geometry that needs GDAL (reading the outline, widening it, tracing the calculated
// zone) is in site/protectionzonefiles.h; this part is plain C++.

#include "site/controlpoints.h"
#include "site/sitefield.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talvex::site {

using PlanePoint = std::pair<double, double>; // x east, y north, in the sources' metres
using Ring = std::vector<PlanePoint>;         // closed: the last point is not the first again

struct Polygon
{
    std::vector<Ring> rings; // the outer ring first, then any holes

    bool operator==(const Polygon &) const = default;
};
using Polygons = std::vector<Polygon>;

// The width the plant's class requires, metres, classes 1 to 5.
inline constexpr std::array<double, 5> ZoneClassWidths = {1000, 500, 300, 100, 50};
std::optional<double> ZoneWidthOfClass(int zoneClass);

// How every output labels L.
inline constexpr const char *RoseCorrectionLabel = "the correction of the 1986 norm";

// The rhumbs the zone is described along: 8 or 16.
inline constexpr std::array<int, 2> RhumbCounts = {8, 16};
bool IsRhumbCount(int rhumbs);
// "N", "NE", ... for 8; "N", "NNE", "NE", ... for 16.
std::vector<std::string> RhumbNames(int rhumbs);

// What the zone is worked out with; the outline is the site's too.
struct ProtectionZoneSettings
{
    std::optional<int> zoneClass; // 1..5
    std::optional<double> width;  // metres; given, it is the required width whatever the class
    int rhumbs = 8;
    std::vector<double> windRose; // empty, or one % a rhumb: how often the wind blows from it
    double boundaryStep = 100;    // metres between the boundary's points

    // The width given, else the class's, else 0.
    double requiredWidth() const;
};

// Why a rose cannot be used with the rhumbs (a sentence without a full stop), or nullopt.
std::optional<std::string> WindRoseProblem(const std::vector<double> &rose, int rhumbs);

// The centroid of the polygon's area (holes taken out).
PlanePoint CentroidOf(const Polygon &polygon);

// The distance from `from` along the direction (degrees clockwise from north) to the ray's
// last crossing of the polygon's rings; 0 when it crosses none.
double EdgeDistance(const Polygon &polygon, const PlanePoint &from, double direction);

// Points along every ring, every `step` metres of its length from its first vertex.
std::vector<PlanePoint> PointsAlong(const Polygons &polygons, double step);

struct RhumbResult
{
    std::string name;        // "NE"
    double direction = 0;    // degrees clockwise from north the ray points to
    double edge = 0;         // metres from the centroid to the outline's edge
    double reach = 0;        // metres from the centroid to the calculated zone's farthest point; 0: none
    double L0 = 0;           // metres
    bool beyondGrid = false; // the zone reaches the grid's edge on the ray: L0 is at least this
    PlanePoint end;          // the ray's point L0 beyond the outline's edge
    std::optional<double> P; // % of the year the wind blows towards the rhumb (with a rose)
    std::optional<double> L; // L0 P / P0 (with a rose)
};

// Everything a run gives, for the batch tool, the window and the report alike.
struct ProtectionZoneResult
{
    Polygon outline;
    PlanePoint centroid;
    double requiredWidth = 0;
    std::optional<int> zoneClass;
    Polygons requiredZone;
    std::vector<std::string> layerNames;
    std::vector<Polygons> calculatedZones; // per layer
    Polygons calculatedZone;               // every layer together
    std::vector<RhumbResult> rhumbs;
    bool corrected = false; // a rose was given: P and L are set
    ControlPointResult boundary;
};

// Each layer's value over the residential criterion at every receptor.
std::vector<std::vector<double>> SharesOfCriterion(const std::vector<Layer> &layers,
                                                   const std::vector<LayerField> &fields);

// The rhumbs from the outline's centroid, on the fields of a grid (the shares above) and
// the field's definition. Throws SiteError when the rose does not fit the rhumbs or the
// outline's centroid lies outside the grid.
std::vector<RhumbResult> RhumbsOf(const Polygon &outline, const ProtectionZoneSettings &settings, const Grid &grid,
                                  const std::vector<std::vector<double>> &shares, const std::vector<Layer> &layers,
                                  const ReceptorEvaluator &evaluator);

} // namespace talvex::site
