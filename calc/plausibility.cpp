#include "calc/plausibility.h"

#include "calc/inputvalidation.h"
#include "calc/numbertext.h"
#include "calc/quantities.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace talvex {
namespace {

// ---- Bounds, and where each comes from -----------------------------------------------

// H: the method describes an elevated point source whose plume reaches the ground at Xm =
// d * H, several stack heights away. Below 2 m the source stands in the air layer next to
// the ground and buildings around it, which the formulas do not describe; above 500 m it
// is higher than the tallest chimneys ever built for which such rules were made.
constexpr float LowestStack = 2;    // m
constexpr float HighestStack = 500; // m
// D: chimney mouths run from a few centimetres (vents) to about 20 m (the widest cooling
// and power-station stacks). Outside that range the value is most likely in centimetres
// or millimetres.
constexpr float NarrowestMouth = 0.05; // m
constexpr float WidestMouth = 20;      // m
// W0: flue gases leave a stack at a few metres to a few tens of metres a second; the
// method's parameter f grows with W0 squared and leaves its range for hot gases (see
// ColdExit below) long before 50 m/s at usual sizes. Below 0.1 m/s the gas does not
// leave as a plume at all.
constexpr float SlowestExit = 0.1; // m/s
constexpr float FastestExit = 50;  // m/s
// dT: no flue gas is 1000 K hotter than the air around it; a larger value is an
// absolute temperature in another unit or a slip of the keyboard.
constexpr float HottestDifference = 1000; // K
// A velocity above FastestExit together with a difference below this is the usual pair
// of two swapped fields (10 m/s and 100 K typed as 100 m/s and 10 K).
constexpr float SwappedDifference = 50; // K
// M: 10 kg/s of one pollutant (36 t an hour) is beyond the largest single sources; such
// a value is usually in mg/s, kg/h or t/a.
constexpr float LargestMassFlow = 10000; // g/s
// A: the coefficient of the atmosphere's stratification, which the method sets per
// region to one of these values.
constexpr std::array<float, 5> StandardA = {140, 160, 180, 200, 250};
// F: the settling coefficient, 1 for gases and fine aerosols, 2, 2.5 or 3 for dusts by
// how well they are cleaned. The profile's far-field law is defined for F = 1 and F >= 2
// only, and Xm = (5 - F) / 4 * d * H turns negative beyond F = 5.
constexpr std::array<float, 4> StandardF = {1, 2, 2.5f, 3};
// U: the dangerous wind velocity Um is never below 0.5 m/s (the chain sets it there for
// small Vm), the lowest speed the method works with. Winds above 20 m/s near the ground
// are storms, beyond the wind velocities the method's rules consider.
constexpr float CalmestWind = 0.5;  // m/s
constexpr float StrongestWind = 20; // m/s
// f: the chain's formulas for m and n are those of a heated exit; from f = 100 on the
// exit counts as cold (driven by its velocity rather than its heat), for which the
// method has other formulas that this program does not use.
constexpr float ColdExit = 100;

class Findings
{
public:
    explicit Findings(char separator)
        : m_separator(separator)
    {
    }

    // "H = 1.5 m" or "F = 1.5".
    std::string value(std::string_view symbol, float number, std::string_view unit) const
    {
        std::string text = std::string(symbol) + " = " + FormatShortest(number, m_separator);
        if (!unit.empty())
            text += (unit == "%" ? "" : " ") + std::string(unit);
        return text;
    }
    std::string input(InputField field, float number) const
    {
        return value(InputOf(field).symbol, number, InputOf(field).unit);
    }
    std::string number(float n) const { return FormatShortest(n, m_separator); }
    const char *listSeparator() const { return m_separator == ',' ? "; " : ", "; }
    std::string significant(float n) const { return FormatSignificant(n, 4, m_separator); }

    void warn(std::string text) { m_list.push_back({FindingGrade::Warning, std::move(text)}); }
    void note(std::string text) { m_list.push_back({FindingGrade::Note, std::move(text)}); }

