// The formula chain and the profile against the worked examples, the branch thresholds,
// the fault behaviour and the end rules of the profile.
#include "calc/fpfault.h"
#include "calc/mathunit.h"
#include "tests/support/workedexamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace talvex {
namespace {

// The worked examples converted once into parameter records, shared read-only by all tests.
const SourceParameters FirstExample = testing::SourceOf(testing::FirstExample);
const SourceParameters SecondExample = testing::SourceOf(testing::SecondExample);
const SourceParameters ThirdExample = testing::SourceOf(testing::ThirdExample);

struct CalculationRun
{
    CalculationData data;
    std::vector<std::string> log;
    ProfileOutcome outcome;
};

// Starts from an empty CalculationData with only the source set and gathers every log line in call
// order.
CalculationRun calculate(const SourceParameters &source, char separator = '.')
{
    CalculationRun run;
    run.data.source = source;
    run.outcome = RunCalculation(
        run.data, [&](const std::string &line) { run.log.push_back(line); }, separator);
    return run;
}

// Uses a strict comparison, so a value equal to mac does not count. The result is the profile size
// when no value exceeds it.
std::size_t firstIndexAbove(const ConcentrationProfile &profile, float mac)
{
    for (std::size_t i = 0; i < profile.size(); ++i) {
        if (profile[i] > mac)
            return i;
    }
    return profile.size();
}

// Strict comparison keeps the first index on ties; an empty profile gives 0.
std::size_t indexOfLargest(const ConcentrationProfile &profile)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < profile.size(); ++i) {
        if (profile[i] > profile[best])
            best = i;
    }
    return best;
}

TEST(CalculationChain, FirstWorkedExampleLogsTheFifteenQuantitiesInOrder)
{
    const CalculationRun run = calculate(FirstExample);
    // "Started", the fifteen quantities, and "Finished": 17 lines, with 2270 being the profile
    // size.
    const std::vector<std::string> expected = {
        "Started calculation",
        "Calculated -> V1 = 31.4159",
        "Calculated -> Vm = 2.5841",
        "Calculated -> n = 1.0000",
        "Calculated -> f2 = 0.8000",
        "Calculated -> m2 = 0.9302",
        "Calculated -> Cm = 0.1016",
        "Calculated -> d2 = 14.1774",
        "Calculated -> Xm = 708.8713",
        "Calculated -> Um = 2.8719",
        "Calculated -> r = 0.9987",
        "Calculated -> Cmn = 0.1015",
        "Calculated -> p = 1.0143",
        "Calculated -> Xmn = 718.9857",
        "Calculated -> Hm = 71.2801",
        "Calculated -> MTO = 9.8409",
        "Finished calculation (2270 records found)",
    };
    EXPECT_EQ(run.log, expected);
}

TEST(CalculationChain, LogUsesTheGivenDecimalSeparator)
{
    const CalculationRun run = calculate(FirstExample, ',');
    ASSERT_GE(run.log.size(), 2u);
    EXPECT_EQ(run.log[1], "Calculated -> V1 = 31,4159");
}

