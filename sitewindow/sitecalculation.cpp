#include "sitewindow/sitecalculation.h"

#include "site/checkfiles.h"
#include "site/sitesummary.h"

#include <algorithm>
#include <sstream>

namespace talvex::sitewindow {
namespace {

using site::Layer;
using site::Source;

bool SameStack(const SourceParameters &a, const SourceParameters &b)
{
    return a.MAC == b.MAC && a.U == b.U && a.H == b.H && a.D == b.D && a.dT == b.dT && a.M == b.M && a.W0 == b.W0
           && a.Xf == b.Xf && a.A == b.A && a.F == b.F;
}

// What a source gives to a field: its place and its stack (its name only labels it).
bool SameContribution(const Source &a, const Source &b)
{
    return a.x == b.x && a.y == b.y && SameStack(a.stack, b.stack);
}

bool SameGrid(const site::Grid &a, const site::Grid &b)
{
    return a.xMin == b.xMin && a.yMin == b.yMin && a.step == b.step && a.columns == b.columns && a.rows == b.rows;
}

bool SameWind(const site::WindSet &a, const site::WindSet &b)
{
    return a.directions == b.directions && a.speeds == b.speeds;
}

// Whether layer `a` of site `siteA` sums exactly what layer `b` of `siteB` sums: the same
// kind, MAC, background and own speeds, and pairwise the same sources with the same divisors, in the
// same order.
bool SameLayer(const site::Site &siteA, const Layer &a, const site::Site &siteB, const Layer &b)
{
    if (a.name != b.name || a.group != b.group || a.mac != b.mac || a.background != b.background
        || a.divisors != b.divisors || a.speeds != b.speeds || a.sources.size() != b.sources.size())
        return false;
    for (std::size_t i = 0; i < a.sources.size(); ++i) {
        if (!SameContribution(siteA.sources[a.sources[i]], siteB.sources[b.sources[i]]))
            return false;
    }
    return true;
}

} // namespace

SiteCalculation CalculateSite(const SiteInput &input, const site::CalculatedSite *previous,
                              const site::SiteProgress &progress)
{
    auto result = std::make_shared<site::CalculatedSite>();
    // The automatic grid of a large site is counted too, before the tiles are.
    result->prepared = site::PrepareSite(input.sources, input.settings, progress);
    result->placement = site::FieldPlacement{input.systemWkt};
    result->systemName = input.systemName;
    result->levels = input.settings.levels;
    const site::PreparedSite &now = result->prepared;

    // Why a kept field equals the one computed anew: a layer's field at a receptor is the
    // largest, over the wind set, of the sum over the layer's sources (in their order, each
    // divided by its divisor) plus the background, and a source's contribution depends
    // only on its position and stack and on the receptor and the wind. ComputeSiteField
    // computes each layer's tiles on their own, from these alone, and its result does not
    // depend on the number of threads or on the other layers asked for. With the same wind
    // set and grid and a layer that matches in all of these (SameLayer), every term of
    // every sum is the same and is added in the same order, so the field is the same bit
    // for bit; its worst wind indices refer to the same wind set.
    const bool sameGround =
        previous && SameWind(previous->prepared.wind, now.wind) && SameGrid(previous->prepared.grid, now.grid);
    result->fields.resize(now.layers.size());
    std::vector<Layer> toCompute;
    std::vector<std::size_t> computedIndex;
    for (std::size_t k = 0; k < now.layers.size(); ++k) {
        bool kept = false;
        if (sameGround) {
            const auto &before = previous->prepared.layers;
            const auto match = std::find_if(before.begin(), before.end(), [&](const Layer &layer) {
                return SameLayer(previous->prepared.site, layer, now.site, now.layers[k]);
            });
            if (match != before.end()) {
                result->fields[k] = previous->fields[static_cast<std::size_t>(match - before.begin())];
                kept = true;
            }
        }
        if (!kept) {
            toCompute.push_back(now.layers[k]);
            computedIndex.push_back(k);
        }
    }
    if (!toCompute.empty()) {
        std::vector<site::LayerField> computed =
            site::ComputeSiteField(now.site, toCompute, now.wind, now.grid, 0, progress);
        for (std::size_t i = 0; i < computed.size(); ++i)
            result->fields[computedIndex[i]] = std::move(computed[i]);
    }
    for (std::size_t k = 0; k < now.layers.size(); ++k)
        result->summaries.push_back(site::SummaryOf(now.site, now.layers[k], result->fields[k], now.wind, now.grid));
    if (!input.points.empty())
        result->points = site::EvaluateControlPoints(now.site, now.layers, now.wind, input.points);
    if (input.outline) {
        result->zone = site::ComputeProtectionZone(now.site, now.layers, now.wind, now.grid, result->fields,
                                                   *input.outline, input.settings.zone);
    }
    return {std::move(result), toCompute.size()};
}

std::string SummaryText(const site::CalculatedSite &calculated, std::size_t layer)
{
    std::ostringstream text;
    const site::PreparedSite &prepared = calculated.prepared;
    text << "Grid: " << prepared.grid.columns << " x " << prepared.grid.rows << " receptors every "
         << site::SummaryNumber(prepared.grid.step) << " m (" << prepared.gridHow
         << "); wind: " << prepared.wind.directions.size() << " directions\n";
    if (layer < prepared.layers.size())
        text << site::LayerSpeedsText(prepared.layers[layer], prepared.wind, prepared.speedRule) << '\n';
    if (layer < calculated.summaries.size())
        site::PrintSummary(text, calculated.summaries[layer]);
    return text.str();
}

} // namespace talvex::sitewindow
