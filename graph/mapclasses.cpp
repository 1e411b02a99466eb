/*
 * Works out the map's classes without drawing anything: MAC per 100 in double precision, a
 * concentration's class from that value, the lateral half-width found by stepping outwards in 10 m
 * samples until each is below MAC, and the largest half-width the pixel budget allows for a
 * profile.
 */
#include "graph/mapclasses.h"

#include <algorithm>

namespace talvex::map {

double MacPer100(float mac)
{
    return static_cast<double>(static_cast<long double>(mac) / 100.0L);
}

int ColourClass(float concentration, double macPer100)
{
    const float percent = static_cast<float>(static_cast<long double>(concentration) / macPer100);
    // Compare before converting: an integer conversion of a huge or undefined quotient
    // would not be defined behaviour.
    if (!(percent >= 100.0f))
        return 99;
    if (percent >= 300.0f)
        return 300;
    return static_cast<int>(percent);
}

std::optional<int> LateralHalfWidth(const ConcentrationProfile &profile, float mac, float windVelocity,
                                    int maxHalfWidth)
{
    WorkingValues working;
    // y is never reset between distances, so each distance starts where the last one stopped. For
    // example, if x = 10 needs y = 30, then x = 20 is tested from 30 rather than from 10.
    int y = 10;
    const std::size_t n = profile.size();
    for (std::size_t x = 10; n > 0 && x <= n - 1; x += 10) {
        while (LateralConcentrationAt(static_cast<float>(y), static_cast<float>(x), profile[x], windVelocity, working)
               > mac) {
            y += 10;
            if (y + 10 > maxHalfWidth)
                return std::nullopt;
        }
    }
    if (y + 10 > maxHalfWidth)
        return std::nullopt;
    return y + 10;
}

int LargestHalfWidth(int profileLength)
{
    // The map's rows are 2 × half-width + Margin, so the budget's rows minus Margin, halved, give
    // the half-width.
    const std::int64_t width = std::int64_t{profileLength} + Margin;
    const std::int64_t rows = PixelBudget / width;
    return static_cast<int>(std::max<std::int64_t>(0, (rows - Margin) / 2));
}

} // namespace talvex::map