TEST(CalculationChain, SecondAndThirdWorkedExamples)
{
    struct Case
    {
        const char *name;
        SourceParameters source;
        std::vector<std::string> lines; // each must appear in the log
        std::size_t elements;
        std::size_t largestAt;
    };
    const Case cases[] = {
        {"Vm between 0.5 and 2, F >= 2, u > 1",
         SecondExample,
         {"Calculated -> Vm = 0.8959", "Calculated -> n = 1.5633", "Calculated -> Um = 0.8959",
          "Calculated -> r = 0.2851", "Calculated -> p = 2.4660", "Calculated -> Xm = 130.9456",
          "Calculated -> Xmn = 322.9130"},
         999,
         322},
        {"Vm between 0.3 and 0.5",
         ThirdExample,
         {"Calculated -> Vm = 0.3778", "Calculated -> n = 2.4434", "Calculated -> Um = 0.5000",
          "Calculated -> Xm = 28.5711"},
         842,
         28},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CalculationRun run = calculate(c.source);
        for (const std::string &line : c.lines)
            EXPECT_NE(std::find(run.log.begin(), run.log.end(), line), run.log.end()) << line;
        // The index of the largest value is its distance in metres, and each example's largest
        // sits near its Xmn, e.g. 322 for Xmn 322.9130.
        EXPECT_EQ(run.data.profile.size(), c.elements);
        EXPECT_EQ(indexOfLargest(run.data.profile), c.largestAt);
        EXPECT_EQ(run.outcome.ending, ProfileOutcome::Ending::FellBelowMac);
    }
    const CalculationRun second = calculate(SecondExample);
    // In the middle range of Vm, Um takes Vm itself, whereas the third example's Vm of 0.3778
    // gives Um 0.5.
    EXPECT_EQ(second.data.results.Um, second.data.results.Vm);
}

TEST(CalculationChain, XfEntersNoFormula)
{
    SourceParameters other = FirstExample;
    other.Xf = 77.5f;
    const CalculationRun a = calculate(FirstExample);
    const CalculationRun b = calculate(other);
    // Results are compared byte for byte, so a changed Xf must leave every stored quantity, the
    // profile and the log identical.
    EXPECT_EQ(0, std::memcmp(&a.data.results, &b.data.results, sizeof(DispersionResults)));
    EXPECT_EQ(a.data.profile, b.data.profile);
    EXPECT_EQ(a.log, b.log);
}

// Finds an H for which the stored Vm equals `target` exactly (Vm falls as H grows), so a
// test can sit exactly on a threshold of the chain.
SourceParameters withVmExactly(SourceParameters s, float target)
{
    DispersionResults r;
    auto vmAt = [&](float h) {
        s.H = h;
        // Runs the whole chain without logging, for this H only.
        CalculateCharacteristics(s, r, {}, '.');
        return r.Vm;
    };
    float low = 1e-3f, high = 1e6f; // Vm(low) > target > Vm(high)
    // Bisection over floats stops once low and high are neighbouring floats, when no middle value
    // is left to try.
    while (std::nextafter(low, high) != high) {
        const float middle = low + (high - low) / 2;
        const float vm = vmAt(middle);
        if (vm == target)
            return s;
        (vm > target ? low : high) = middle;
    }
    ADD_FAILURE() << "no H gives Vm = " << target;
    return s;
}

TEST(CalculationThresholds, VmExactlyTwoTakesTheMiddleBranchOfNAndUmAndTheFirstOfD)
{
    // V1 * dT / H = (2 / 0.65)^3 for Vm = 2: with V1 = 31.4159 and dT = 100, H is about 107.8.
    const SourceParameters s = withVmExactly(FirstExample, 2.0f);
    DispersionResults r;
    CalculateCharacteristics(s, r, {}, '.');
    ASSERT_EQ(r.Vm, 2.0f);
    // The middle-branch formula gives 3 - sqrt(4.012) ≈ 0.997 at Vm = 2, distinct from the n = 1
    // of the first example's Vm of 2.5841.
    EXPECT_NEAR(r.n, 3 - std::sqrt(2.36 * 1.7), 1e-6);
    EXPECT_NE(r.n, 1.0f);
    EXPECT_EQ(r.Um, 2.0f);
    // With Vm = 2 the first branch gives d = 4.95 · 2 · (1 + 0.28 · ∛f).
    EXPECT_NEAR(r.d, 4.95 * 2 * (1 + 0.28 * std::cbrt(double(r.f))), 1e-4);
}

TEST(CalculationThresholds, VmStoredAsPointThreeLiesAboveTheConstant)
{
    const SourceParameters s = withVmExactly(ThirdExample, 0.3f);
    DispersionResults r;
    CalculateCharacteristics(s, r, {}, '.');
    ASSERT_EQ(r.Vm, 0.3f);
    EXPECT_LT(r.n, 3.0f);
    // 0.3f is slightly above 0.3, so n lands just under 3, at about 2.9998.
    EXPECT_NEAR(r.n, 2.9998, 1e-4);
}

