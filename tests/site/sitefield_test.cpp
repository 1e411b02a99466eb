/*
 * Tests the site field computation by comparing the tiled ComputeSiteField against NaiveSiteField,
 * a reference loop, to within a relative 1e-6. Further tests check properties that have to hold
 * exactly: the single-stack profile along the wind axis, zero upwind with the background added,
 * exact doubling for twin sources, the same field for a site and wind turned by a quarter, group
 * shares of MAC, and identical bits for any thread count or order of pieces. Stack parameters come
 * from the worked examples of the test support code. The remaining tests cover progress and
 * cancelling, refused inputs, default and method speeds, downwind vectors, and the automatic grid.
 */
#include "site/sitefield.h"

#include "map/mapclasses.h"
#include "tests/support/benchmarksite.h"
#include "tests/support/workedexamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>

namespace talvex::site {
namespace {

using testing::FirstExample;
using testing::SecondExample;
using testing::SourceOf;

// The source takes the stack of a worked example unchanged, so its field along the axis can be
// compared with that example's own calculation.
Source SourceAt(const testing::WorkedExample &example, double x, double y, const std::string &name,
                const std::string &substance = "SO2")
{
    Source source;
    source.name = name;
    source.substance = substance;
    source.x = x;
    source.y = y;
    source.stack = SourceOf(example);
    return source;
}

// The library's field agrees with the naive loop within the stated accuracy.
void ExpectWithinAccuracy(const std::vector<LayerField> &fast, const std::vector<LayerField> &naive)
{
    // Fields are laid out per layer and then per receptor. ASSERT stops at the first mismatch, so
    // a systematic error does not print thousands of lines.
    ASSERT_EQ(fast.size(), naive.size());
    for (std::size_t layer = 0; layer < fast.size(); ++layer) {
        ASSERT_EQ(fast[layer].value.size(), naive[layer].value.size());
        for (std::size_t cell = 0; cell < fast[layer].value.size(); ++cell) {
            const double expected = naive[layer].value[cell];
            // The tolerance is relative with an absolute floor. For an expected value of 0.2 it
            // allows 2e-7, and for an expected 0 it allows 1e-12.
            const double tolerance = std::max(1e-6 * std::fabs(expected), 1e-12);
            ASSERT_NEAR(fast[layer].value[cell], expected, tolerance) << "layer " << layer << ", receptor " << cell;
        }
    }
}

TEST(SiteField, OneSourceWithAWindFromTheWestIsTheProfileOnTheAxisAndTheMapsClassesBesideIt)
{
    Site site;
    site.sources.push_back(SourceAt(FirstExample, 0, 0, "Main"));
    const float u = FirstExample.u;
    // A wind from 270 degrees blows toward +x (DownwindOf(270) is {1, 0}), so the plume axis is
    // row 60, where y = 0.
    const WindSet wind{{270}, {u}};
    const Grid grid{-3, -60, 1, 1500, 121}; // x from -3 to 1496 m, y from -60 to 60 m
    const auto layers = LayersOf(site);
    const auto naive = NaiveSiteField(site, layers, wind, grid);
    const auto fast = ComputeSiteField(site, layers, wind, grid);
    ExpectWithinAccuracy(fast, naive);

    const CalculationData data = testing::Calculated(FirstExample);
    ASSERT_GT(data.profile.size(), 1000u);
    const map::MapField mapField(data.profile, u, FirstExample.mac, 1);
    const double macPer100 = map::MacPer100(FirstExample.mac);
    for (int i = 0; i < grid.columns; ++i) {
        const int distance = static_cast<int>(grid.x(i));
        // Distances below 1 m or beyond the end of the profile have no profile element to compare
        // with.
        if (distance < 1 || distance >= static_cast<int>(data.profile.size()))
            continue;
        // On the axis (row 60, y = 0): the profile element, bit for bit.
        EXPECT_EQ(static_cast<float>(naive[0].value[60 * grid.columns + i]), data.profile[distance])
            << distance << " m";
        // The offsets run 1, 8, 15 and so on up to 57 m, on both sides of the axis.
        for (int offset = 1; offset <= 60; offset += 7) {
            for (int row : {60 + offset, 60 - offset}) {
                const float c = static_cast<float>(naive[0].value[static_cast<std::size_t>(row) * grid.columns + i]);
                ASSERT_EQ(map::ColourClass(c, macPer100), mapField.classAt(distance, offset))
                    << distance << " m downwind, " << offset << " m across";
            }
        }
    }
}

TEST(SiteField, UpwindReceptorsAreZeroAndTheBackgroundIsAdded)
{
    Site site;
    site.sources.push_back(SourceAt(SecondExample, 100, 40, "Flue"));
    const WindSet wind{{270}, {SecondExample.u}};
    // x runs from 0 to 400 and y from 0 to 80 in steps of 10, so the source at (100, 40) lies on
    // receptor column 10, row 4.
    const Grid grid{0, 0, 10, 41, 9};
    for (double background : {0.0, 0.02}) {
        site.background = {{"SO2", background}};
        const auto layers = LayersOf(site);
        for (const auto &field :
             {NaiveSiteField(site, layers, wind, grid), ComputeSiteField(site, layers, wind, grid)}) {
            for (int j = 0; j < grid.rows; ++j) {
                for (int i = 0; i < grid.columns; ++i) {
                    const double v = field[0].value[static_cast<std::size_t>(j * grid.columns + i)];
                    // With the wind toward +x, every receptor with x ≤ 100 is at or behind the
                    // source. It must hold exactly the background, so the background is added to a
                    // zero, not computed.
                    if (grid.x(i) <= 100) {
                        EXPECT_EQ(v, background) << grid.x(i) << ", " << grid.y(j);
                    } else if (grid.y(j) == 40) {
                        EXPECT_GT(v, background);
                    }
                }
            }
        }
    }
}

TEST(SiteField, TwoIdenticalSourcesAtOnePlaceGiveExactlyTwiceOne)
{
    Site one;
    one.sources.push_back(SourceAt(FirstExample, 250, -120, "A"));
    // Both sites share source A, and the second adds B at the same spot with the same stack.
    Site two = one;
    two.sources.push_back(SourceAt(FirstExample, 250, -120, "B"));
    const WindSet wind{DirectionsEvery(5), {2.0f, FirstExample.u}};
    const Grid grid{-1000, -1000, 50, 41, 41};
    const auto single = ComputeSiteField(one, LayersOf(one), wind, grid);
    const auto doubled = ComputeSiteField(two, LayersOf(two), wind, grid);
    const auto singleNaive = NaiveSiteField(one, LayersOf(one), wind, grid);
    const auto doubledNaive = NaiveSiteField(two, LayersOf(two), wind, grid);
    for (std::size_t cell = 0; cell < grid.receptors(); ++cell) {
        // a + a equals 2a exactly in binary floating point, so exact equality is expected rather
        // than a tolerance.
        ASSERT_EQ(doubled[0].value[cell], 2 * single[0].value[cell]) << cell;
        ASSERT_EQ(doubledNaive[0].value[cell], 2 * singleNaive[0].value[cell]) << cell;
        // Doubling every candidate keeps their order, so the worst direction cannot change.
        ASSERT_EQ(doubledNaive[0].worstDirection[cell], singleNaive[0].worstDirection[cell]) << cell;
    }
    ExpectWithinAccuracy(single, singleNaive);
}

TEST(SiteField, ASiteAndItsWindTurnedByAQuarterGiveTheSameField)
{
    Site site;
    site.sources.push_back(SourceAt(FirstExample, 120, -80, "A"));
    site.sources.push_back(SourceAt(SecondExample, -200, 150, "B", "NO2"));
    site.sources.push_back(SourceAt(testing::ThirdExample, 30, 260, "C", "Dust"));
    Site turned = site;
    for (Source &source : turned.sources) {
        const double x = source.x;
        // Turning the site clockwise by a quarter maps (x, y) to (y, -x). The grid from -600 to
        // 600 is symmetric, so each receptor lands on another receptor.
        source.x = source.y;
        source.y = -x;
    }
    const WindSet wind{{0, 37.5, 90, 200, 270, 315}, {1.0f, 3.5f}};
    WindSet turnedWind = wind;
    for (double &d : turnedWind.directions)
        d = std::fmod(d + 90, 360);
    const Grid grid{-600, -600, 20, 61, 61};
    const int n = grid.columns;
    const auto layers = LayersOf(site);
    const auto field = NaiveSiteField(site, layers, wind, grid);
    const auto turnedField = NaiveSiteField(turned, LayersOf(turned), turnedWind, grid);
    for (std::size_t layer = 0; layer < layers.size(); ++layer) {
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                // (x, y) turned clockwise is (y, -x): column j, row n - 1 - i.
                const std::size_t cell = static_cast<std::size_t>(j * n + i);
                // A receptor at column i, row j has x = -600 + 20i and y = -600 + 20j. Turned, it
                // lies at x = -600 + 20j, which is column j, and y = 600 - 20i, which is row 60 -
                // i = n - 1 - i.
                const std::size_t turnedCell = static_cast<std::size_t>((n - 1 - i) * n + j);
                ASSERT_EQ(field[layer].value[cell], turnedField[layer].value[turnedCell]) << i << ", " << j;
                // A worst direction is compared only where the value is positive, because where
                // the value is zero it means nothing.
                if (field[layer].value[cell] > 0) {
                    ASSERT_EQ(turnedWind.directions[turnedField[layer].worstDirection[turnedCell]],
                              std::fmod(wind.directions[field[layer].worstDirection[cell]] + 90, 360));
                }
            }
        }
    }
    ExpectWithinAccuracy(ComputeSiteField(turned, LayersOf(turned), turnedWind, grid), turnedField);
}

