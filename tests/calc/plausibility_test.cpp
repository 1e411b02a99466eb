// The plausibility checks, case by case: each doubtful input gives one finding of its grade
// naming the field and the value; ordinary inputs, the worked examples among them, give no
// warning.
#include "calc/plausibility.h"

#include "tests/support/workedexamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace talvex::testing {
namespace {

std::vector<Finding> checked(const WorkedExample &example, char separator = '.')
{
    const CalculationData data = Calculated(example);
    return CheckCalculation(data.source, data.results, separator);
}

std::string describe(const std::vector<Finding> &findings)
{
    std::string text;
    for (const Finding &f : findings)
        text += std::string(GradeName(f.grade)) + ": " + f.text + "\n";
    return text;
}

TEST(Plausibility, TheWorkedExamplesGiveNoWarning)
{
    EXPECT_TRUE(checked(FirstExample).empty()) << describe(checked(FirstExample));
    EXPECT_TRUE(checked(SecondExample).empty()) << describe(checked(SecondExample));
    // The third one's wind velocity of 0.4 m/s is worth a note, no more.
    const std::vector<Finding> third = checked(ThirdExample);
    ASSERT_EQ(third.size(), 1u) << describe(third);
    EXPECT_EQ(third[0].grade, FindingGrade::Note);
    EXPECT_EQ(third[0].text.rfind("U = 0.4 m/s is below 0.5 m/s", 0), 0u) << third[0].text;
}

TEST(Plausibility, EachDoubtfulInputGivesOneFindingNamingFieldAndValue)
{
    using Change = std::function<void(WorkedExample &)>;
    const struct
    {
        const char *what;
        Change change;
        FindingGrade grade;
        const char *start; // how the finding's text begins
    } cases[] = {
        {"negative MAC", [](WorkedExample &e) { e.mac = -0.05f; }, FindingGrade::Warning,
         "MAC = -0.05 mg/m³ is negative"},
        {"negative H", [](WorkedExample &e) { e.h = -50; }, FindingGrade::Warning, "H = -50 m is negative"},
        {"negative dT", [](WorkedExample &e) { e.dT = -100; }, FindingGrade::Warning, "dT = -100 K is negative"},
        {"negative M", [](WorkedExample &e) { e.m = -20; }, FindingGrade::Warning, "M = -20 g/s is negative"},
        {"negative Xf", [](WorkedExample &e) { e.xf = -1; }, FindingGrade::Warning, "Xf = -1% is negative"},
        {"negative A", [](WorkedExample &e) { e.a = -200; }, FindingGrade::Warning, "A = -200 s^1/3"},
        {"negative F", [](WorkedExample &e) { e.f = -1; }, FindingGrade::Warning, "F = -1 is negative"},
        {"negative U", [](WorkedExample &e) { e.u = -3; }, FindingGrade::Warning, "U = -3 m/s is negative"},
        {"stack at ground level", [](WorkedExample &e) { e.h = 1.5f; }, FindingGrade::Warning,
         "H = 1.5 m is below 2 m"},
        {"stack in centimetres", [](WorkedExample &e) { e.h = 5000; }, FindingGrade::Warning,
         "H = 5000 m is above 500 m"},
        {"diameter in millimetres", [](WorkedExample &e) { e.d = 2000; }, FindingGrade::Warning,
         "D = 2000 m is outside 0.05 to 20 m"},
        {"diameter too narrow", [](WorkedExample &e) { e.d = 0.01f; }, FindingGrade::Warning,
         "D = 0.01 m is outside 0.05 to 20 m"},
        {"velocity and temperature swapped", [](WorkedExample &e) { e.w0 = 100, e.dT = 10; }, FindingGrade::Warning,
         "W0 = 100 m/s with dT = 10 K: the exit velocity and the temperature difference look swapped"},
        {"exit velocity of a jet", [](WorkedExample &e) { e.w0 = 120; }, FindingGrade::Warning,
         "W0 = 120 m/s is outside 0.1 to 50 m/s"},
        {"exit velocity of a leak", [](WorkedExample &e) { e.w0 = 0.05f; }, FindingGrade::Warning,
         "W0 = 0.05 m/s is outside 0.1 to 50 m/s"},
        {"temperature in another unit", [](WorkedExample &e) { e.dT = 1500; }, FindingGrade::Warning,
         "dT = 1500 K is above 1000 K"},
        {"mass flow in mg/s", [](WorkedExample &e) { e.m = 20000; }, FindingGrade::Warning,
         "M = 20000 g/s is above 10 000 g/s"},
        {"A not standard", [](WorkedExample &e) { e.a = 210; }, FindingGrade::Warning,
         "A = 210 s^1/3·m³·K^1/3/g is not one of the method's stratification coefficients: 140, 160, 180, 200 or "
         "250."},
        {"F not standard", [](WorkedExample &e) { e.f = 1.5f; }, FindingGrade::Warning,
         "F = 1.5 is not one of the method's settling coefficients: 1, 2, 2.5 or 3"},
        {"calm", [](WorkedExample &e) { e.u = 0.3f; }, FindingGrade::Note, "U = 0.3 m/s is below 0.5 m/s"},
        {"storm", [](WorkedExample &e) { e.u = 25; }, FindingGrade::Note, "U = 25 m/s is above 20 m/s"},
        {"Xf not 1", [](WorkedExample &e) { e.xf = 90; }, FindingGrade::Note, "Xf = 90% is not 1"},
        {"MAC above Cm", [](WorkedExample &e) { e.mac = 0.5f; }, FindingGrade::Note,
         "MAC = 0.5 mg/m³ is larger than Cm = 0.1016 mg/m³"},
        {"cold exit", [](WorkedExample &e) { e.dT = 0.5f; }, FindingGrade::Note, "f = 160 is 100 or more"},
    };
    for (const auto &c : cases) {
        WorkedExample example = FirstExample;
        c.change(example);
        const CalculationData data = [&] {
            CalculationData d;
            d.source = SourceOf(example);
            // Negative inputs may end the chain with a fault; their checks need no results.
            try {
                d = Calculated(example);
            } catch (const std::exception &) {
            }
            return d;
        }();
        const std::vector<Finding> findings = CheckCalculation(data.source, data.results, '.');
        // The finding comes first (warnings before notes), and it is the only one of its
        // grade: a far-off value may also make the results worth a note.
        ASSERT_FALSE(findings.empty()) << c.what;
        EXPECT_EQ(findings[0].grade, c.grade) << c.what;
        EXPECT_EQ(findings[0].text.rfind(c.start, 0), 0u) << c.what << "\n" << findings[0].text;
        EXPECT_EQ(
            std::count_if(findings.begin(), findings.end(), [&c](const Finding &f) { return f.grade == c.grade; }), 1)
            << c.what << "\n"
            << describe(findings);
    }
}

TEST(Plausibility, WarningsComeFirstAndNumbersUseTheLocalesSeparator)
{
    WorkedExample example = FirstExample;
    example.u = 0.4f;  // a note
    example.h = 1.5f;  // a warning
    example.f = 2.25f; // a warning
    const std::vector<Finding> findings = CheckInputs(SourceOf(example), ',');
    ASSERT_EQ(findings.size(), 3u) << describe(findings);
    EXPECT_EQ(findings[0].text.rfind("H = 1,5 m", 0), 0u);
    EXPECT_EQ(findings[1].text.rfind("F = 2,25 is not one", 0), 0u);
    EXPECT_NE(findings[1].text.find("1; 2; 2,5 or 3"), std::string::npos) << findings[1].text;
    EXPECT_EQ(findings[2].grade, FindingGrade::Note);
    EXPECT_TRUE(HasWarning(findings));
    EXPECT_FALSE(HasWarning({findings[2]}));
}

TEST(Plausibility, AStackOfASiteIsCheckedWithoutItsWindVelocity)
{
    // The third example's calm wind is the only finding of the single stack; a site's
    // stack has no wind of its own, its wind set supplies the speeds.
    const CalculationData third = Calculated(ThirdExample);
    EXPECT_TRUE(CheckStack(third.source, &third.results, '.').empty())
        << describe(CheckStack(third.source, &third.results, '.'));
    for (const float wind : {-3.0f, 0.0f, 25.0f}) {
        WorkedExample example = FirstExample;
        example.u = wind;
        example.a = 170;
        const CalculationData data = Calculated(example);
        const std::vector<Finding> findings = CheckStack(data.source, &data.results, '.');
        ASSERT_EQ(findings.size(), 1u) << describe(findings);
        EXPECT_EQ(findings[0].text.rfind("A = 170", 0), 0u) << findings[0].text;
    }
    // The notes that need the results come with them, and only then; one stack's Cm below
    // MAC is no finding of a site, whose sum may reach MAC.
    WorkedExample cold = FirstExample;
    cold.dT = 0.5f;
    cold.mac = 1000;
    const CalculationData data = Calculated(cold);
    const std::vector<Finding> withResults = CheckStack(data.source, &data.results, '.');
    ASSERT_EQ(withResults.size(), 1u) << describe(withResults);
    EXPECT_EQ(withResults[0].text.rfind("f = ", 0), 0u) << withResults[0].text;
    EXPECT_TRUE(CheckStack(data.source, nullptr, '.').empty());
}

} // namespace
} // namespace talvex::testing