TEST(CalculationThresholds, WindRatioAtOneAndAtAQuarter)
{
    DispersionResults first;
    CalculateCharacteristics(FirstExample, first, {}, '.');

    // U equal to Um: u = 1, so r = 1 and p = 1 and the maxima coincide.
    SourceParameters atUm = FirstExample;
    atUm.U = first.Um;
    DispersionResults r;
    CalculateCharacteristics(atUm, r, {}, '.');
    // With U equal to Um the wind ratio u is 1, so r and p are exactly 1 and the reduced maxima
    // equal the plain ones.
    EXPECT_EQ(r.r, 1.0f);
    EXPECT_EQ(r.p, 1.0f);
    EXPECT_EQ(r.Cmn, r.Cm);
    EXPECT_EQ(r.Xmn, r.Xm);

    // u = 0.25 exactly takes the first branch of p (3), not the middle one (3.0007).
    SourceParameters quarter = FirstExample;
    // Dividing by 4 is exact in float, so u is exactly 0.25.
    quarter.U = first.Um / 4;
    CalculateCharacteristics(quarter, r, {}, '.');
    EXPECT_EQ(r.p, 3.0f);
    // Just above a quarter the middle branch applies.
    quarter.U = std::nextafter(first.Um / 4, 1.0f);
    CalculateCharacteristics(quarter, r, {}, '.');
    EXPECT_GT(r.p, 3.0f);
}

TEST(CalculationThresholds, FEqualToTwoShortensXm)
{
    SourceParameters s = FirstExample;
    DispersionResults below, at;
    // The largest float below 2 still takes the F < 2 branch, Xm = d · H with H = 50 (first
    // example: 14.1774 · 50 ≈ 708.87). At F = 2 the factor 0.75 applies.
    s.F = std::nextafter(2.0f, 0.0f);
    CalculateCharacteristics(s, below, {}, '.');
    s.F = 2;
    CalculateCharacteristics(s, at, {}, '.');
    EXPECT_FLOAT_EQ(below.Xm, below.d * 50);
    EXPECT_FLOAT_EQ(at.Xm, 0.75f * at.d * 50);
}

TEST(CalculationFaults, AFaultEndsTheChainAtTheFailingStep)
{
    struct Case
    {
        const char *name;
        SourceParameters source;
        const char *text;
        std::size_t loggedQuantities; // quantities stored before the fault
    };
    SourceParameters negativeDiameter = FirstExample;
    negativeDiameter.D = -2; // f < 0: the square root in m is invalid
    SourceParameters zeroHeight = FirstExample;
    zeroHeight.H = 0; // only a hand-made record can hold 0: Vm divides by it
    SourceParameters hugeFlow = FirstExample;
    hugeFlow.M = 3e38f; // Cm beyond the float range
    hugeFlow.A = 3e38f;
    // The quantities logged before each fault: V1 only when Vm divides by H = 0; V1 to f2 when m2
    // takes a negative root; V1 to m2 when Cm overflows.
    const Case cases[] = {
        {"invalid operation", negativeDiameter, "Invalid floating point operation", 4},
        {"division by zero", zeroHeight, "Floating point division by zero", 1},
        {"overflow", hugeFlow, "Floating point overflow", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DispersionResults r;
        r.m = r.Cm = r.Vm = r.MTO = -123; // previous values that must survive the failing step
        std::vector<std::string> log;
        try {
            CalculateCharacteristics(
                c.source, r, [&](const std::string &line) { log.push_back(line); }, '.');
            ADD_FAILURE() << "no fault";
        } catch (const FloatingPointFault &fault) {
            EXPECT_STREQ(fault.what(), c.text);
        }
        EXPECT_EQ(log.size(), c.loggedQuantities);
        // MTO is the last quantity, so every fault leaves its earlier value.
        EXPECT_EQ(r.MTO, -123.0f);
    }
}

TEST(CalculationFaults, FaultWhileBuildingTheProfileKeepsTheElementsBuilt)
{
    // F = 5 makes Xm and Xmn zero: the profile divides by zero at 1 m.
    SourceParameters s = FirstExample;
    s.F = 5;
    CalculationData data;
    data.source = s;
    std::vector<std::string> log;
    EXPECT_THROW(RunCalculation(
                     data, [&](const std::string &line) { log.push_back(line); }, '.'),
                 FloatingPointFault);
    // Only the value at 0 m, which is 0, was stored before the division at 1 m.
    EXPECT_EQ(data.profile, ConcentrationProfile{0.0f});
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("Calculated -> MTO = ", 0), 0u); // the chain finished ...
    // 16 lines are "Started" plus the fifteen quantities.
    EXPECT_EQ(log.size(), 16u);                                 // ... and no "Finished" line
}

