#pragma once

// The classes of the concentration map, without any picture: the per-cent-of-MAC class of
// each point and the lateral half-width the map covers. Plain C++, so that everything that
// shapes the zone above MAC (the map itself, the zones for GIS and CAD, the batch tool)
// asks one function and gets the same answer for every point.

#include "calc/mathunit.h"

#include <cstdint>
#include <optional>

namespace talvex::map {

// Column of the source; distance x m is column Margin + x. Also the margin above and
// below the map that holds the scales and the legend.
inline constexpr int Margin = 30;

// The largest picture the program draws, counted in pixels of the map and of its preview
// together: 2 GiB at four bytes a pixel. Beyond this neither fits comfortably beside the
// rest of a desktop session, and the time to draw grows into minutes.
inline constexpr std::int64_t PixelBudget = std::int64_t{1} << 29;

// mac / 100 as the map holds it: in double precision.
double MacPer100(float mac);

// Class of a concentration: its per cent of MAC, truncated, 99 below 100 % and 300 from
// 300 % on. macPer100 is mac / 100 as the map holds it (see MacPer100).
int ColourClass(float concentration, double macPer100);

// Class of the map point at `distance` metres from the source (1 .. N - 1) and `offset`
// metres to either side of the axis (1 .. Ymax): the off-axis concentration computed from
// the profile entry at that distance, classed. Every point of the map and of the zones
// comes from here.
inline int PointClass(const ConcentrationProfile &profile, float windVelocity, double macPer100, int distance,
                      int offset, WorkingValues &working)
{
    const float c = LateralConcentrationAt(static_cast<float>(offset), static_cast<float>(distance),
                                           profile[static_cast<std::size_t>(distance)], windVelocity, working);
    return ColourClass(c, macPer100);
}

// The lateral half-width Ymax: the smallest multiple of 10 beyond every sample (each
// 10 m) whose concentration at that offset is above MAC, plus 10. nullopt when it would
// exceed maxHalfWidth (the picture could not be drawn anyway), so a plume that never
// falls below MAC within reach cannot keep the search going.
std::optional<int> LateralHalfWidth(const ConcentrationProfile &profile, float mac, float windVelocity,
                                    int maxHalfWidth);

// The largest half-width whose picture alone fits the pixel budget for a profile of n
// entries (at least 0).
int LargestHalfWidth(int profileLength);

} // namespace talvex::map
