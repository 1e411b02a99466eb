/*
 * Turns a site's sources and settings into a PreparedSite. PrepareSite checks the sources'
 * positions, notes shared names, builds the layers, and sorts the wind directions without repeats.
 * It then sets the speeds by the chosen SpeedRule, lays the grid, and checks that the grid's step
 * can catch each stack's largest value. The order matters: the automatic grid reads the prepared
 * layers and wind, and the peak check reads the grid. The remaining functions map speed rules and
 * setting limits to and from their texts, and build the rule sentences and messages the callers
 * show.
 */
#include "site/sitesettings.h"

#include "platform/text/printabletext.h"
#include "site/sitesummary.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace talvex::site {

namespace {

// Returns the receptors' grid and writes into `how` a phrase saying how it was chosen; it throws
// TooManyReceptors when columns times rows exceed ReceptorLimit.
Grid GridOf(const SiteSettings &settings, const PreparedSite &prepared, const SiteProgress &progress, std::string &how)
{
    if (!settings.extent) {
        Grid grid = AutomaticGrid(prepared.site, prepared.layers, prepared.wind, AutomaticReceptorLimit, progress);
        if (settings.step) {
            // The automatic extent at the step asked for.
            const double xMax = grid.xMax();
            const double yMax = grid.yMax();
            grid.step = *settings.step;
            grid.xMin = std::floor(grid.xMin / grid.step) * grid.step;
            grid.yMin = std::floor(grid.yMin / grid.step) * grid.step;
            const double columns = std::ceil((xMax - grid.xMin) / grid.step) + 1;
            const double rows = std::ceil((yMax - grid.yMin) / grid.step) + 1;
            // The product is compared as a double, so a count beyond int's range is refused before
            // the casts.
            if (columns * rows > static_cast<double>(ReceptorLimit))
                throw TooManyReceptors();
            grid.columns = static_cast<int>(columns);
            grid.rows = static_cast<int>(rows);
            how = "automatic extent, the step given";
        } else {
            how = "automatic: the sources and the reach where every source's axial value falls below 5 % of MAC";
        }
        return grid;
    }
    const auto &[xMin, yMin, xMax, yMax] = *settings.extent;
    double step = settings.step.value_or(0);
    if (!settings.step) {
        // A first guess at the step is the square root of the area per receptor. For example,
        // 0..9999 by 0..9999 gives sqrt(10000·10000/4e6) = 5 m, and 2000 × 2000 receptors then
        // fit. The loop raises the step a metre at a time until the counts fit.
        step = std::max(1.0, std::floor(std::sqrt((xMax - xMin + 1) * (yMax - yMin + 1)
                                                  / static_cast<double>(AutomaticReceptorLimit))));
        while ((std::floor((xMax - xMin) / step) + 1) * (std::floor((yMax - yMin) / step) + 1)
               > static_cast<double>(AutomaticReceptorLimit))
            step += 1;
        how = "given, the step chosen to keep at most 4 million receptors";
    } else {
        how = "given";
    }
    // The 1e-9 keeps a quotient that falls just short of a whole number from losing its last
    // column. The grid ends at the last whole step: 0..95 at step 10 gives 10 columns, the last at
    // 90.
    const double columns = std::floor((xMax - xMin) / step + 1e-9) + 1;
    const double rows = std::floor((yMax - yMin) / step + 1e-9) + 1;
    if (columns * rows > static_cast<double>(ReceptorLimit))
        throw TooManyReceptors();
    return {xMin, yMin, step, static_cast<int>(columns), static_cast<int>(rows)};
}

// A source's name as a line may show it.
std::string Quoted(const std::string &name)
{
    return '"' + text::printable(name) + '"';
}

void RequirePositions(const std::vector<Source> &sources)
{
    for (const Source &source : sources) {
        if (!WithinPositionLimit(source.x, source.y))
            throw SiteError("the source " + Quoted(source.name) + ' ' + PositionLimitRule);
    }
}

// A note for each name two or more sources share: their contributions are listed under
// one name, so the user should know they are several.
std::vector<std::string> SharedNameNotes(const std::vector<Source> &sources)
{
    std::map<std::string, std::size_t> count;
    std::vector<const std::string *> order;
    for (const Source &source : sources) {
        // A name is put in order only on its second sighting, so each shared name gets one note,
        // in the order its second source comes, with its final count.
        if (++count[source.name] == 2)
            order.push_back(&source.name);
    }
    std::vector<std::string> notes;
    for (const std::string *name : order)
        notes.push_back(std::to_string(count[*name]) + " sources are named " + Quoted(*name)
                        + "; each is calculated, and their contributions are listed under the same name");
    return notes;
}

// A grid whose step exceeds a stack's PeakStepOf may put that stack's largest value between
// receptors and understate it. The automatic grid refuses such a step where the receptors'
// limit made it coarser than a metre (with every source inside it, it cannot be finer); a
// step that is given, chosen for a given extent or the automatic grid's finest, 1 m,
// stays, with a warning.
void CheckPeaksCaught(PreparedSite &prepared, bool automatic)
{
    const std::vector<Source> &sources = prepared.site.sources;
    const Source *finest = nullptr;
    double finestStep = 0;
    std::size_t missed = 0;
    for (const Source &source : sources) {
        const double peakStep = PeakStepOf(source);
        // A source whose peak step is at least the grid's step is caught; each other source is
        // counted, and the one with the smallest peak step is kept for the message.
        if (prepared.grid.step <= peakStep)
            continue;
        ++missed;
        if (!finest || peakStep < finestStep) {
            finest = &source;
            finestStep = peakStep;
        }
    }
    if (!finest)
        return;
    const std::string step = SummaryNumber(prepared.grid.step);
    const std::string peak = SummaryNumber(finestStep);
    // Only the fully automatic grid with a step above 1 m is refused; every other missed peak
    // becomes a warning.
    if (automatic && prepared.grid.step > 1)
        throw SiteError("the sources lie too far apart for one grid that catches every stack's largest value: "
                        "keeping at most 4 million receptors takes a step of "
                        + step + " m, more than half the distance of the largest value (Xm/2) of the source "
                        + Quoted(finest->name) + " (" + peak + " m); choose a grid around fewer of the sources with "
                        + "a step of at most " + peak + " m, and calculate the others apart");
    prepared.warnings.push_back(
        "the step of " + step + " m exceeds half the distance of the largest value (Xm/2) of "
        + (missed == 1 ? std::string("the source ") : std::to_string(missed) + " sources, the least the source ")
        + Quoted(finest->name) + " with " + peak + " m; " + (missed == 1 ? "its largest value" : "their largest values")
        + " may fall between receptors and be understated");
}

// One table serves both directions of the mapping, so a rule and its name cannot disagree.
constexpr std::pair<SpeedRule, const char *> SpeedRuleNames[] = {
    {SpeedRule::Method, "method"}, {SpeedRule::Stacks, "stacks"}, {SpeedRule::List, "list"}};

} // namespace