// The fast check of the status flags once at the end against the check after every step:
// the same log, results, working values, profile and outcome, or the same fault, wherever
// the work fails. The previous values the work starts from must come through alike.
TEST(CalculationFaults, CheckingOnceAtTheEndGivesWhatCheckingEachStepGives)
{
    struct Case
    {
        const char *name;
        SourceParameters source;
        const char *fault; // nullptr when the calculation succeeds
    };
    const auto with = [](auto change) {
        SourceParameters s = FirstExample;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"first example", FirstExample, nullptr},
        {"second example", SecondExample, nullptr},
        {"never exceeded", with([](SourceParameters &s) { s.MAC = 0.5f; }), nullptr},
        {"cut at the limit", with([](SourceParameters &s) { s.MAC = 1e-9f; }), nullptr},
        // Vm divides by H = 0; the infinity that follows would be an overflow when stored.
        {"division by zero in the second step", with([](SourceParameters &s) { s.H = 0; }),
         "Floating point division by zero"},
        {"invalid operation in the fifth step", with([](SourceParameters &s) { s.D = -2; }),
         "Invalid floating point operation"},
        {"overflow in the sixth step", with([](SourceParameters &s) {
             s.M = 3e38f;
             s.A = 3e38f;
         }),
         "Floating point overflow"},
        // Xmn = 0: the profile divides by zero at 1 m, yet the value it stores is a finite 0.
        {"division by zero in the profile", with([](SourceParameters &s) { s.F = 5; }),
         "Floating point division by zero"},
    };
    struct Run
    {
        CalculationData data;
        std::vector<std::string> log;
        ProfileOutcome outcome;
        std::string fault;
    };
    // Both modes start from the same previous values and the same three-element profile, so any
    // difference in what survives a fault shows up. A fault is kept as its text, which stays empty
    // on success.
    const auto run = [](const SourceParameters &source, FaultChecks checks) {
        Run r;
        r.data.source = source;
        r.data.results.m = r.data.results.MTO = -123; // previous values
        r.data.working.axialFactor = -7;
        r.data.profile = {1, 2, 3};
        try {
            r.outcome = RunCalculation(
                r.data, [&](const std::string &line) { r.log.push_back(line); }, '.', checks);
        } catch (const FloatingPointFault &fault) {
            r.fault = fault.what();
        }
        return r;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Run each = run(c.source, FaultChecks::EachStep);
        const Run once = run(c.source, FaultChecks::OnceAtEnd);
        // Without an expected fault the text must be empty.
        EXPECT_EQ(each.fault, c.fault ? c.fault : "");
        EXPECT_EQ(once.fault, each.fault);
        EXPECT_EQ(once.log, each.log);
        EXPECT_EQ(0, std::memcmp(&once.data.results, &each.data.results, sizeof(DispersionResults)));
        EXPECT_EQ(0, std::memcmp(&once.data.working, &each.data.working, sizeof(WorkingValues)));
        EXPECT_EQ(once.data.profile, each.data.profile);
        EXPECT_EQ(once.outcome.ending, each.outcome.ending);
        EXPECT_EQ(once.outcome.largestValue, each.outcome.largestValue);
        EXPECT_EQ(once.outcome.largestDistance, each.outcome.largestDistance);
    }
}

