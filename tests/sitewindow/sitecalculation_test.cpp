// The site window's calculation keeps the fields an edit did not change, and what it
// gives equals a calculation from scratch bit for bit.
#include "sitewindow/sitecalculation.h"

#include <gtest/gtest.h>

namespace talvex::sitewindow {
namespace {

// Builds a stack source from the name, substance, position, MAC, height and mass flow it is given.
// Every other stack field takes the same fixed value for every source, so two sources differ only
// in these arguments.
site::Source Stack(const char *name, const char *substance, double x, double y, float mac, float h, float m)
{
    site::Source source;
    source.name = name;
    source.substance = substance;
    source.x = x;
    source.y = y;
    // The braced list fills the stack's fields in their declared order. Here `mac` is the first
    // value, `h` the third and `m` the sixth.
    source.stack = {mac, 0, h, 1.5f, 80, m, 9, 1, 200, 1};
    return source;
}

// Two substances and a group of both on a small grid.
SiteInput SmallSite()
{
    SiteInput input;
    // Boiler and Dryer both emit SO2 and both give it a MAC of 0.5. The cancel test shows that two
    // different MACs for one substance stop the calculation, so they have to match.
    input.sources = {Stack("Boiler", "SO2", 0, 0, 0.5f, 40, 12), Stack("Kiln", "NO2", 300, 120, 0.2f, 30, 4),
                     Stack("Dryer", "SO2", -150, 260, 0.5f, 25, 3)};
    // The grid is 3000 m wide in each direction. At a step of 50 m that makes 60 steps per side.
    input.settings.extent = std::array<double, 4>{-1500, -1500, 1500, 1500};
    input.settings.step = 50;
    input.settings.directionStep = 10;
    input.settings.speedRule = site::SpeedRule::List;
    input.settings.speeds = std::vector<float>{2, 5};
    // The group "SO2+NO2" covers both substances. That gives three layers: SO2, NO2 and the group.
    input.settings.groups = {{"SO2+NO2", {"SO2", "NO2"}}};
    input.systemName = "local metres";
    return input;
}

// Compares two results layer by layer with exact equality, so a reused calculation must match a
// full one bit for bit. The sizes are asserted first because `prepared.layers` and `summaries` are
// indexed with the same `k` as `fields`.
void ExpectSameFields(const site::CalculatedSite &a, const site::CalculatedSite &b)
{
    ASSERT_EQ(a.fields.size(), b.fields.size());
    for (std::size_t k = 0; k < a.fields.size(); ++k) {
        EXPECT_EQ(a.prepared.layers[k].name, b.prepared.layers[k].name);
        EXPECT_EQ(a.fields[k].value, b.fields[k].value) << a.prepared.layers[k].name;
        EXPECT_EQ(a.fields[k].worstSpeed, b.fields[k].worstSpeed);
        EXPECT_EQ(a.fields[k].worstDirection, b.fields[k].worstDirection);
        EXPECT_EQ(a.summaries[k].largest, b.summaries[k].largest);
    }
}

TEST(SiteCalculation, RecalculatesOnlyWhatAnEditChangedAndEqualsAFullCalculation)
{
    const SiteInput original = SmallSite();
    // With no previous site (nullptr), every layer is computed from scratch. `layersComputed`
    // counts the layers that were actually calculated.
    const SiteCalculation first = CalculateSite(original, nullptr);
    ASSERT_EQ(first.layersComputed, 3u); // SO2, NO2, the group

    struct Case
    {
        const char *edit;
        std::function<void(SiteInput &)> change;
        std::size_t computed;
    };
    // Each case gives the number of layers an edit must recompute. Levels and names change no
    // field, so 0. The NO2 mass flow touches NO2 and the group, so 2. The SO2 background touches
    // SO2 and the group, so 2. Directions and the grid touch every layer, so 3. NH3 forms a new
    // layer that no group contains, so 1.
    const Case cases[] = {
        {"the isoline levels only",
         [](SiteInput &s) {
             s.settings.levels = {0.5, 1};
         },
         0},
        {"a source's name only", [](SiteInput &s) { s.sources[1].name = "Kiln 2"; }, 0},
        {"the NO2 stack's mass flow", [](SiteInput &s) { s.sources[1].stack.M = 6; }, 2},
        {"the SO2 background", [](SiteInput &s) { s.settings.background["SO2"] = 0.01; }, 2},
        {"the wind directions", [](SiteInput &s) { s.settings.directionStep = 15; }, 3},
        {"the grid", [](SiteInput &s) { s.settings.step = 60; }, 3},
        {"a new substance", [](SiteInput &s) { s.sources.push_back(Stack("Vent", "NH3", 50, 50, 0.3f, 20, 1)); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edit);
        // Each edit starts from a fresh copy of the original. Edits therefore never add up, and
        // `first` stays the right previous result for every case.
        SiteInput edited = original;
        c.change(edited);
        const SiteCalculation reused = CalculateSite(edited, first.site.get());
        const SiteCalculation full = CalculateSite(edited, nullptr);
        EXPECT_EQ(reused.layersComputed, c.computed);
        ExpectSameFields(*reused.site, *full.site);
        // The levels must follow the edit even when no field is calculated again.
        EXPECT_EQ(reused.site->levels, edited.settings.levels);
    }

    // With the method speeds each layer has its own and the wind set none: U* changes the
    // layers' speeds only, and every field is computed again.
    SiteInput method = original;
    // Both calculations use the method speeds. Only U* differs between them, yet the test expects
    // all three layers to be recomputed.
    method.settings.speedRule = site::SpeedRule::Method;
    const SiteCalculation before = CalculateSite(method, nullptr);
    SiteInput capped = method;
    capped.settings.uStar = 0.75f;
    const SiteCalculation after = CalculateSite(capped, before.site.get());
    EXPECT_EQ(after.layersComputed, 3u);
    ExpectSameFields(*after.site, *CalculateSite(capped, nullptr).site);
}

TEST(SiteCalculation, TheProgressRisesOnceToTheWholeThroughTheGridsChoiceAndTheTiles)
{
    // Runs once with the fixed extent and once with the extent reset, so the grid is chosen
    // automatically at a step of 40 m.
    for (const bool automaticGrid : {false, true}) {
        SCOPED_TRACE(automaticGrid);
        SiteInput input = SmallSite();
        if (automaticGrid) {
            input.settings.extent.reset();
            input.settings.step = 40;
        }
        std::vector<std::pair<std::size_t, std::size_t>> reports;
        // Returning true lets the calculation go on. The cancel test below shows that returning
        // false stops it.
        CalculateSite(input, nullptr, [&](std::size_t done, std::size_t total) {
            reports.emplace_back(done, total);
            return true;
        });
        ASSERT_FALSE(reports.empty());
        for (std::size_t k = 0; k < reports.size(); ++k) {
            // The total is always 1000, so progress is counted in thousandths, and `done` never
            // falls.
            EXPECT_EQ(reports[k].second, 1000u);
            if (k > 0) {
                EXPECT_GE(reports[k].first, reports[k - 1].first) << "report " << k;
            }
        }
        EXPECT_EQ(reports.back().first, 1000u);
        // Choosing the grid, a report per source, is the first tenth of the bar; the chains
        // and tiles are the rest.
        ASSERT_GE(reports.size(), input.sources.size());
        // With three sources, report index 2 is the last report of the grid choice, so it sits at
        // 100 (a tenth). With a fixed extent there is no grid choice, and that report must not be
        // at 100.
        EXPECT_EQ(reports[input.sources.size() - 1].first == 100, automaticGrid);
    }
}

TEST(SiteCalculation, TheWindowsSummaryTypesetsUnitsAndTheLocalesNumbers)
{
    const std::string plain = "SO2: speeds 0.5, 1.21, 2.42 m/s (method)\n"
                              "  largest value: 0.0123 mg/m^3 = 1.5 x MAC\n"
                              "  at x = -12.5, y = 300, wind from 22.5 deg at 2.42 m/s\n"
                              "  area at or above MAC: 1250 m^2\n";
    // Units are typeset: ^3 and ^2 become superscripts, " x " becomes a times sign and " deg"
    // becomes a degree sign.
    EXPECT_EQ(TypesetSummary(plain, '.'), "SO2: speeds 0.5, 1.21, 2.42 m/s (method)\n"
                                          "  largest value: 0.0123 mg/m\u00B3 = 1.5 \u00D7 MAC\n"
                                          "  at x = -12.5, y = 300, wind from 22.5\u00B0 at 2.42 m/s\n"
                                          "  area at or above MAC: 1250 m\u00B2\n");
    // With ',' as the decimal separator, every decimal point becomes a comma. Commas between the
    // listed speeds become ';' so the numbers stay apart, while the comma after "x = -12,5" is
    // kept.
    EXPECT_EQ(TypesetSummary(plain, ','), "SO2: speeds 0,5; 1,21; 2,42 m/s (method)\n"
                                          "  largest value: 0,0123 mg/m\u00B3 = 1,5 \u00D7 MAC\n"
                                          "  at x = -12,5, y = 300, wind from 22,5\u00B0 at 2,42 m/s\n"
                                          "  area at or above MAC: 1250 m\u00B2\n");
}

TEST(SiteCalculation, ACancelThrowsAndTheErrorsOfThePreparationComeThrough)
{
    // A progress callback that answers false throws `SiteCancelled`.
    EXPECT_THROW(CalculateSite(SmallSite(), nullptr, [](std::size_t, std::size_t) { return false; }),
                 site::SiteCancelled);
    SiteInput conflict = SmallSite();
    // The Dryer's MAC of 0.4 now conflicts with the Boiler's 0.5 for SO2.
    conflict.sources[2].stack.MAC = 0.4f; // two MACs for SO2
    EXPECT_THROW(CalculateSite(conflict, nullptr), site::SiteError);
}

// What the batch tool prints as note: and warning: lines the window's summary shows too:
// sources that share a name, a step past a stack's peak, a zone at the grid's edge.
TEST(SiteCalculation, TheSummaryShowsTheNotesAndWarningsOfTheSite)
{
    SiteInput input = SmallSite();
    // The Dryer now shares the name "Boiler", which should give the duplicate-name note.
    input.sources[2].name = "Boiler";
    const SiteCalculation fine = CalculateSite(input, nullptr);
    const std::string summary = SummaryText(*fine.site, 0);
    EXPECT_NE(summary.find("\nNote: 2 sources are named \"Boiler\"; each is calculated"), std::string::npos) << summary;
    // The fine grid from SmallSite raises no warning.
    EXPECT_EQ(summary.find("Warning: "), std::string::npos) << summary;

    // A MAC so low that the whole grid is above it.
    for (site::Source &source : input.sources) {
        // Only the SO2 sources get the tiny MAC, so the SO2 zone covers the whole grid.
        if (source.substance == "SO2")
            source.stack.MAC = 1e-6f;
    }
    // A 2000 m grid at a step of 500 m has four steps per side. That is coarse enough to set off
    // both warnings.
    input.settings.extent = std::array<double, 4>{-1000, -1000, 1000, 1000};
    input.settings.step = 500;
    const SiteCalculation coarse = CalculateSite(input, nullptr);
    const std::string warned = SummaryText(*coarse.site, 0);
    EXPECT_NE(warned.find("\nWarning: the step of 500 m exceeds half the distance of the largest value (Xm/2) of "),
              std::string::npos)
        << warned;
    EXPECT_NE(warned.find("\nWarning: the zone at or above MAC of SO2 reaches the grid's edge"), std::string::npos)
        << warned;
}

} // namespace
} // namespace talvex::sitewindow