TEST(SiteField, AGroupOfOneSubstanceIsItsShareOfMac)
{
    Site site;
    site.sources.push_back(SourceAt(FirstExample, 0, 0, "A"));
    site.sources.push_back(SourceAt(FirstExample, 300, 200, "B"));
    site.background = {{"SO2", 0.01}};
    site.groups.push_back({"Acid", {"SO2"}});
    const WindSet wind{DirectionsEvery(10), {FirstExample.u}};
    const Grid grid{-800, -800, 40, 41, 41};
    const auto layers = LayersOf(site);
    // Layers come in this order: the substance SO2 first, then the group "Acid".
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_TRUE(layers[1].group);
    for (const auto &field : {NaiveSiteField(site, layers, wind, grid), ComputeSiteField(site, layers, wind, grid)}) {
        for (std::size_t cell = 0; cell < grid.receptors(); ++cell) {
            // The background is part of the share too, so the group is the whole SO2 value divided
            // by its MAC.
            const double share = field[0].value[cell] / FirstExample.mac;
            ASSERT_NEAR(field[1].value[cell], share, 1e-12 * share) << cell;
        }
    }
}

// Mixed substances, a group, both far-field laws, every direction, several speeds: the
// tiles agree with the naive loop, and the thread count changes no bit.
TEST(SiteField, TilesAgreeWithTheNaiveLoopOnEverySiteAndThreadCount)
{
    struct Case
    {
        const char *name;
        Site site;
        WindSet wind;
        Grid grid;
        // When set, each layer's own speeds from MethodSpeeds replace the wind's list of speeds.
        bool methodSpeeds = false; // each layer at its own speeds
    };
    Site mixed;
    mixed.sources.push_back(SourceAt(FirstExample, 0, 0, "A"));
    mixed.sources.push_back(SourceAt(SecondExample, 400, -300, "B", "NO2"));
    mixed.sources.push_back(SourceAt(testing::ThirdExample, -250, 500, "C", "NO2"));
    mixed.sources.back().stack.MAC = SecondExample.mac;
    mixed.groups.push_back({"SO2+NO2", {"SO2", "NO2"}});
    mixed.background = {{"NO2", 0.004}};
    Site bench = testing::BenchmarkSite();
    std::vector<float> manySpeeds;
    // 200 speeds from 0.5 to 10.45 m/s, which with many directions gives more winds than one tile
    // holds at once.
    for (int k = 0; k < 200; ++k)
        manySpeeds.push_back(0.5f + 0.05f * static_cast<float>(k));
    const std::vector<Case> cases = {
        {"mixed", mixed, {DirectionsEvery(3), DefaultSpeeds(mixed.sources)}, {-1500, -1500, 50, 61, 61}},
        {"benchmark site, coarse grid", bench, testing::BenchmarkWind(), {-2000, -2000, 200, 21, 21}},
        {"one direction, grid off the sources", mixed, {{45}, {2.5f}}, {1000.5, -2000.25, 33, 17, 35}},
        {"each layer at its method speeds", mixed, {DirectionsEvery(4), {}}, {-1500, -1500, 50, 61, 61}, true},
        {"a town: sixty stacks spread over 6 km", testing::CitySite(60, 6000), testing::CityWind(10),
         testing::CityGrid(6000, 200), true},
        {"more winds than a tile holds at once", mixed, {DirectionsEvery(30), manySpeeds}, {-1500, -1500, 100, 31, 31}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto layers = LayersOf(c.site);
        for (Layer &layer : layers) {
            if (c.methodSpeeds)
                layer.speeds = MethodSpeeds(c.site, layer);
        }
        const auto naive = NaiveSiteField(c.site, layers, c.wind, c.grid);
        const auto one = ComputeSiteField(c.site, layers, c.wind, c.grid, 1);
        const auto two = ComputeSiteField(c.site, layers, c.wind, c.grid, 2);
        ExpectWithinAccuracy(two, naive);
        for (std::size_t layer = 0; layer < layers.size(); ++layer) {
            // Worst speeds are indices into the speeds this layer uses, so every one must be below
            // their count.
            const auto speeds = static_cast<int>(SpeedsOf(layers[layer], c.wind).size());
            EXPECT_LT(*std::max_element(two[layer].worstSpeed.begin(), two[layer].worstSpeed.end()), speeds);
            // One thread and two must give the same bits, not just values within the tolerance.
            EXPECT_EQ(one[layer].value, two[layer].value);
            EXPECT_EQ(one[layer].worstDirection, two[layer].worstDirection);
        }
    }
}

// What a program that spreads the pieces over processes relies on: each piece computed on
// its own, into a buffer of its own, in any order, puts together the field bit for bit.
TEST(SiteField, PiecesComputedApartInAnyOrderPutTogetherTheFieldBitForBit)
{
    const Site town = testing::CitySite(60, 6000);
    auto layers = LayersOf(town);
    for (Layer &layer : layers)
        layer.speeds = MethodSpeeds(town, layer);
    const WindSet wind = testing::CityWind(10);
    // Columns and rows that are no multiple of a tile, so the last tiles are narrower.
    const Grid grid{-3000, -3000, 170, 37, 29};
    const auto whole = ComputeSiteField(town, layers, wind, grid, 2);

    const SiteTiles tiles(town, layers, wind, grid);
    ASSERT_EQ(tiles.pieces(), layers.size() * tiles.tilesPerLayer());
    std::vector<LayerField> apart(layers.size());
    for (LayerField &field : apart) {
        // Every cell starts at -1, so any cell that no piece writes stands out.
        field.value.assign(grid.receptors(), -1);
        field.worstSpeed.assign(grid.receptors(), -1);
        field.worstDirection.assign(grid.receptors(), -1);
    }
    std::vector<int> covered(layers.size() * grid.receptors(), 0);
    // `piece-- > 0` tests first and then decrements, so the loop runs from the last piece down to
    // 0, the reverse of the natural order.
    for (std::size_t piece = tiles.pieces(); piece-- > 0;) {
        const SiteTiles::Place place = tiles.placeOf(piece);
        const auto cells = static_cast<std::size_t>(place.columns * place.rows);
        std::vector<double> value(cells);
        std::vector<int> speed(cells);
        std::vector<int> direction(cells);
        // The last member is the row stride of the piece's own buffer, which here is the piece's
        // width.
        tiles.compute(piece, {value.data(), speed.data(), direction.data(), static_cast<std::size_t>(place.columns)});
        for (int j = 0; j < place.rows; ++j) {
            for (int i = 0; i < place.columns; ++i) {
                const auto from = static_cast<std::size_t>(j * place.columns + i);
                const auto to = static_cast<std::size_t>((place.j0 + j) * grid.columns + place.i0 + i);
                apart[place.layer].value[to] = value[from];
                apart[place.layer].worstSpeed[to] = speed[from];
                apart[place.layer].worstDirection[to] = direction[from];
                ++covered[place.layer * grid.receptors() + to];
            }
        }
    }
    // Every receptor of every layer has to be written by exactly one piece.
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), static_cast<std::ptrdiff_t>(covered.size()));
    for (std::size_t layer = 0; layer < layers.size(); ++layer) {
        EXPECT_EQ(apart[layer].value, whole[layer].value);
        EXPECT_EQ(apart[layer].worstSpeed, whole[layer].worstSpeed);
        EXPECT_EQ(apart[layer].worstDirection, whole[layer].worstDirection);
    }
}

