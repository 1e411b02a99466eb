#include "calc/profilesummary.h"

#include <algorithm>

namespace talvex {

ProfileSummary SummariseProfile(const ConcentrationProfile &profile, float mac)
{
    ProfileSummary summary;
    summary.records = profile.size();
    if (profile.empty()) {
        summary.ending = ProfileOutcome::Ending::MacNeverExceeded;
        return summary;
    }
    // A profile rises above MAC once and ends soon after it falls below again, so the first
    // and the last value above MAC are each found by a short search from its own end; only
    // the largest value needs the whole profile. max_element gives the first of equal
    // largest values.
    const auto aboveMac = [mac](float value) { return value > mac; };
    const auto largest = std::max_element(profile.begin(), profile.end());
    summary.largestValue = *largest;
    summary.largestDistance = static_cast<std::size_t>(largest - profile.begin());
    const auto first = std::find_if(profile.begin(), profile.end(), aboveMac);
    if (first == profile.end()) {
        summary.ending = ProfileOutcome::Ending::MacNeverExceeded;
        return summary;
    }
    const auto last = std::find_if(profile.rbegin(), profile.rend(), aboveMac);
    summary.firstAboveMac = static_cast<std::size_t>(first - profile.begin());
    summary.lastAboveMac = static_cast<std::size_t>(profile.rend() - last) - 1;
    if (!(profile.back() < mac))
        summary.ending = ProfileOutcome::Ending::CutAtLimit;
    return summary;
}

} // namespace talvex
