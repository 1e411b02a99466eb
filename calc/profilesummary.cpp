#include "calc/profilesummary.h"

namespace talvex {

ProfileSummary SummariseProfile(const ConcentrationProfile &profile, float mac)
{
    ProfileSummary summary;
    summary.records = profile.size();
    for (std::size_t i = 0; i < profile.size(); ++i) {
        const float value = profile[i];
        if (i == 0 || value > summary.largestValue) {
            summary.largestValue = value;
            summary.largestDistance = i;
        }
        if (value > mac) {
            if (!summary.firstAboveMac)
                summary.firstAboveMac = i;
            summary.lastAboveMac = i;
        }
    }
    if (!summary.firstAboveMac)
        summary.ending = ProfileOutcome::Ending::MacNeverExceeded;
    else if (!profile.empty() && !(profile.back() < mac))
        summary.ending = ProfileOutcome::Ending::CutAtLimit;
    return summary;
}

} // namespace talvex
