// The summary of a profile against the calculation's own account of how it ended, and
// against the worked example's known stretch above MAC.
#include "calc/mathunit.h"
#include "calc/profilesummary.h"

#include <gtest/gtest.h>

namespace talvex {
namespace {

// Builds an input whose fields are fixed and only MAC varies; the profile stays empty until
// RunCalculation fills it.
CalculationData firstExampleWithMac(float mac)
{
    CalculationData data;
    data.source.MAC = mac;
    data.source.H = 50;
    data.source.D = 2;
    data.source.dT = 100;
    data.source.M = 20;
    data.source.W0 = 10;
    data.source.Xf = 1;
    data.source.A = 200;
    data.source.F = 1;
    data.source.U = 3;
    return data;
}

TEST(ProfileSummaryTest, FirstExampleIsAboveMacFrom275To2268)
{
    CalculationData data = firstExampleWithMac(0.05f);
    // SummariseProfile reads only the stored profile, so the calculation must run first to fill
    // data.profile.
    RunCalculation(data, {}, '.');
    const ProfileSummary summary = SummariseProfile(data.profile, data.source.MAC);
    EXPECT_EQ(summary.records, 2270u);
    EXPECT_EQ(summary.firstAboveMac, 275u);
    EXPECT_EQ(summary.lastAboveMac, 2268u);
    EXPECT_EQ(summary.largestDistance, 718u);
    // The summary's largest value has to be the profile's own entry at the largest distance, not a
    // value worked out again.
    EXPECT_EQ(summary.largestValue, data.profile[718]);
    EXPECT_EQ(summary.ending, ProfileOutcome::Ending::FellBelowMac);
}

TEST(ProfileSummaryTest, AgreesWithTheCalculationOnEveryEnding)
{
    const struct
    {
        float mac;
        ProfileOutcome::Ending ending;
    } cases[] = {
        {0.05f, ProfileOutcome::Ending::FellBelowMac},
        {0.005f, ProfileOutcome::Ending::FellBelowMac},
        {0.5f, ProfileOutcome::Ending::MacNeverExceeded},
        {1e-9f, ProfileOutcome::Ending::CutAtLimit},
    };
    // Each MAC is chosen to make the calculation end its own way; the ASSERT skips the comparisons
    // when the ending is not the expected one.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mac);
        CalculationData data = firstExampleWithMac(c.mac);
        const ProfileOutcome outcome = RunCalculation(data, {}, '.');
        ASSERT_EQ(outcome.ending, c.ending);
        const ProfileSummary summary = SummariseProfile(data.profile, c.mac);
        EXPECT_EQ(summary.ending, outcome.ending);
        EXPECT_EQ(summary.largestValue, outcome.largestValue);
        EXPECT_EQ(summary.largestDistance, outcome.largestDistance);
        EXPECT_EQ(summary.records, data.profile.size());
        // A first index above MAC is present for every ending except MacNeverExceeded.
        EXPECT_EQ(summary.firstAboveMac.has_value(), c.ending != ProfileOutcome::Ending::MacNeverExceeded);
        // A profile cut at the limit is still above MAC at its last record, so the last index
        // above is size() - 1.
        if (c.ending == ProfileOutcome::Ending::CutAtLimit) {
            EXPECT_EQ(summary.lastAboveMac, data.profile.size() - 1);
        }
    }
}

TEST(ProfileSummaryTest, AValueEqualToMacIsNotAboveIt)
{
    // With MAC 1.0, entries 2 and 4 equal MAC and do not count, so only entry 3 (2.0) is above:
    // first and last are both 3.
    const ConcentrationProfile profile = {0.0f, 0.5f, 1.0f, 2.0f, 1.0f, 0.5f};
    const ProfileSummary summary = SummariseProfile(profile, 1.0f);
    EXPECT_EQ(summary.firstAboveMac, 3u);
    EXPECT_EQ(summary.lastAboveMac, 3u);
    EXPECT_EQ(summary.largestValue, 2.0f);
    EXPECT_EQ(summary.ending, ProfileOutcome::Ending::FellBelowMac);
}

} // namespace
} // namespace talvex
