#pragma once

// What a site is calculated with besides its sources, and the one preparation of a
// calculation from them: the batch tool's --site options and the site window's settings
// both come here, so the same site with the same settings gives the same files.

#include "site/controlpoints.h"
#include "site/protectionzone.h"
#include "site/sitefield.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace talvex::site {

// The grid chosen when none is given keeps at most this many receptors; a grid or step
// that is given may reach ReceptorLimit.
inline constexpr std::size_t AutomaticReceptorLimit = 4'000'000;
inline constexpr std::size_t ReceptorLimit = 100'000'000;

// The isoline levels, shares of MAC, when none are given.
const std::vector<double> &DefaultLevels();

// Which speeds each layer is calculated at:
// - Method: the layer's own `method` set (MethodSpeeds: 0.5 m/s, 0.5 Umc, Umc, 1.5 Umc
//   and U* when given), so the work does not grow with the number of stacks;
// - Stacks: each stack's Um and each substance's weighted Um (DefaultSpeeds), one set
//   for every layer; what a site saved without a rule was calculated at;
// - List: the speeds given, for every layer.
enum class SpeedRule { Method, Stacks, List };

// "method", "stacks", "list": the rule as the batch tool, a site file and the outputs
// name it.
const char *SpeedRuleName(SpeedRule rule);
std::optional<SpeedRule> SpeedRuleNamed(const std::string &name);

// Each number within its limit in SettingLimits below.
struct SiteSettings
{
    // The receptors' rectangle (xMin, yMin, xMax, yMax in the sources' metres, max above
    // min); nullopt: the automatic extent.
    std::optional<std::array<double, 4>> extent;
    // Metres between receptors; nullopt: chosen to keep AutomaticReceptorLimit.
    std::optional<double> step;
    // Directions the wind blows from, degrees; nullopt: every directionStep.
    std::optional<std::vector<double>> directions;
    double directionStep = 1;
    SpeedRule speedRule = SpeedRule::Method;
    // The speeds of SpeedRule::List, m/s, ascending; unused by the other rules.
    std::vector<float> speeds;
    // The speed exceeded in 5 % of the year at the locality, m/s: the `method` set's
    // highest speed and the cap of its others; nullopt: not given.
    std::optional<float> uStar;
    std::map<std::string, double> background; // substance -> mg/m^3
    std::vector<Group> groups;
    std::vector<double> levels = DefaultLevels(); // shares of MAC, ascending
    // The plant's class or width, the rhumbs, the wind rose and the boundary's step; used
    // where the site has an outline.
    ProtectionZoneSettings zone;
    // A raster laid under the field's pictures (a site plan, an orthophoto); empty: none.
    // A relative path is taken from the site file's folder.
    std::string backdrop = {};
};

// The allowed values of the settings' numbers, one row a setting: the batch tool's
// options, the site window's fields and the settings stored in a site file check a value
// here and give the same rule when they refuse it, each naming the setting its own way
// ("--step", "Grid, step", "the setting step in FILE").
enum class Setting {
    Extent,
    Step,
    Directions,
    DirectionStep,
    Speeds,
    UStar,
    Background,
    Levels,
    ZoneWidth,
    BoundaryStep,
    WindRose
};

struct SettingLimit
{
    Setting setting;
    // What one value of a list is called ("direction"); nullptr for a setting of one value.
    const char *entry;
    bool (*allows)(double value);
    // What a refused value breaks, said after the value or the setting's name.
    const char *rule;
};

