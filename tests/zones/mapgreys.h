#pragma once

// The map of a calculation at the scale the map is drawn at by default, classed point by
// point the way the map paints it: what the zones must cover.

#include "calc/mathunit.h"

#include <array>
#include <cstdint>

namespace talvex::zones::testing {

struct MapGreys
{
    int metresPerPixel = 1;
    // For 100, 150, 200 and 300 % of MAC: the map's pixels of at least that class, that
    // is at least as dark as its grey, on both sides of the axis.
    std::array<std::int64_t, 4> pixels{};
};

MapGreys MapGreyPixels(const CalculationData &data);

} // namespace talvex::zones::testing
