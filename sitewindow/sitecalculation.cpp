#include "sitewindow/sitecalculation.h"

#include "platform/memory/availablememory.h"
#include "site/checkfiles.h"
#include "site/sitesummary.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <utility>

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
    // The automatic grid of a large site is counted too, before the tiles are: as the
    // first tenth of the whole, so the bar never runs to the end twice.
    const bool gridChosen = !input.settings.extent;
    const auto share = [&progress](std::size_t permilleFrom, std::size_t permilleTo) -> site::SiteProgress {
        if (!progress)
            return {};
        return [&progress, permilleFrom, permilleTo](std::size_t done, std::size_t total) {
            const std::size_t part = total ? done * (permilleTo - permilleFrom) / total : 0;
            return progress(permilleFrom + part, 1000);
        };
    };
    result->prepared = site::PrepareSite(input.sources, input.settings, share(0, gridChosen ? 100 : 0));
    site::RequireMemoryForFields(result->prepared.grid, result->prepared.layers.size(), memory::availableBytes());
    result->placement = site::FieldPlacement{input.systemWkt};
    result->systemName = input.systemName;
    result->levels = input.settings.levels;
    result->findings = site::SourceFindings(result->prepared.site.sources, input.decimalSeparator);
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
            site::ComputeSiteField(now.site, toCompute, now.wind, now.grid, 0, share(gridChosen ? 100 : 0, 1000));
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
    for (const std::string &note : prepared.notes)
        text << "Note: " << note << '\n';
    for (const std::string &warning : prepared.warnings)
        text << "Warning: " << warning << '\n';
    if (layer < calculated.summaries.size()) {
        site::PrintSummary(text, calculated.summaries[layer]);
        if (const std::string warning = site::EdgeWarning(calculated.summaries[layer]); !warning.empty())
            text << "Warning: " << warning << '\n';
    }
    return text.str();
}

std::string TypesetSummary(const std::string &plain, char decimalSeparator)
{
    const auto digit = [&plain](std::size_t i) { return i < plain.size() && plain[i] >= '0' && plain[i] <= '9'; };
    std::string numbers;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const char c = plain[i];
        if (c == '.' && i > 0 && digit(i - 1) && digit(i + 1))
            numbers += decimalSeparator;
        else if (c == ',' && decimalSeparator == ',' && i > 0 && digit(i - 1) && plain.compare(i + 1, 1, " ") == 0
                 && digit(i + 2))
            numbers += ';';
        else
            numbers += c;
    }
    static const std::pair<const char *, const char *> units[] = {
        {" x MAC", " \u00D7 MAC"}, {"mg/m^3", "mg/m\u00B3"}, {" m^2", " m\u00B2"}, {" deg", "\u00B0"}};
    std::string text;
    for (std::size_t i = 0; i < numbers.size();) {
        bool replaced = false;
        for (const auto &[from, to] : units) {
            if (numbers.compare(i, std::strlen(from), from) == 0) {
                text += to;
                i += std::strlen(from);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            text += numbers[i++];
    }
    return text;
}

} // namespace talvex::sitewindow
