#include "calc/mathunit.h"

#include "calc/fpfault.h"
#include "calc/numbertext.h"

#include <cmath>

namespace talvex {
namespace {

// Decimal constants as extended-precision values; the whole numbers are exact anyway.
constexpr long double Pi = 3.14159265358979323846264338327950288L;

long double cubeRoot(long double x)
{
    return SignedRoot(x, 3);
}

// Evaluates one step of the chain, stores it as float and logs it; a fault leaves the
// destination untouched and propagates. Without checkEachStep the status flags are left
// to the caller, who cleared them before the chain and tests them after it.
template <typename Formula>
void storeAndLog(float &destination, const char *label, Formula &&formula, const LogSink &log, char decimalSeparator,
                 bool checkEachStep)
{
    if (checkEachStep)
        clearFloatingPointFlags();
    const long double value = formula();
    if (checkEachStep)
        throwOnFloatingPointFault();
    const float stored = storeAsFloat(value);
    if (checkEachStep)
        throwOnFloatingPointFault();
    destination = stored;
    if (log)
        log(std::string("Calculated -> ") + label + " = " + FormatLog(stored, decimalSeparator));
}

// The fast form of FaultChecks::OnceAtEnd: clears the status flags, does the work without
// a check of its own and tells whether it ended without a fault. False when a fault was
// thrown (by storeAsFloat, which checks every value in either form) or flagged.
//
// Why the caller may then keep the work's results as those of EachStep:
// - The flags are sticky: an operation only ever sets them, and nothing in the work
//   clears them. So the flags tested at the end are the union of those every operation of
//   the work raised, and when none of invalid operation, division by zero and overflow is
//   among them, no operation raised one: every check of EachStep, which tests the flags
//   of some of the same operations, would have passed.
// - The work is the same code either way: the checks only read the flags and change no
//   value, so the same stored floats go into the same operations in the same order under
//   the same rounding mode, and give the same values and the same log texts.
// - When the work was not clean, the caller discards what it made and does it again
//   from the same start with EachStep, which ends at the failing step with that step's
//   fault, exactly as if it had been done that way alone. The end test also sees flags
//   that EachStep ignores (those of making a log text between two steps); they cost a
//   second run, never a different answer.
template <typename Work> bool ranWithoutFault(Work &&work)
{
    clearFloatingPointFlags();
    try {
        work();
    } catch (const FloatingPointFault &) {
        return false;
    }
    return !floatingPointFaultRaised();
}

// The fifteen steps in their fixed order.
void calculateChain(const SourceParameters &s, DispersionResults &r, const LogSink &log, char sep, bool checkEachStep);

// The profile from element 0 (see BuildConcentrationProfile); with checkEachElement a
// fault ends it at the element that raised it.
ProfileOutcome buildProfile(const SourceParameters &source, const DispersionResults &results, WorkingValues &working,
                            ConcentrationProfile &profile, bool checkEachElement);

} // namespace

long double SignedRoot(long double x, long double n)
{
    if (x > 0)
        return std::exp(std::log(x) / n);
    if (x == 0)
        return 0;
    return -std::exp(std::log(-x) / n);
}

void CalculateCharacteristics(const SourceParameters &s, DispersionResults &r, const LogSink &log, char sep,
                              FaultChecks checks)
{
    if (checks == FaultChecks::OnceAtEnd) {
        // The attempt works on a copy and keeps its log lines, so that a faulty one leaves
        // nothing behind for the run with a check after each step.
        DispersionResults attempt = r;
        std::vector<std::string> lines;
        LogSink keep;
        if (log)
            keep = [&lines](const std::string &line) { lines.push_back(line); };
        if (ranWithoutFault([&] { calculateChain(s, attempt, keep, sep, false); })) {
            r = attempt;
            for (const std::string &line : lines)
                log(line);
            return;
        }
    }
    calculateChain(s, r, log, sep, true);
}

namespace {

void calculateChain(const SourceParameters &s, DispersionResults &r, const LogSink &log, char sep, bool checkEachStep)
{
    // Every formula reads the stored floats, widened to extended precision.
    using L = long double;
    auto step = [&](float &destination, const char *label, auto &&formula) {
        storeAndLog(destination, label, formula, log, sep, checkEachStep);
    };
    // u = U / Um, formed anew from the two stored values wherever it is used.
    auto windRatio = [&] { return L(s.U) / L(r.Um); };

    step(r.V1, "V1", [&] { return Pi * L(s.D) * L(s.D) * L(s.W0) / 4; });
    step(r.Vm, "Vm", [&] { return 0.65L * cubeRoot(L(r.V1) * L(s.dT) / L(s.H)); });
    step(r.n, "n", [&]() -> L {
        const L vm = r.Vm;
        if (vm <= 0.3L)
            return 3;
        if (vm <= 2)
            return 3 - std::sqrt((4.36L - vm) * (vm - 0.3L));
        return 1;
    });
    step(r.f, "f2", [&] { return 1000 * L(s.W0) * L(s.W0) * L(s.D) / (L(s.H) * L(s.H) * L(s.dT)); });
    step(r.m, "m2", [&] { return 1 / (0.67L + 0.1L * std::sqrt(L(r.f)) + 0.34L * cubeRoot(r.f)); });
    step(r.Cm, "Cm",
         [&] { return L(s.A) * L(s.M) * L(s.F) * L(r.m) * L(r.n) / (L(s.H) * L(s.H) * cubeRoot(L(r.V1) * L(s.dT))); });
    step(r.d, "d2", [&]() -> L {
        const L vm = r.Vm;
        if (vm <= 2)
            return 4.95L * vm * (1 + 0.28L * cubeRoot(r.f));
        return 7 * std::sqrt(vm) * (1 + 0.28L * cubeRoot(r.f));
    });
    step(r.Xm, "Xm", [&]() -> L {
        if (L(s.F) < 2)
            return L(r.d) * L(s.H);
        return (5 - L(s.F)) / 4 * L(r.d) * L(s.H);
    });
    step(r.Um, "Um", [&]() -> L {
        const L vm = r.Vm;
        if (vm <= 0.5L)
            return 0.5L;
        if (vm <= 2)
            return vm;
        return vm * (1 + 0.12L * cubeRoot(r.f));
    });
    step(r.r, "r", [&]() -> L {
        const L u = windRatio();
        if (u <= 1)
            return 0.67L * u + 1.67L * (u * u) - 1.34L * (u * u * u);
        return 3 * u / (2 * (u * u) - u + 2);
    });
    step(r.Cmn, "Cmn", [&] { return L(r.r) * L(r.Cm); });
    step(r.p, "p", [&]() -> L {
        const L u = windRatio();
        if (u <= 0.25L)
            return 3;
        if (u <= 1) {
            const L a = 1 - u;
            return 8.43L * (a * a * a * a * a) + 1;
        }
        return 0.32L * u + 0.68L;
    });
    step(r.Xmn, "Xmn", [&] { return L(r.p) * L(r.Xm); });
    step(r.Hm, "Hm", [&] {
        return std::sqrt(L(s.A) * L(s.M) * L(s.F) * L(r.m) * L(r.n) / (L(s.MAC) * cubeRoot(L(r.V1) * L(s.dT))));
    });
    step(r.MTO, "MTO", [&] {
        return L(s.MAC) * L(s.H) * L(s.H) * cubeRoot(L(r.V1) * L(s.dT)) / (L(s.A) * L(s.F) * L(r.m) * L(r.n));
    });
}

} // namespace

long double AxialFactor(long double t, float F)
{
    if (t <= 1)
        return 3 * (t * t * t * t) - 8 * (t * t * t) + 6 * (t * t);
    if (t <= 8)
        return 1.13L / (0.13L * (t * t) + 1);
    if (F >= 2)
        return 1 / (0.1L * (t * t) + 2.47L * t - 17.8L);
    // F = 1 has this law; every F below 2 follows it, so the profile always ends.
    return t / (3.58L * (t * t) - 35.2L * t + 120);
}

float ConcentrationAt(float x, const SourceParameters &source, const DispersionResults &results, WorkingValues &working)
{
    if (x <= 0) {
        working.concentration = 0;
        return 0;
    }
    const long double t = static_cast<long double>(x) / results.Xmn;
    working.axialFactor = storeAsFloat(AxialFactor(t, source.F));
    working.concentration = storeAsFloat(static_cast<long double>(working.axialFactor) * results.Cmn);
    return working.concentration;
}

long double LateralFactor(float y, float x, float U)
{
    return LateralFormula(U).factor(static_cast<long double>(y) / x);
}

float LateralConcentrationAt(float y, float x, float Cx, float U, WorkingValues &working)
{
    working.lateralFactor = static_cast<float>(LateralFactor(y, x, U));
    working.lateralConcentration = static_cast<float>(static_cast<long double>(working.lateralFactor) * Cx);
    return working.lateralConcentration;
}

ProfileOutcome BuildConcentrationProfile(const SourceParameters &source, const DispersionResults &results,
                                         WorkingValues &working, ConcentrationProfile &profile, FaultChecks checks)
{
    if (checks == FaultChecks::OnceAtEnd) {
        // The profile is rebuilt from element 0 either way; the working values are put
        // back as they were, since a faulty attempt may have gone on past the fault.
        const WorkingValues before = working;
        ProfileOutcome outcome;
        if (ranWithoutFault([&] { outcome = buildProfile(source, results, working, profile, false); }))
            return outcome;
        working = before;
    }
    return buildProfile(source, results, working, profile, true);
}

namespace {

ProfileOutcome buildProfile(const SourceParameters &source, const DispersionResults &results, WorkingValues &working,
                            ConcentrationProfile &profile, bool checkEachElement)
{
    profile.clear();
    ProfileOutcome outcome;
    const float mac = source.MAC;
    const float halfOfCmn = results.Cmn / 2;
    bool aboveMac = false;

    // The status flags are sticky: clear them once and look after every element, so a
    // fault ends the profile at the element that raised it.
    if (checkEachElement)
        clearFloatingPointFlags();
    for (std::size_t i = 0;; ++i) {
        const float distance = static_cast<float>(i);
        const float value = ConcentrationAt(distance, source, results, working);
        if (checkEachElement)
            throwOnFloatingPointFault();
        profile.push_back(value);
        if (i == 0 || value > outcome.largestValue) {
            outcome.largestValue = value;
            outcome.largestDistance = i;
        }

        if (aboveMac) {
            if (value < mac)
                break;
        } else if (value > mac) {
            aboveMac = true;
        } else if (distance > results.Xmn && value <= halfOfCmn) {
            // Past the maximum and halfway down without ever exceeding MAC: it never will.
            outcome.ending = ProfileOutcome::Ending::MacNeverExceeded;
            break;
        }
        if (i == ProfileDistanceLimit) {
            outcome.ending = aboveMac ? ProfileOutcome::Ending::CutAtLimit : ProfileOutcome::Ending::MacNeverExceeded;
            break;
        }
    }
    return outcome;
}

} // namespace

std::string ProfileOutcomeLogText(const ProfileOutcome &outcome, char decimalSeparator)
{
    switch (outcome.ending) {
    case ProfileOutcome::Ending::FellBelowMac:
        return {};
    case ProfileOutcome::Ending::MacNeverExceeded:
        return "MAC is not exceeded at any distance (largest value "
               + FormatGeneral(outcome.largestValue, decimalSeparator) + " mg/(m^3) at "
               + std::to_string(outcome.largestDistance) + " m)";
    case ProfileOutcome::Ending::CutAtLimit:
        return "Profile cut at " + std::to_string(ProfileDistanceLimit)
               + " m while the concentration is still above MAC";
    }
    return {};
}

ProfileOutcome RunCalculation(CalculationData &data, const LogSink &log, char decimalSeparator, FaultChecks checks)
{
    if (log)
        log("Started calculation");
    CalculateCharacteristics(data.source, data.results, log, decimalSeparator, checks);
    const ProfileOutcome outcome =
        BuildConcentrationProfile(data.source, data.results, data.working, data.profile, checks);
    if (log) {
        log("Finished calculation (" + std::to_string(data.profile.size()) + " records found)");
        const std::string extra = ProfileOutcomeLogText(outcome, decimalSeparator);
        if (!extra.empty())
            log(extra);
    }
    return outcome;
}

} // namespace talvex