const char *SpeedRuleName(SpeedRule rule)
{
    for (const auto &[known, name] : SpeedRuleNames) {
        if (known == rule)
            return name;
    }
    throw std::logic_error("a speed rule without a name");
}

std::optional<SpeedRule> SpeedRuleNamed(const std::string &name)
{
    for (const auto &[rule, known] : SpeedRuleNames) {
        if (name == known)
            return rule;
    }
    // The match is exact; an unknown name gives nullopt rather than throwing.
    return std::nullopt;
}

std::string LayerSpeedsText(const Layer &layer, const WindSet &wind, SpeedRule rule)
{
    std::string line = text::printable(layer.name) + ": speeds ";
    const std::vector<float> &speeds = SpeedsOf(layer, wind);
    for (std::size_t i = 0; i < speeds.size(); ++i)
        line += (i ? ", " : "") + SummaryNumber(speeds[i]);
    return line + " m/s (" + SpeedRuleName(rule) + ')';
}

const SettingLimit &LimitOf(Setting setting)
{
    for (const SettingLimit &limit : SettingLimits) {
        if (limit.setting == setting)
            return limit;
    }
    throw std::logic_error("a setting without a limit");
}

std::string RuleOf(Setting setting)
{
    const SettingLimit &limit = LimitOf(setting);
    // For a list setting the entry leads the rule: Directions gives "every direction must lie from
    // 0 to 360 degrees".
    return limit.entry ? std::string("every ") + limit.entry + ' ' + limit.rule : std::string(limit.rule);
}

std::string ExtentCorners(const CornerNames &names)
{
    // Corner names are joined without spaces: "XMIN,YMIN,XMAX,YMAX".
    return std::string(names[0]) + ',' + names[1] + ',' + names[2] + ',' + names[3];
}

std::string ExtentRule(const CornerNames &names)
{
    return std::string(names[2]) + " must lie above " + names[0] + " and " + names[3] + " above " + names[1];
}

const std::vector<double> &DefaultLevels()
{
    // Built once, on the first call, and returned by reference; SiteSettings copies it as its
    // default levels.
    static const std::vector<double> levels = {0.05, 0.1, 0.5, 0.8, 1, 1.5, 2, 3};
    return levels;
}

TooManyReceptors::TooManyReceptors()
    : SiteError("the grid would have more than " + std::to_string(ReceptorLimit) + " receptors; choose a larger step")
{
}

PreparedSite PrepareSite(std::vector<Source> sources, const SiteSettings &settings, const SiteProgress &progress)
{
    // Positions are checked first, so an out-of-range source fails before any layer, speed or grid
    // work.
    RequirePositions(sources);
    PreparedSite prepared;
    // The notes are taken before the sources are moved, while the names that SharedNameNotes
    // points into still live in `sources`.
    prepared.notes = SharedNameNotes(sources);
    prepared.site.sources = std::move(sources);
    prepared.site.groups = settings.groups;
    prepared.site.background = settings.background;
    prepared.layers = LayersOf(prepared.site);
    WindSet &wind = prepared.wind;
    // Given and derived directions alike are sorted with repeats removed.
    wind.directions = settings.directions ? *settings.directions : DirectionsEvery(settings.directionStep);
    std::sort(wind.directions.begin(), wind.directions.end());
    wind.directions.erase(std::unique(wind.directions.begin(), wind.directions.end()), wind.directions.end());
    prepared.speedRule = settings.speedRule;
    // Under Method, wind.speeds stays empty and each layer carries its own set.
    switch (settings.speedRule) {
    case SpeedRule::Method:
        // Each layer its own set; the wind set keeps none, so nothing falls back on it.
        for (Layer &layer : prepared.layers)
            layer.speeds = MethodSpeeds(prepared.site, layer, settings.uStar);
        break;
    case SpeedRule::Stacks:
        wind.speeds = DefaultSpeeds(prepared.site.sources);
        break;
    case SpeedRule::List:
        wind.speeds = settings.speeds;
        break;
    }
    // The grid comes after the layers and wind because the automatic extent reads them.
    prepared.grid = GridOf(settings, prepared, progress, prepared.gridHow);
    // The grid counts as automatic only when neither extent nor step is given; a given step on the
    // automatic extent only warns.
    CheckPeaksCaught(prepared, !settings.extent && !settings.step);
    return prepared;
}

} // namespace talvex::site
