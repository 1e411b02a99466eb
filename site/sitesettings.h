#pragma once

// What a site is calculated with besides its sources, and the one preparation of a
// calculation from them: the batch tool's --site options and the site window's settings
// both come here, so the same site with the same settings gives the same files.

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

struct SiteSettings
{
    // The receptors' rectangle (xMin, yMin, xMax, yMax in the sources' metres, max above
    // min); nullopt: the automatic extent.
    std::optional<std::array<double, 4>> extent;
    // Metres between receptors (above 0); nullopt: chosen to keep AutomaticReceptorLimit.
    std::optional<double> step;
    // Directions the wind blows from (0 to 360 degrees); nullopt: every directionStep.
    std::optional<std::vector<double>> directions;
    double directionStep = 1;
    // Speeds (above 0, at most 1000 m/s); nullopt: each stack's Um and the weighted Um.
    std::optional<std::vector<float>> speeds;
    std::map<std::string, double> background; // substance -> mg/m^3, at least 0
    std::vector<Group> groups;
    std::vector<double> levels = DefaultLevels(); // shares of MAC above 0, ascending
};

// The allowed values of the settings, checked alike by the batch tool's options and the
// site window's fields.
inline constexpr double MaxWindSpeed = 1000; // m/s
inline bool IsStep(double metres)
{
    return metres > 0;
}
inline bool IsDirection(double degrees)
{
    return degrees >= 0 && degrees <= 360;
}
inline bool IsDirectionStep(double degrees)
{
    return degrees > 0 && degrees <= 360;
}
inline bool IsSpeed(double metresPerSecond)
{
    return metresPerSecond > 0 && metresPerSecond <= MaxWindSpeed;
}
inline bool IsBackground(double milligramsPerCubicMetre)
{
    return milligramsPerCubicMetre >= 0;
}
inline bool IsLevel(double shareOfMac)
{
    return shareOfMac > 0;
}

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
// layers, the wind set (directions sorted without repeats) and the grid.
struct PreparedSite
{
    Site site;
    std::vector<Layer> layers;
    WindSet wind;
    Grid grid;
    // How the grid was chosen, a phrase for the user ("given", "automatic: ...").
    std::string gridHow;
};

// Throws SiteError (LayersOf's conflicts), TooManyReceptors and SourceFault (a source's
// chain at a default speed).
PreparedSite PrepareSite(std::vector<Source> sources, const SiteSettings &settings);

} // namespace talvex::site