TEST(SiteField, TheWorstWindIsWhereTheLargestSumOccurs)
{
    Site site;
    site.sources.push_back(SourceAt(FirstExample, 0, 0, "A"));
    site.sources.push_back(SourceAt(SecondExample, 500, 100, "B"));
    site.sources.back().stack.MAC = FirstExample.mac;
    const WindSet wind{DirectionsEvery(2), {1.5f, 4.0f}};
    const Grid grid{-1200, -1200, 100, 25, 25};
    const auto layers = LayersOf(site);
    const auto field = ComputeSiteField(site, layers, wind, grid);
    for (std::size_t cell = 0; cell < grid.receptors(); cell += 7) {
        const int i = static_cast<int>(cell % grid.columns);
        const int j = static_cast<int>(cell / grid.columns);
        // ContributionsAt gives each source's share at one receptor under the reported worst wind.
        // Their sum must equal the field value there.
        const auto parts = ContributionsAt(site, layers[0], wind, grid.x(i), grid.y(j), field[0].worstSpeed[cell],
                                           field[0].worstDirection[cell]);
        const double sum = parts[0] + parts[1];
        EXPECT_NEAR(sum, field[0].value[cell], std::max(1e-6 * sum, 1e-12)) << cell;
    }
}

TEST(SiteField, ReportsProgressAndStopsWhenAsked)
{
    Site site;
    site.sources.push_back(SourceAt(FirstExample, 0, 0, "A"));
    const WindSet wind{DirectionsEvery(10), {FirstExample.u}};
    // 101 × 101 receptors make 7 × 7 = 49 tiles.
    const Grid grid{-500, -500, 10, 101, 101}; // 7 x 7 tiles
    const auto layers = LayersOf(site);
    std::size_t last = 0;
    std::size_t calls = 0;
    ComputeSiteField(site, layers, wind, grid, 2, [&](std::size_t done, std::size_t total) {
        // The single source's chains count as one step, then come the 49 tiles, 50 in all.
        EXPECT_EQ(total, 50u); // the source's chains, then 49 tiles
        EXPECT_GT(done, last);
        last = done;
        ++calls;
        return true;
    });
    EXPECT_EQ(last, 50u);
    EXPECT_EQ(calls, 50u);
    std::size_t seen = 0;
    EXPECT_THROW(ComputeSiteField(site, layers, wind, grid, 1,
                                  [&](std::size_t done, std::size_t) {
                                      seen = done;
                                      // Returning false once done reaches 3 asks the computation
                                      // to stop. It then throws SiteCancelled, and with one thread
                                      // no further progress is reported.
                                      return done < 3;
                                  }),
                 SiteCancelled);
    EXPECT_EQ(seen, 3u); // nothing more was computed once it was told to stop
}

