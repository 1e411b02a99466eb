#pragma once

// The dispersion calculation: the records of one stack ("tube"), the chain of
// characteristic quantities and the ground-level concentration profile.
//
// Every stored value is a 32-bit float; every formula is evaluated in long double
// (80-bit extended on x86-64) from the stored floats and rounded to float when it is
// stored. Floating-point faults end the work at the failing step and are thrown as
// FloatingPointFault (fpfault.h).

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace talvex {

// The ten inputs, in the order of declaration the project file and the export rely on.
struct SourceParameters
{
    float MAC = 0; // maximum acceptable concentration, mg/(m^3)
    float U = 0;   // wind velocity, m/s
    float H = 0;   // height of the tube, m
    float D = 0;   // diameter of the tube's mouth, m
    float dT = 0;  // temperature difference between pollutant and air, K
    float M = 0;   // mass flow of the pollutant, g/s
    float W0 = 0;  // average exit velocity of the pollutant, m/s
    float Xf = 0;  // effectiveness of the pollutant, %; carried but used in no formula
    float A = 0;   // dispersion coefficient
    float F = 0;   // sedimentation/settling coefficient
};

// The fifteen characteristic quantities.
struct DispersionResults
{
    float Cm = 0;  // maximum concentration (worst case), mg/(m^3)
    float m = 0;   // parameter m
    float f = 0;   // parameter f
    float n = 0;   // parameter n
    float Vm = 0;  // parameter Vm
    float V1 = 0;  // parameter V1, m^3/s
    float Xm = 0;  // distance of the worst-case maximum from the source, m
    float d = 0;   // parameter d
    float Um = 0;  // dangerous wind velocity, m/s
    float Cmn = 0; // maximum concentration at wind velocity U, mg/(m^3)
    float r = 0;   // ratio Cmn / Cm
    float Xmn = 0; // distance of the maximum at wind velocity U, m
    float p = 0;   // ratio Xmn / Xm
    float Hm = 0;  // maximum height of the tube, m
    float MTO = 0; // maximum tolerable outflow, g/s
};

// Element i is the axial ground-level concentration at i metres from the source;
// element 0 is always 0.
using ConcentrationProfile = std::vector<float>;

// The working values of the profile and the map. AxialFactor keeps its last value
// between calls.
struct WorkingValues
{
    float concentration = 0;
    float axialFactor = 0;
    float lateralConcentration = 0;
    float lateralFactor = 0;
};

// All the numbers of one calculation. The program keeps one instance that the main
// window writes and the graph window and the export read.
struct CalculationData
{
    SourceParameters source;
    DispersionResults results;
    ConcentrationProfile profile;
    WorkingValues working;
};

// Receives each log text (without time stamp) as the calculation goes.
using LogSink = std::function<void(const std::string &)>;

// How the chain and the profile watch for floating-point faults. Both give the same
// results, log lines and fault; OnceAtEnd is the faster, EachStep is the plain form that
// OnceAtEnd falls back on and that the tests and benchmarks compare it with.
enum class FaultChecks {
    // The status flags are cleared before and tested after every step of the chain and
    // every element of the profile, so a fault ends the work at the step that raised it.
    EachStep,
    // The flags are cleared once and tested once when the work is done. Only when one was
    // raised (or a value to store was not finite) is the work done again from the same
    // start with EachStep, which ends at the failing step with that step's fault.
    OnceAtEnd,
};

// The n-th root of x that keeps the sign of a negative x.
long double SignedRoot(long double x, long double n);

// Computes, stores and logs the fifteen quantities in their fixed order. A fault ends
// the chain at the failing step: earlier quantities are stored and logged, the failing
// one and the later ones keep their previous values. decimalSeparator is used in the
// log lines ("Calculated -> Vm = 2.5841").
void CalculateCharacteristics(const SourceParameters &source, DispersionResults &results, const LogSink &log,
                              char decimalSeparator, FaultChecks checks = FaultChecks::OnceAtEnd);

// The axial factor s1 at t = x / Xmn. Far field: F >= 2 has its own law, every other F
// follows the law of F = 1.
long double AxialFactor(long double t, float F);

// Stores and returns the axial concentration at distance x (m).
float ConcentrationAt(float x, const SourceParameters &source, const DispersionResults &results,
                      WorkingValues &working);

// The lateral factor s2 as a function of q = y / x, with the two terms of the wind
// velocity U computed once, so a loop over many points (the map) pays only for q. Every
// lateral factor of the program comes from factor(), so they agree bit for bit.
class LateralFormula
{
public:
    explicit LateralFormula(float U)
        : m_squareTerm(28.2L * (static_cast<long double>(U) * U))
        , m_linearTerm(8.4L * static_cast<long double>(U))
    {
    }
    long double factor(long double q) const
    {
        const long double q2 = q * q;
        return 1 / ((1 + m_squareTerm * (q2 * q2)) * (1 + m_linearTerm * q2));
    }
    long double squareTerm() const { return m_squareTerm; }
    long double linearTerm() const { return m_linearTerm; }

private:
    long double m_squareTerm; // 28.2 U^2
    long double m_linearTerm; // 8.4 U
};

// The lateral factor s2 at offset y and distance x for wind velocity U.
long double LateralFactor(float y, float x, float U);

// Stores and returns the concentration at lateral offset y, distance x (x > 0), given
// the axial concentration Cx at x. At y = 0 it equals Cx.
float LateralConcentrationAt(float y, float x, float Cx, float U, WorkingValues &working);

// How the profile ended.
struct ProfileOutcome
{
    enum class Ending {
        FellBelowMac,     // rose above MAC and fell below it again: the normal case
        MacNeverExceeded, // passed Xmn, then fell to half of Cmn, never above MAC
        CutAtLimit,       // still at or above MAC at the largest distance
    };
    Ending ending = Ending::FellBelowMac;
    float largestValue = 0;          // the largest sampled value
    std::size_t largestDistance = 0; // where it was sampled, m
};

// The largest distance the profile reaches, in metres; it then holds this many
// elements plus one.
inline constexpr std::size_t ProfileDistanceLimit = 1'000'000;

// Rebuilds the profile from element 0, one element per metre, until the values have
// risen above MAC and fallen below it again (or one of the bounds above is reached).
// A fault leaves the elements built so far and throws.
ProfileOutcome BuildConcentrationProfile(const SourceParameters &source, const DispersionResults &results,
                                         WorkingValues &working, ConcentrationProfile &profile,
                                         FaultChecks checks = FaultChecks::OnceAtEnd);

// The extra log line for a profile that did not end the normal way; empty otherwise.
std::string ProfileOutcomeLogText(const ProfileOutcome &outcome, char decimalSeparator);

// Calculate without the windows: logs "Started calculation", the fifteen quantities,
// builds the profile and logs "Finished calculation (N records found)" and, where the
// profile ended by a bound, one more line. Throws FloatingPointFault on a fault, after
// logging what was computed before it.
ProfileOutcome RunCalculation(CalculationData &data, const LogSink &log, char decimalSeparator,
                              FaultChecks checks = FaultChecks::OnceAtEnd);

} // namespace talvex