TEST(ConcentrationProfileTest, FirstWorkedExample)
{
    const CalculationRun run = calculate(FirstExample);
    const ConcentrationProfile &p = run.data.profile;
    ASSERT_EQ(p.size(), 2270u);
    EXPECT_EQ(p[0], 0.0f);
    // Distances are indices in metres: the concentration first exceeds 0.05 at 275 m and peaks at
    // 718 m, next to Xmn 718.9857.
    EXPECT_EQ(firstIndexAbove(p, 0.05f), 275u);
    EXPECT_EQ(indexOfLargest(p), 718u);
    EXPECT_NEAR(p[718], 0.1015, 5e-5);
    EXPECT_LT(p[2269], 0.05f);
    // The profile ends with the first value below MAC after the peak, and keeps that value: 2269
    // is below, 2268 is not.
    EXPECT_GE(p[2268], 0.05f);
    EXPECT_NEAR(p[2269], 0.049977, 1e-6);
}

TEST(ConcentrationProfileTest, FarFieldLawOfFOneTakesOverBeyondEightTimesXmn)
{
    SourceParameters s = FirstExample;
    s.MAC = 0.005f;
    const CalculationRun run = calculate(s);
    const ConcentrationProfile &p = run.data.profile;
    ASSERT_EQ(p.size(), 9280u);
    // 8 · Xmn = 8 · 718.9857 ≈ 5751.9, so 5751 m still uses the middle law and 5752 m the
    // far-field law.
    EXPECT_NEAR(p[5751], 0.012308, 1e-6);
    EXPECT_NEAR(p[5752], 0.012024, 1e-6);
}

TEST(ConcentrationProfileTest, ValueEqualToMacNeitherSetsTheFlagNorEndsTheProfile)
{
    const CalculationRun reference = calculate(FirstExample);
    // MAC changes only Hm and MTO, never the profile: place MAC exactly on a sampled value.
    SourceParameters s = FirstExample;
    s.MAC = reference.data.profile[2269];
    const CalculationRun equalAtTheEnd = calculate(s);
    // A value equal to MAC is not below it, so the profile goes on one metre further: 2271 instead
    // of 2270.
    EXPECT_EQ(equalAtTheEnd.data.profile.size(), 2271u);

    s.MAC = reference.data.profile[275];
    const CalculationRun equalOnTheRise = calculate(s);
    // Equality on the rise does not count as exceeding, so the first index above moves from 275 to
    // 276.
    EXPECT_EQ(firstIndexAbove(equalOnTheRise.data.profile, s.MAC), 276u);
}

TEST(ConcentrationProfileTest, MacNeverExceededEndsHalfwayDownAfterXmn)
{
    SourceParameters s = FirstExample;
    s.MAC = 0.5f;
    const CalculationRun run = calculate(s);
    const ConcentrationProfile &p = run.data.profile;
    EXPECT_EQ(run.outcome.ending, ProfileOutcome::Ending::MacNeverExceeded);
    const float half = run.data.results.Cmn / 2;
    // When MAC is never exceeded, the profile runs past Xmn until a value is at or below Cmn / 2,
    // and it keeps that value.
    EXPECT_LE(p.back(), half);
    EXPECT_GT(p[p.size() - 2], half);
    EXPECT_GT(float(p.size() - 1), run.data.results.Xmn);
    EXPECT_EQ(run.outcome.largestDistance, 718u);
    ASSERT_GE(run.log.size(), 2u);
    EXPECT_EQ(run.log[run.log.size() - 2], "Finished calculation (" + std::to_string(p.size()) + " records found)");
    // The final line follows "Finished" and gives the largest value at full precision together
    // with its distance.
    EXPECT_EQ(run.log.back(),
              "MAC is not exceeded at any distance (largest value 0.101488217711449 mg/(m^3) at 718 m)");
}