TEST(SiteField, RefusesWhatCannotBeCalculated)
{
    Site conflict;
    conflict.sources.push_back(SourceAt(FirstExample, 0, 0, "Boiler 1"));
    conflict.sources.push_back(SourceAt(SecondExample, 10, 0, "Boiler 2"));
    Site unknownGroup;
    unknownGroup.sources.push_back(SourceAt(FirstExample, 0, 0, "A"));
    unknownGroup.groups.push_back({"G", {"SO2", "NO2"}});
    Site unknownBackground = unknownGroup;
    unknownBackground.groups.clear();
    unknownBackground.background = {{"CO", 1}};
    const std::vector<std::pair<Site, std::string>> cases = {
        {conflict, "the sources \"Boiler 1\" and \"Boiler 2\" give the substance \"SO2\" different MACs"},
        {unknownGroup, "the group \"G\" names the substance \"NO2\", which no source emits"},
        {unknownBackground, "the background names the substance \"CO\", which no source emits"},
    };
    // F = 5 makes Xmn 0: the single-stack profile stops at its first metre with a fault,
    // and so does the site, naming the source.
    Source settling = SourceAt(FirstExample, 0, 0, "Kiln");
    settling.stack.F = 5;
    try {
        // The fault is raised by ChainAt for the single source, and the message names the source
        // and the speed.
        ChainAt(settling, 2.5f);
        ADD_FAILURE() << "F = 5 was calculated";
    } catch (const SourceFault &fault) {
        EXPECT_STREQ(fault.what(), "the source \"Kiln\" at 2.5 m/s: Floating point division by zero");
    }
    for (const auto &[site, message] : cases) {
        try {
            // LayersOf checks the site before anything is computed, and the whole message is
            // compared.
            LayersOf(site);
            ADD_FAILURE() << message;
        } catch (const SiteError &error) {
            EXPECT_EQ(error.what(), message);
        }
    }
}

