/*
 * Looks up point kinds and their criteria, and evaluates each control point for each layer.
 * EvaluateControlPoints builds one ReceptorEvaluator over the site, layers and wind, and sizes the
 * table to points × layers before the parallel loop. Each worker then fills only its own point's
 * row through ValueAt. ValueAt takes the worst wind at the point, derives the shares and the
 * verdict from that value, and splits it into per-source terms at that same wind. worstPoint and
 * failingPoints only read the finished table.
 */
#include "site/controlpoints.h"

#include "map/parallel.h"

#include <algorithm>
#include <cctype>

namespace talvex::site {

// A kind missing from PointKinds falls back to the first row, residential.
const PointKindInfo &pointKindInfo(PointKind kind)
{
    for (const PointKindInfo &info : PointKinds) {
        if (info.kind == kind)
            return info;
    }
    return PointKinds.front();
}

// Whole names only: the sizes must match before letters are compared, so "MEDICAL" gives Medical
// and "med" gives nullopt. The cast to unsigned char keeps tolower defined for bytes above 0x7f.
std::optional<PointKind> PointKindNamed(std::string_view name)
{
    for (const PointKindInfo &info : PointKinds) {
        const std::string_view known = info.name;
        if (known.size() == name.size() && std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return info.kind;
    }
    return std::nullopt;
}

std::string pointKindList()
{
    std::string list;
    // Nothing goes before the first name, " or " before the last, and ", " before the rest.
    for (std::size_t k = 0; k < PointKinds.size(); ++k)
        list += std::string(k == 0 ? "" : (k + 1 == PointKinds.size() ? " or " : ", ")) + PointKinds[k].name;
    return list;
}

double CriterionOf(const Layer &layer, PointKind kind)
{
    // For a medical point in a layer with MAC 0.5, the criterion is 0.8 × 0.5 = 0.4.
    return pointKindInfo(kind).criterionShareOfMac * layer.mac;
}

const char *UnitNameOf(const Layer &layer)
{
    return layer.group ? "share of MAC" : "mg/m3";
}

std::optional<std::size_t> ControlPointResult::worstPoint(std::size_t layer) const
{
    std::optional<std::size_t> worst;
    for (std::size_t p = 0; p < values.size(); ++p) {
        // A strict > keeps the first among equals. An empty table gives nullopt.
        if (!worst || values[p][layer].shareOfCriterion > values[*worst][layer].shareOfCriterion)
            worst = p;
    }
    return worst;
}

std::vector<std::size_t> ControlPointResult::failingPoints(std::size_t layer) const
{
    std::vector<std::size_t> failing;
    for (std::size_t p = 0; p < values.size(); ++p) {
        if (!values[p][layer].passes)
            failing.push_back(p);
    }
    return failing;
}

namespace {

PointValue ValueAt(const ReceptorEvaluator &evaluator, const Site &site, const Layer &layer, std::size_t l,
                   const WindSet &wind, const ControlPoint &point)
{
    const WorstWind worst = evaluator.worstAt(l, point.x, point.y);
    PointValue value;
    value.value = worst.value;
    value.shareOfMac = worst.value / layer.mac;
    value.criterion = CriterionOf(layer, point.kind);
    // For a value of 0.3 against a criterion of 0.4, the share is 0.75. passes compares the value
    // itself, so a value exactly at the criterion passes.
    value.shareOfCriterion = worst.value / value.criterion;
    value.passes = worst.value <= value.criterion;
    // worstDirection and worstSpeed are indices, one into the wind's directions and one into the
    // layer's speeds.
    value.windFrom = wind.directions[static_cast<std::size_t>(worst.worstDirection)];
    value.windSpeed = SpeedsOf(layer, wind)[static_cast<std::size_t>(worst.worstSpeed)];
    value.background = layer.background;
    // There is one term per source of the layer, in layer.sources order, so term t belongs to
    // site.sources[layer.sources[t]]. A worst value that is not positive gives every source 0
    // percent instead of a division by zero.
    const std::vector<double> terms = evaluator.termsAt(l, point.x, point.y, worst.worstSpeed, worst.worstDirection);
    for (std::size_t t = 0; t < terms.size(); ++t) {
        value.contributions.push_back(
            {site.sources[layer.sources[t]].name, terms[t], worst.value > 0 ? 100 * terms[t] / worst.value : 0});
    }
    std::stable_sort(value.contributions.begin(), value.contributions.end(),
                     [](const SourceShare &a, const SourceShare &b) { return a.value > b.value; });
    return value;
}

} // namespace

ControlPointResult EvaluateControlPoints(const Site &site, const std::vector<Layer> &layers, const WindSet &wind,
                                         std::vector<ControlPoint> points, int threads)
{
    const ReceptorEvaluator evaluator(site, layers, wind);
    ControlPointResult result;
    result.points = std::move(points);
    for (const Layer &layer : layers) {
        result.layerNames.push_back(layer.name);
        result.layerUnits.push_back(UnitNameOf(layer));
    }
    // Sizing the table before the loop means workers only assign into existing elements and never
    // resize a shared vector.
    result.values.assign(result.points.size(), std::vector<PointValue>(layers.size()));
    // A thread count of 0 or less uses map::WorkerThreads().
    map::ParallelFor(static_cast<int>(result.points.size()), threads > 0 ? threads : map::WorkerThreads(), [&](int p) {
        const auto point = static_cast<std::size_t>(p);
        for (std::size_t l = 0; l < layers.size(); ++l)
            result.values[point][l] = ValueAt(evaluator, site, layers[l], l, wind, result.points[point]);
    });
    return result;
}

} // namespace talvex::site
