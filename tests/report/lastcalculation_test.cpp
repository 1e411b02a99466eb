// What the window's report shows: the last completed calculation, naming a project only
// while the calculated texts are the project's.
#include "report/lastcalculation.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace talvex::report {
namespace {

using Texts = std::array<QString, InputFieldCount>;

// Every field is "1" except the first, so two sets of texts differ only in the first field.
Texts texts(const char *mac)
{
    Texts t;
    t.fill(QStringLiteral("1"));
    t[0] = QString::fromLatin1(mac);
    return t;
}

TEST(LastCalculation, EmptyUntilACalculationCompletes)
{
    LastCalculation last;
    EXPECT_FALSE(last.report().has_value());
    // A project name given before any calculation leaves no report.
    last.projectNamed(QStringLiteral("A"), texts("0.05"));
    EXPECT_FALSE(last.report().has_value());

    CalculationData data;
    data.results.Cm = 0.25f;
    // The report keeps its own copy of the texts, data, log lines and decimal separator. The log's
    // Qt strings come back as std::string.
    last.record(texts("0.05"), data, {QStringLiteral("Started calculation")}, QDateTime(), ',');
    ASSERT_TRUE(last.report().has_value());
    EXPECT_EQ(last.report()->data.results.Cm, 0.25f);
    EXPECT_EQ(last.report()->logLines, std::vector<std::string>{"Started calculation"});
    EXPECT_EQ(last.report()->decimalSeparator, ',');
    // A copy: later changes to the window's data do not reach it.
    data.results.Cm = 1;
    EXPECT_EQ(last.report()->data.results.Cm, 0.25f);
}

// The project name goes into the report only while the texts given with that name equal the texts
// last calculated. With A on 0.05 and a calculation of 0.05, loading C on 0.07 does not match, so
// A stays. A later calculation of 0.06 no longer matches A's 0.05, so the report names no project.
TEST(LastCalculation, NamesTheProjectOnlyWhileItsTextsAreTheOnesCalculated)
{
    using Step = std::function<void(LastCalculation &)>;
    const auto calculate = [](const char *mac) {
        return [mac](LastCalculation &last) { last.record(texts(mac), {}, {}, QDateTime(), '.'); };
    };
    const auto named = [](const char *name, const char *mac) {
        return [name, mac](LastCalculation &last) { last.projectNamed(QString::fromLatin1(name), texts(mac)); };
    };
    const struct
    {
        const char *story;
        std::vector<Step> steps;
        const char *project;
    } cases[] = {
        {"loaded, then calculated", {named("A", "0.05"), calculate("0.05")}, "A"},
        {"calculated, then saved", {calculate("0.05"), named("B", "0.05")}, "B"},
        {"loaded, edited, calculated", {named("A", "0.05"), calculate("0.06")}, ""},
        {"calculated, another project loaded", {named("A", "0.05"), calculate("0.05"), named("C", "0.07")}, "A"},
        {"saved under a new name", {named("A", "0.05"), calculate("0.05"), named("D", "0.05")}, "D"},
        {"recalculated after an edit", {named("A", "0.05"), calculate("0.05"), calculate("0.06")}, ""},
        {"never a project", {calculate("0.05")}, ""},
    };
    for (const auto &c : cases) {
        // Each story starts from an empty LastCalculation, so names from one story cannot leak
        // into the next.
        LastCalculation last;
        for (const Step &step : c.steps)
            step(last);
        ASSERT_TRUE(last.report().has_value()) << c.story;
        EXPECT_EQ(ProjectNameOf(*last.report()), QString::fromLatin1(c.project)) << c.story;
    }
}

} // namespace
} // namespace talvex::report