    std::vector<Finding> take()
    {
        std::stable_partition(m_list.begin(), m_list.end(),
                              [](const Finding &f) { return f.grade == FindingGrade::Warning; });
        return std::move(m_list);
    }

private:
    char m_separator;
    std::vector<Finding> m_list;
};

template <std::size_t N> bool oneOf(float value, const std::array<float, N> &values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

template <std::size_t N> std::string listOf(const std::array<float, N> &values, const Findings &findings)
{
    std::string text;
    for (std::size_t i = 0; i < N; ++i) {
        // With a decimal comma the values are told apart by semicolons.
        if (i > 0)
            text += i + 1 == N ? " or " : findings.listSeparator();
        text += findings.number(values[i]);
    }
    return text;
}

// Returns whether some input is negative. Without `withWind` the wind velocity is not the
// source's own (a site's wind set supplies the speeds) and is not checked.
bool checkInputs(const SourceParameters &s, Findings &out, bool withWind = true)
{
    bool negative[InputFieldCount] = {};
    for (const InputQuantity &quantity : InputQuantities) {
        if (!withWind && quantity.id == InputField::U)
            continue;
        const float v = s.*quantity.member;
        if (v < 0) {
            negative[static_cast<std::size_t>(quantity.id)] = true;
            out.warn(out.input(quantity.id, v)
                     + " is negative: no physical value of it is below zero, so the "
                       "results mean nothing.");
        }
    }
    const auto positive = [&negative](InputField field) { return !negative[static_cast<std::size_t>(field)]; };

    if (positive(InputField::H) && s.H < LowestStack)
        out.warn(out.input(InputField::H, s.H)
                 + " is below 2 m: the method describes elevated stacks, "
                   "not sources at ground level.");
    if (s.H > HighestStack)
        out.warn(out.input(InputField::H, s.H)
                 + " is above 500 m, higher than the stacks the method is made for; "
                   "is it in centimetres or feet?");
    if (positive(InputField::D) && (s.D < NarrowestMouth || s.D > WidestMouth))
        out.warn(out.input(InputField::D, s.D)
                 + " is outside 0.05 to 20 m, the mouths of real stacks; is it in centimetres or millimetres?");
    const bool swapped = s.W0 > FastestExit && positive(InputField::dT) && s.dT < SwappedDifference;
    if (swapped)
        out.warn(out.input(InputField::W0, s.W0) + " with " + out.input(InputField::dT, s.dT)
                 + ": the exit velocity and the temperature difference look swapped.");
    else if (positive(InputField::W0) && (s.W0 < SlowestExit || s.W0 > FastestExit))
        out.warn(out.input(InputField::W0, s.W0)
                 + " is outside 0.1 to 50 m/s, the exit velocities of flue gases from stacks.");
    if (s.dT > HottestDifference)
        out.warn(out.input(InputField::dT, s.dT)
                 + " is above 1000 K: no flue gas is that much hotter than the air; "
                   "is it an exit temperature in another unit?");
    if (s.M > LargestMassFlow)
        out.warn(out.input(InputField::M, s.M)
                 + " is above 10 000 g/s (36 t an hour) of one pollutant; is it in mg/s, kg/h or t/a?");
    if (positive(InputField::A) && !oneOf(s.A, StandardA))
        out.warn(out.input(InputField::A, s.A)
                 + " is not one of the method's stratification coefficients: " + listOf(StandardA, out) + ".");
    if (positive(InputField::F) && !oneOf(s.F, StandardF))
        out.warn(out.input(InputField::F, s.F) + " is not one of the method's settling coefficients: "
                 + listOf(StandardF, out) + " (1 for gases and fine aerosols, the others for dusts).");

    if (withWind && positive(InputField::U) && s.U < CalmestWind)
        out.note(out.input(InputField::U, s.U) + " is below 0.5 m/s, the lowest wind velocity the method works with.");
    if (withWind && s.U > StrongestWind)
        out.note(out.input(InputField::U, s.U)
                 + " is above 20 m/s, a storm: beyond the wind velocities the "
                   "method considers.");
    if (positive(InputField::Xf) && s.Xf != 1)
        out.note(out.input(InputField::Xf, s.Xf) + " is not 1; Xf enters no formula, so it changes no result.");
    return std::find(std::begin(negative), std::end(negative), true) != std::end(negative);
}

// Without `alone` the stack is one of a site's: its own Cm below MAC says nothing of the
// sum of its stacks, which may reach MAC all the same.
void checkResults(const SourceParameters &s, const DispersionResults &r, Findings &out, bool alone = true)
{
    if (r.f >= ColdExit)
        out.note(out.value("f", r.f, "")
                 + " is 100 or more: the exit counts as cold, and the formulas used here "
                   "are those of a heated exit.");
    if (alone && s.MAC > 0 && s.MAC > r.Cm)
        out.note(out.input(InputField::MAC, s.MAC) + " is larger than Cm = " + out.significant(r.Cm)
                 + " mg/m³, the highest concentration at any wind velocity: MAC is never reached, and there is no "
                   "zone.");
}

} // namespace

std::vector<Finding> CheckInputs(const SourceParameters &source, char decimalSeparator)
{
    Findings findings(decimalSeparator);
    checkInputs(source, findings);
    return findings.take();
}

std::vector<Finding> CheckCalculation(const SourceParameters &source, const DispersionResults &results,
                                      char decimalSeparator)
{
    Findings findings(decimalSeparator);
    // Results of negative inputs mean nothing; their warnings say so.
    if (!checkInputs(source, findings))
        checkResults(source, results, findings);
    return findings.take();
}

std::vector<Finding> CheckStack(const SourceParameters &source, const DispersionResults *results, char decimalSeparator)
{
    Findings findings(decimalSeparator);
    if (!checkInputs(source, findings, false) && results)
        checkResults(source, *results, findings, false);
    return findings.take();
}

const char *GradeName(FindingGrade grade)
{
    return grade == FindingGrade::Warning ? "warning" : "note";
}

bool HasWarning(const std::vector<Finding> &findings)
{
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding &f) { return f.grade == FindingGrade::Warning; });
}

} // namespace talvex
