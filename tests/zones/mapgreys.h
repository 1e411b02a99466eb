#pragma once

// The map of a calculation as the map's own painter paints it (without marks, scales
// and legend), counted by grey: what the zones must cover.

#include "calc/mathunit.h"

#include <array>
#include <cstdint>

namespace talvex::zones::testing {

// For 100, 150, 200 and 300 % of MAC: the pixels at least as dark as that class's grey.
std::array<std::int64_t, 4> MapGreyPixels(const CalculationData &data);

} // namespace talvex::zones::testing