TEST(SiteField, DefaultSpeedsAreEachUmAndTheWeightedUm)
{
    Site site;
    site.sources.push_back(SourceAt(FirstExample, 0, 0, "A"));
    site.sources.push_back(SourceAt(SecondExample, 0, 0, "B"));
    site.sources.push_back(SourceAt(SecondExample, 50, 0, "C"));
    const SourceAtSpeed a = ChainAt(site.sources[0], 1);
    const SourceAtSpeed b = ChainAt(site.sources[1], 1);
    // B and C have the same stack and so the same Cm and Um. B's weight therefore counts twice,
    // while its Um appears once in the expected list.
    const double weighted = (double(a.results.Cm) * a.results.Um + 2.0 * b.results.Cm * b.results.Um)
                            / (double(a.results.Cm) + 2.0 * b.results.Cm);
    std::vector<float> expected = {a.results.Um, b.results.Um, static_cast<float>(weighted)};
    // The default speeds come sorted and hold each value once, which is why three sources give
    // three speeds here.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DefaultSpeeds(site.sources), expected);
}

// Umc = sum w Um / sum w with w = Cm for a substance and Cm / MAC in a group; the speeds
// are 0.5, 0.5 Umc, Umc, 1.5 Umc and U*, none below 0.5 and none above U*.
TEST(SiteField, MethodSpeedsAreHalfAMetreAndTheWeightedUmAroundIt)
{
    Site site;
    site.sources.push_back(SourceAt(FirstExample, 0, 0, "A"));
    site.sources.push_back(SourceAt(SecondExample, 200, 0, "B"));
    // Giving B the same MAC keeps one substance with one MAC, so LayersOf does not refuse the site
    // as a conflict.
    site.sources.back().stack.MAC = FirstExample.mac; // one substance: the weights are Cm
    Site mixed = site;
    mixed.sources.back().substance = "NO2";
    mixed.sources.back().stack.MAC = SecondExample.mac;
    mixed.groups.push_back({"SO2+NO2", {"SO2", "NO2"}});
    const SourceAtSpeed a = ChainAt(site.sources[0], 1);
    const SourceAtSpeed b = ChainAt(site.sources[1], 1);
    const double cmA = a.results.Cm;
    const double cmB = b.results.Cm;
    const double substanceUmc = (cmA * a.results.Um + cmB * b.results.Um) / (cmA + cmB);
    // In a group each weight is Cm divided by the source's MAC, so the two sources are weighted
    // differently than for a single substance.
    const double wA = cmA / FirstExample.mac;
    const double wB = cmB / SecondExample.mac;
    const double groupUmc = (wA * a.results.Um + wB * b.results.Um) / (wA + wB);
    // The check only means something if the two weighted Um values differ.
    ASSERT_NE(substanceUmc, groupUmc);
    for (const auto &[layerSite, layerIndex, umc] :
         {std::tuple{site, std::size_t{0}, substanceUmc}, std::tuple{mixed, std::size_t{2}, groupUmc}}) {
        const auto layers = LayersOf(layerSite);
        ASSERT_GT(umc, 1); // so 0.5 Umc lies above 0.5 m/s
        const auto f = [](double u) { return static_cast<float>(u); };
        // 1.2 Umc lies between Umc and 1.5 Umc, so only the top speed is lowered to U*.
        const float lowStar = f(1.2 * umc);
        const std::vector<std::pair<std::optional<float>, std::vector<float>>> cases = {
            {{}, {0.5f, f(0.5 * umc), f(umc), f(1.5 * umc)}},
            {lowStar, {0.5f, f(0.5 * umc), f(umc), lowStar}}, // 1.5 Umc lowered to U*
            {9.0f, {0.5f, f(0.5 * umc), f(umc), f(1.5 * umc), 9.0f}},
            {0.25f, {0.25f}}, // everything lowered to U*
        };
        for (const auto &[uStar, expected] : cases) {
            EXPECT_EQ(MethodSpeeds(layerSite, layers[layerIndex], uStar), expected)
                << layers[layerIndex].name << ", U* " << uStar.value_or(0);
        }
    }
    // A weighted Um below 1 m/s puts 0.5 Umc below 0.5 m/s: raised to 0.5, one speed less.
    Site slow;
    slow.sources.push_back(SourceAt(FirstExample, 0, 0, "A"));
    // A low exit speed and a small temperature difference bring Um between 0.5 and 1 m/s, which
    // the two ASSERTs below confirm.
    slow.sources.back().stack.W0 = 1;
    slow.sources.back().stack.dT = 30;
    const float um = ChainAt(slow.sources[0], 1).results.Um;
    ASSERT_LT(um, 1);
    ASSERT_GT(um, 0.5);
    // Here 0.5 Um falls below 0.5 and is raised to it, merging with the fixed 0.5, so three speeds
    // remain instead of four.
    EXPECT_EQ(MethodSpeeds(slow, LayersOf(slow)[0]), (std::vector<float>{0.5f, um, static_cast<float>(1.5 * um)}));
}

