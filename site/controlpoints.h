#pragma once

// Control points: the named places a permit is judged at (the nearest houses, a school, a
// hospital, a park, the protection zone's boundary), each with the criterion of its kind.
// A point is evaluated as the field is defined (site/sitefield.h) at its position: on a grid
// receptor it gives the naive field's value there bit for bit.

#include "site/sitefield.h"
#include "site/sitesummary.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvex::site {

enum class PointKind { Residential, Boundary, Recreation, Medical, Other };

// The kinds and their criteria, one row a kind: the criterion is a share of MAC. Places
// where people recover (parks, resorts) and where the sick are treated are held to 0.8 of
// MAC, as the standard for the air of populated areas sets it; every other place to MAC.
struct PointKindInfo
{
    PointKind kind;
    const char *name; // as files and outputs name it
    double criterionShareOfMac;
};

inline constexpr std::array<PointKindInfo, 5> PointKinds = {{
    {PointKind::Residential, "residential", 1.0},
    {PointKind::Boundary, "boundary", 1.0},
    {PointKind::Recreation, "recreation", 0.8},
    {PointKind::Medical, "medical", 0.8},
    {PointKind::Other, "other", 1.0},
}};

// A point without a kind is residential.
inline constexpr PointKind DefaultPointKind = PointKind::Residential;

const PointKindInfo &pointKindInfo(PointKind kind);
// The kind of a name, any case; nullopt for others.
std::optional<PointKind> PointKindNamed(std::string_view name);
// "residential, boundary, recreation, medical or other", for messages.
std::string pointKindList();

// The criterion of a layer at a point of the kind, in the layer's unit (mg/m^3 for a
// substance, shares of MAC for a group).
double CriterionOf(const Layer &layer, PointKind kind);

struct ControlPoint
{
    std::string name;
    PointKind kind = DefaultPointKind;
    double x = 0; // in the sources' metres
    double y = 0;
};

// One layer at one point.
struct PointValue
{
    double value = 0;      // in the layer's unit, background included
    double shareOfMac = 0; // value / MAC (a group's value is already one)
    double criterion = 0;  // in the layer's unit
    double shareOfCriterion = 0;
    bool passes = true;  // value at most the criterion
    double windFrom = 0; // degrees, the worst direction
    float windSpeed = 0; // m/s, the worst speed
    double background = 0;
    // Every source of the layer at the worst wind, the largest first (sources in their
    // order among equals); percent of the point's value.
    std::vector<SourceShare> contributions;
};

// One run's points: values[point][layer], the layers in the order they were given.
struct ControlPointResult
{
    std::vector<ControlPoint> points;
    std::vector<std::string> layerNames;
    std::vector<std::string> layerUnits; // "mg/m3", or "share of MAC" for a group
    std::vector<std::vector<PointValue>> values;

    // The point with the largest share of its criterion in the layer (the first among
    // equals); nullopt without points.
    std::optional<std::size_t> worstPoint(std::size_t layer) const;
    // The points whose value exceeds their criterion in the layer, in the points' order.
    std::vector<std::size_t> failingPoints(std::size_t layer) const;
};

// The unit of a layer's values as the outputs name it.
const char *UnitNameOf(const Layer &layer);

// Evaluates every point for every layer on up to `threads` threads (0: every core). Throws
// SiteError and SourceFault as the field does.
ControlPointResult EvaluateControlPoints(const Site &site, const std::vector<Layer> &layers, const WindSet &wind,
                                         std::vector<ControlPoint> points, int threads = 0);

} // namespace talvex::site
