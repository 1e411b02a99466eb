#pragma once

// What a reader of a calculation wants to know about its profile without reading every
// metre: how long it is, where MAC is exceeded, the largest value and how it ended.

#include "calc/mathunit.h"

#include <cstddef>
#include <optional>

namespace talvex {

struct ProfileSummary
{
    std::size_t records = 0;
    // The first and the last distance (m) whose value lies strictly above MAC; empty when
    // no value does.
    std::optional<std::size_t> firstAboveMac;
    std::optional<std::size_t> lastAboveMac;
    // The largest value and the first distance at which it occurs.
    float largestValue = 0;
    std::size_t largestDistance = 0;
    // How the profile ended: fell below MAC again, never exceeded it, or was cut at the
    // largest distance while still at or above it.
    ProfileOutcome::Ending ending = ProfileOutcome::Ending::FellBelowMac;
};

// Reads the summary off a profile built for this MAC. The ending follows from the profile
// alone: with no value above MAC it never exceeded it; otherwise it fell below MAC when its
// last value is below MAC, and was cut at the bound when that value is still at or above.
ProfileSummary SummariseProfile(const ConcentrationProfile &profile, float mac);

} // namespace talvex