TEST(SiteField, DownwindVectorsAreExactAtTheQuarters)
{
    // The direction is where the wind comes from. 0 degrees is a north wind blowing toward -y, and
    // -90 degrees behaves as 270.
    const std::vector<std::pair<double, Downwind>> cases = {{0, {0, -1}},  {90, {-1, 0}},  {180, {0, 1}},
                                                            {270, {1, 0}}, {360, {0, -1}}, {-90, {1, 0}}};
    for (const auto &[degrees, expected] : cases) {
        const Downwind w = DownwindOf(degrees);
        EXPECT_EQ(w.east, expected.east) << degrees;
        EXPECT_EQ(w.north, expected.north) << degrees;
    }
    const Downwind w = DownwindOf(225);
    // 225 degrees is a wind from the south-west, so it blows north-east with both parts equal to
    // √0.5.
    EXPECT_NEAR(w.east, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(w.north, std::sqrt(0.5), 1e-15);
}

TEST(SiteField, TheAutomaticGridCoversTheSourcesAndTheirReach)
{
    Site site;
    site.sources.push_back(SourceAt(FirstExample, 0, 0, "A"));
    site.sources.push_back(SourceAt(SecondExample, 3000, 1000, "B"));
    const WindSet wind{DirectionsEvery(1), DefaultSpeeds(site.sources)};
    // A limit of 10,000 receptors makes the grid coarser, and the coverage must still hold at that
    // coarser spacing.
    for (std::size_t limit : {std::size_t{4'000'000}, std::size_t{10'000}}) {
        const Grid grid = AutomaticGrid(site, wind, limit);
        EXPECT_LE(grid.receptors(), limit);
        EXPECT_LT(grid.xMin, 0);
        EXPECT_GT(grid.xMax(), 3000);
        // Where the grid ends, every source's axial value at every speed is below 5 % of MAC.
        for (const Source &source : site.sources) {
            for (float u : wind.speeds) {
                const SourceAtSpeed at = ChainAt(source, u);
                // The reach is the shortest distance from the source to any edge of the grid.
                const double reach = std::min(
                    {source.x - grid.xMin, grid.xMax() - source.x, source.y - grid.yMin, grid.yMax() - source.y});
                WorkingValues working;
                // The concentration along the axis at that distance must be below 5 % of MAC for
                // every source and every speed.
                EXPECT_LT(ConcentrationAt(static_cast<float>(reach), at.stack, at.results, working),
                          0.05 * source.stack.MAC);
            }
        }
    }
}

} // namespace
} // namespace talvex::site