inline constexpr SettingLimit SettingLimits[] = {
    // Where a source may lie (PositionLimit): a grid beyond it could not be laid out.
    {Setting::Extent, "corner", [](double metres) { return metres >= -PositionLimit && metres <= PositionLimit; },
     "must lie within 100000 km of the origin"},
    {Setting::Step, nullptr, [](double metres) { return metres > 0; }, "must be above 0 metres"},
    {Setting::Directions, "direction", [](double degrees) { return degrees >= 0 && degrees <= 360; },
     "must lie from 0 to 360 degrees"},
    // Every direction is held for every receptor's worst case: 36,000 directions at most,
    // finer than any wind measurement, where a step of 1e-6 would ask for 360 million.
    {Setting::DirectionStep, nullptr, [](double degrees) { return degrees >= 0.01 && degrees <= 360; },
     "must lie from a hundredth of a degree to 360 degrees"},
    // Faster winds than any measured near the ground: a typing error.
    {Setting::Speeds, "speed", [](double metresPerSecond) { return metresPerSecond > 0 && metresPerSecond <= 1000; },
     "must lie above 0 and at most 1000 m/s"},
    {Setting::UStar, nullptr, [](double metresPerSecond) { return metresPerSecond > 0 && metresPerSecond <= 1000; },
     "must lie above 0 and at most 1000 m/s"},
    {Setting::Background, nullptr, [](double milligramsPerCubicMetre) { return milligramsPerCubicMetre >= 0; },
     "must be at least 0 mg/m³"},
    {Setting::Levels, "level", [](double shareOfMac) { return shareOfMac > 0; }, "must be a share of MAC above 0"},
    {Setting::ZoneWidth, nullptr, [](double metres) { return metres > 0; }, "must be above 0 metres"},
    // Closer points add nothing a permit reads, and a slip of the decimal point would give
    // millions of them.
    {Setting::BoundaryStep, nullptr, [](double metres) { return metres >= 1; }, "must be at least 1 metre"},
    {Setting::WindRose, "frequency", [](double percent) { return percent >= 0 && percent <= 100; },
     "must lie from 0 to 100 %"},
};

const SettingLimit &LimitOf(Setting setting);
inline bool Allows(Setting setting, double value)
{
    return LimitOf(setting).allows(value);
}
// The rule said of the whole setting: "every direction must lie from 0 to 360 degrees"
// for a list, "must be above 0 metres" for a setting of one value.
std::string RuleOf(Setting setting);

// The receptors' rectangle: xMin, yMin, xMax, yMax, max above min. Each caller names the
// corners its own way ({"XMIN", "YMIN", "XMAX", "YMAX"}).
using CornerNames = std::array<const char *, 4>;
inline bool IsExtent(const std::array<double, 4> &corners)
{
    return corners[2] > corners[0] && corners[3] > corners[1];
}
// "XMIN,YMIN,XMAX,YMAX": what an extent needs.
std::string ExtentCorners(const CornerNames &names);
// "XMAX must lie above XMIN and YMAX above YMIN": the rule IsExtent checks.
std::string ExtentRule(const CornerNames &names);

// Speeds and levels are kept ascending without repeats.
template <typename T> void SortWithoutRepeats(std::vector<T> &values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

// The grid and step give more receptors than ReceptorLimit. The batch tool names its own
// options in the message; the window names its fields.
class TooManyReceptors : public SiteError
{
public:
    TooManyReceptors();
};

// A site ready to calculate: the sources with the settings' groups and background, its
// layers (each with the speeds of the rule), the wind set (directions sorted without
// repeats; the speeds of `stacks` or of a list) and the grid.
struct PreparedSite
{
    Site site;
    std::vector<Layer> layers;
    WindSet wind;
    SpeedRule speedRule = SpeedRule::Method;
    Grid grid;
    // How the grid was chosen, a phrase for the user ("given", "automatic: ...").
    std::string gridHow;
    // What the user should know before the results, each a sentence without a full stop,
    // names from the file printable on a line: notes (sources of one name) and warnings
    // (a step that may miss a stack's largest value, which understates it).
    std::vector<std::string> notes;
    std::vector<std::string> warnings;
};

// Throws SiteError (LayersOf's conflicts, a source beyond PositionLimit, an automatic grid
// whose step would miss a stack's largest value), TooManyReceptors and SourceFault (a
// source's chain while choosing the speeds or the grid). `progress` counts the sources of the
// automatic grid, which is the long part before the first tile for a large site.
PreparedSite PrepareSite(std::vector<Source> sources, const SiteSettings &settings, const SiteProgress &progress = {});

// One layer's speeds with their rule, as every output shows them:
// "SO2: speeds 0.5, 1.21, 2.42, 3.63 m/s (method)".
std::string LayerSpeedsText(const Layer &layer, const WindSet &wind, SpeedRule rule);

} // namespace talvex::site