TEST(ConcentrationProfileTest, ProfileStillAboveMacIsCutAtTheDistanceLimit)
{
    SourceParameters s = FirstExample;
    s.MAC = 1e-9f;
    const CalculationRun run = calculate(s);
    // Indices run from 0 to the limit inclusive, hence one more element than the limit in metres.
    EXPECT_EQ(run.data.profile.size(), ProfileDistanceLimit + 1);
    EXPECT_EQ(run.outcome.ending, ProfileOutcome::Ending::CutAtLimit);
    EXPECT_EQ(run.log.back(), "Profile cut at 1000000 m while the concentration is still above MAC");
}

TEST(ConcentrationProfileTest, FBelowTwoOtherThanOneFollowsTheFarFieldLawOfFOne)
{
    for (float f : {0.5f, 1.5f, std::nextafter(2.0f, 0.0f)}) {
        SCOPED_TRACE(f);
        // 9.5 lies beyond 8, where every F below 2 uses the same law as F = 1, while F = 2 uses a
        // different one.
        EXPECT_EQ(AxialFactor(9.5L, f), AxialFactor(9.5L, 1.0f));
        SourceParameters s = FirstExample;
        s.F = f;
        s.MAC = 0.005f;
        const CalculationRun run = calculate(s);
        EXPECT_EQ(run.outcome.ending, ProfileOutcome::Ending::FellBelowMac);
    }
    EXPECT_NE(AxialFactor(9.5L, 2.0f), AxialFactor(9.5L, 1.0f));
}

TEST(AxialAndLateralFactors, KnownValues)
{
    // At t = 1 the axial factor is exactly 1.
    EXPECT_EQ(AxialFactor(1.0L, 1), 1.0L);
    EXPECT_NEAR(double(AxialFactor(8.0L, 1)), 0.1212, 1e-4);                       // middle law at t = 8
    EXPECT_NEAR(double(AxialFactor(std::nextafter(8.0L, 9.0L), 1)), 0.1185, 1e-4); // F = 1 beyond
    EXPECT_NEAR(double(AxialFactor(std::nextafter(8.0L, 9.0L), 2)), 0.1196, 1e-4); // F >= 2 beyond

    const CalculationRun run = calculate(FirstExample);
    WorkingValues working;
    // At Xmn the concentration comes out exactly Cmn, with an axial factor of 1.
    EXPECT_EQ(ConcentrationAt(run.data.results.Xmn, run.data.source, run.data.results, working), run.data.results.Cmn);
    EXPECT_EQ(working.axialFactor, 1.0f);
    working.axialFactor = 0.25f;
    // At 0 m it returns 0 before any factor is computed.
    EXPECT_EQ(ConcentrationAt(0, run.data.source, run.data.results, working), 0.0f);
    EXPECT_EQ(working.axialFactor, 0.25f); // not touched at the source

    // With a first argument of 0 the given concentration comes back unchanged.
    EXPECT_EQ(LateralConcentrationAt(0, 500, 0.0625f, 3, working), 0.0625f);
    EXPECT_FLOAT_EQ(LateralConcentrationAt(40, 40, 1.0f, 1, working), float(1 / (29.2L * 9.4L)));
    EXPECT_FLOAT_EQ(working.lateralFactor, float(1 / (29.2L * 9.4L)));
}

TEST(SignedRootTest, KeepsTheSign)
{
    EXPECT_NEAR(double(SignedRoot(27, 3)), 3.0, 1e-15);
    // An odd root of a negative number keeps its sign: -8 gives -2.
    EXPECT_NEAR(double(SignedRoot(-8, 3)), -2.0, 1e-15);
    EXPECT_EQ(SignedRoot(0, 3), 0.0L);
}

} // namespace
} // namespace talvex
