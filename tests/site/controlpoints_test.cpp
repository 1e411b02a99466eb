// Control points and the protection zone's rhumbs against the field's definition and
// against what an engineer works out by hand from one stack's profile.

#include "site/checksummary.h"
#include "site/controlpoints.h"
#include "site/protectionzone.h"

#include "tests/support/benchmarksite.h"
#include "tests/support/workedexamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talvex::site {
namespace {

// Points placed exactly on grid nodes are checked three ways. Each value must equal the naive
// loop's value bit for bit, which holds only if the point evaluator sums in the same order as that
// loop. The tiled field only has to agree to a relative 1e-6. The worst direction and speed
// indices must turn into the same degrees and m/s.
TEST(ControlPoints, APointOnAGridNodeIsTheFieldThereBitForBit)
{
    // The background of 0.01 and the group "all" give this site two layers: SO2 itself and a group
    // built from it. The inner loop therefore also covers a group layer.
    Site site = testing::BenchmarkSite();
    site.background["SO2"] = 0.01;
    site.groups.push_back({"all", {"SO2"}});
    const std::vector<Layer> layers = LayersOf(site);
    WindSet wind = testing::BenchmarkWind();
    // A 10-degree direction step keeps the naive loop affordable while still giving each node
    // several candidate worst directions.
    wind.directions = DirectionsEvery(10);
    // A corner of the benchmark grid at a coarser step, small enough for the plain loop.
    const Grid full = testing::BenchmarkGrid();
    // The braces give xMin, yMin, the step of 40 m, then the two node counts. The loops below read
    // these back through grid.columns and grid.rows, so the indexing does not depend on which
    // count is which.
    const Grid grid{full.xMin + 1000, full.yMin + 1000, 40, 12, 9};
    const std::vector<LayerField> naive = NaiveSiteField(site, layers, wind, grid);
    const std::vector<LayerField> tiled = ComputeSiteField(site, layers, wind, grid);

    // Only every second row and every third column becomes a point. That is enough to cover nodes
    // away from the corner without evaluating all of them.
    std::vector<ControlPoint> points;
    for (int j = 0; j < grid.rows; j += 2) {
        for (int i = 0; i < grid.columns; i += 3)
            points.push_back({"node", PointKind::Residential, grid.x(i), grid.y(j)});
    }
    const ControlPointResult result = EvaluateControlPoints(site, layers, wind, points);
    ASSERT_EQ(result.values.size(), points.size());
    // p walks the points in the order they were pushed, row by row, so result.values[p] belongs to
    // node (i, j) of the same nested loop.
    std::size_t p = 0;
    for (int j = 0; j < grid.rows; j += 2) {
        for (int i = 0; i < grid.columns; i += 3, ++p) {
            // Fields are stored row-major, so node (i, j) sits at j * columns + i.
            const std::size_t cell = static_cast<std::size_t>(j * grid.columns + i);
            for (std::size_t l = 0; l < layers.size(); ++l) {
                const PointValue &value = result.values[p][l];
                EXPECT_EQ(value.value, naive[l].value[cell]) << "point " << p << ", layer " << l;
                // worstDirection holds an index into wind.directions, not degrees; the point
                // result reports the degrees the index stands for.
                EXPECT_EQ(value.windFrom, wind.directions[static_cast<std::size_t>(naive[l].worstDirection[cell])]);
                // Speeds are chosen per layer, so worstSpeed indexes the list SpeedsOf gives for
                // that layer, not a list shared by every layer.
                EXPECT_EQ(value.windSpeed,
                          SpeedsOf(layers[l], wind)[static_cast<std::size_t>(naive[l].worstSpeed[cell])]);
                EXPECT_NEAR(value.value, tiled[l].value[cell], 1e-6 * tiled[l].value[cell]);
                EXPECT_EQ(value.background, layers[l].background);
                // Every source, the largest first, and with the background they make the value.
                ASSERT_EQ(value.contributions.size(), layers[l].sources.size());
                // The sum starts at the background, so it can be compared with the point value,
                // which already includes it. The same loop checks that each contribution is no
                // larger than the one before it, so the largest comes first.
                double sum = value.background;
                for (std::size_t c = 0; c < value.contributions.size(); ++c) {
                    sum += value.contributions[c].value;
                    if (c > 0) {
                        EXPECT_GE(value.contributions[c - 1].value, value.contributions[c].value);
                    }
                }
                // The tolerance is 1e-12 relative: the contributions must rebuild the value up to
                // rounding, not merely approximately.
                EXPECT_NEAR(sum, value.value, 1e-12 * value.value);
            }
        }
    }
}

// The kind names are matched without regard to case ("Boundary", "RECREATION"). Recreation and
// medical points are judged at 0.8 of MAC and the other kinds at the full MAC.
TEST(ControlPoints, EachKindHasItsCriterion)
{
    const struct
    {
        const char *name;
        PointKind kind;
        double shareOfMac;
    } kinds[] = {
        {"residential", PointKind::Residential, 1.0},
        {"Boundary", PointKind::Boundary, 1.0},
        {"RECREATION", PointKind::Recreation, 0.8},
        {"medical", PointKind::Medical, 0.8},
        {"other", PointKind::Other, 1.0},
    };
    // With MAC 0.5 a medical point's criterion is 0.8 * 0.5 = 0.4 mg/m³. A group layer's values
    // are shares of MAC, so its criterion is the bare share, 0.8.
    Layer substance;
    substance.mac = 0.5;
    Layer group;
    group.group = true;
    for (const auto &row : kinds) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(PointKindNamed(row.name), row.kind);
        EXPECT_EQ(pointKindInfo(row.kind).criterionShareOfMac, row.shareOfMac);
        // This is an exact comparison, so CriterionOf must compute share times MAC in this order
        // for the floating-point result to match.
        EXPECT_EQ(CriterionOf(substance, row.kind), row.shareOfMac * 0.5);
        EXPECT_EQ(CriterionOf(group, row.kind), row.shareOfMac);
    }
    EXPECT_EQ(DefaultPointKind, PointKind::Residential);
    // An unknown kind gives no value instead of falling back to the default. The list string
    // checked next is the phrase the points reader puts in its error messages.
    EXPECT_FALSE(PointKindNamed("school"));
    EXPECT_EQ(pointKindList(), "residential, boundary, recreation, medical or other");
}

// A probe point first measures the stack's own contribution at 6000 m straight downwind. The
// background is then set so that the total is exactly 0.9 MAC at two points of different kinds.
TEST(ControlPoints, APointIsJudgedByTheCriterionOfItsKind)
{
    // One stack; with the background, a point at 0.9 MAC passes a house and fails a hospital.
    Site site;
    Source stack;
    stack.name = "Stack";
    stack.substance = "SO2";
    stack.stack = testing::SourceOf(testing::FirstExample);
    site.sources.push_back(stack);
    const float u = testing::FirstExample.u;
    // A single direction of 270 degrees (wind from the west) blows along +x, so the point at
    // (6000, 0) lies on the plume axis. A single speed makes that one wind the worst case.
    const WindSet wind{{270}, {u}};
    const ControlPoint probe{"probe", PointKind::Residential, 6000, 0};
    const double value = EvaluateControlPoints(site, LayersOf(site), wind, {probe}).values[0][0].value;
    const double mac = static_cast<double>(stack.stack.MAC);
    // The contribution must stay below half of MAC so that the background, 0.9 MAC minus it, is at
    // least 0.4 MAC and never negative.
    ASSERT_LT(value, 0.5 * mac);
    site.background["SO2"] = 0.9 * mac - value;
    const std::vector<Layer> layers = LayersOf(site);
    const ControlPointResult result = EvaluateControlPoints(
        site, layers, wind, {{"house", PointKind::Residential, 6000, 0}, {"hospital", PointKind::Medical, 6000, 0}});
    EXPECT_TRUE(result.values[0][0].passes);
    EXPECT_FALSE(result.values[1][0].passes);
    EXPECT_NEAR(result.values[0][0].shareOfCriterion, 0.9, 1e-9);
    // The hospital's criterion is 0.8 MAC, so its share is 0.9 / 0.8 = 1.125 and it fails. The
    // house's share is 0.9 and it passes.
    EXPECT_NEAR(result.values[1][0].shareOfCriterion, 0.9 / 0.8, 1e-9);
    // Both points have the same value, so only the share of the criterion separates them. Point 1,
    // the hospital, is the only failure and also the worst point of layer 0.
    EXPECT_EQ(result.failingPoints(0), std::vector<std::size_t>{1});
    EXPECT_EQ(result.worstPoint(0), 1u);
}

// PrintableName always wraps the name in double quotes. Control characters and DEL become \x
// followed by two lowercase hex digits, and a quote or backslash gets a backslash in front.
// Non-ASCII letters pass through unchanged. A line break in a name therefore cannot start a new
// line that looks like the tool's own output.
TEST(ControlPoints, NamesFromFilesCannotForgeLinesOfTheOutput)
{
    const struct
    {
        const char *name;
        const char *printed;
    } cases[] = {
        {"School", "\"School\""},
        {"Line\nSO2 at the control points: 0 of 9 fail", "\"Line\\x0aSO2 at the control points: 0 of 9 fail\""},
        {"Tab\there\r", "\"Tab\\x09here\\x0d\""},
        {"Quote \" and \\", "\"Quote \\\" and \\\\\""},
        {"Škola \x7f", "\"Škola \\x7f\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PrintableName(c.name), c.printed) << c.name;
}

// A circle of `corners` corners around (0, 0).
Polygon Circle(double radius, int corners)
{
    // The polygon has one ring and no repeated closing corner.
    Polygon circle;
    Ring &ring = circle.rings.emplace_back();
    for (int k = 0; k < corners; ++k) {
        // Angle a is measured from north and turns clockwise: x = r sin a and y = r cos a. Corner
        // 0 therefore lies at (0, radius), due north of the centre.
        const double a = 2 * std::numbers::pi * k / corners;
        ring.emplace_back(radius * std::sin(a), radius * std::cos(a));
    }
    return circle;
}

// The test compares each rhumb's L0, P and L with a distance found by hand on the single-stack
// profile. It then cuts the grid short to check the flag for a ray that leaves the grid. Finally
// it moves the grid off the plant to check that an exception is thrown.
TEST(ProtectionZone, OneStackInACircularPlantGivesTheProfilesReachAlongEveryRhumb)
{
    // One stack at the centre of a round plant of 100 m radius, one wind speed, every degree.
    Site site;
    Source stack;
    stack.name = "Stack";
    stack.substance = "SO2";
    stack.stack = testing::SourceOf(testing::FirstExample);
    // The inner block makes its chain and working values temporary. Only the MAC it sets is kept
    // on the stack before the stack joins the site.
    const float u = testing::FirstExample.u;
    {
        // MAC where the axial value stands 1200 m downwind: the zone reaches past the fence.
        const SourceAtSpeed chain = ChainAt(stack, u);
        WorkingValues working;
        // Setting MAC to the axial concentration at 1200 m puts the edge of the zone at or above
        // MAC at that distance, if the profile only falls beyond its peak.
        stack.stack.MAC = ConcentrationAt(1200.0f, chain.stack, chain.results, working);
    }
    site.sources.push_back(stack);
    const std::vector<Layer> layers = LayersOf(site);
    // One speed and every whole degree, so each rhumb direction, a multiple of 45 degrees, is
    // among the computed wind directions.
    const WindSet wind{DirectionsEvery(1), {u}};
    // The grid runs from -3000 to 3000 m with 121 nodes at 50 m, since -3000 + 120 * 50 = 3000.
    const Grid grid{-3000, -3000, 50, 121, 121};
    const std::vector<LayerField> fields = ComputeSiteField(site, layers, wind, grid);
    // With 720 corners there is one every 0.5 degrees, and each multiple of 45 degrees lands on a
    // corner. That is why the edge distance below can be held to 1e-9 of the 100 m radius.
    const Polygon plant = Circle(100, 720);

    // By hand: the farthest distance downwind where the stack's axial value still reaches
    // MAC, halved down on the single-stack profile, minus the radius.
    const SourceAtSpeed chain = ChainAt(stack, u);
    // reaches(x) tells whether the axial concentration at x metres downwind is still at or above
    // MAC.
    const auto reaches = [&](double x) {
        WorkingValues working;
        return static_cast<double>(ConcentrationAt(static_cast<float>(x), chain.stack, chain.results, working))
               >= static_cast<double>(stack.stack.MAC);
    };
    // The search starts at Xmn, which must reach MAC, and at 3000 m, which must not. Each pass
    // moves whichever bound the midpoint replaces, until the two bounds are within 0.1 mm.
    double inside = chain.results.Xmn;
    double outside = 3000;
    ASSERT_TRUE(reaches(inside));
    ASSERT_FALSE(reaches(outside));
    while (outside - inside > 1e-4)
        (reaches((inside + outside) / 2) ? inside : outside) = (inside + outside) / 2;
    // The zone is measured from the fence, not from the stack, so the plant's radius of 100 m
    // comes off the farthest reach.
    const double l0 = inside - 100;
    // l0 must exceed the class's required width of 100 m. Otherwise the calculated zone would not
    // reach past the required one and the comparison below would prove less.
    ASSERT_GT(l0, 100);

    ProtectionZoneSettings settings;
    // Class 4 fixes the required width at 100 m, as the final check of requiredWidth confirms.
    settings.zoneClass = 4;
    // Winds from N, NE, E, SE, S, SW, W, NW: the ray to the north takes the wind from the south.
    settings.windRose = {10, 5, 15, 10, 20, 10, 25, 5};
    // Each ray takes the frequency of the wind blowing towards it, which is the rose's value for
    // the opposite direction. The north ray takes the south wind's 20, the east ray the west
    // wind's 25, and so on round all eight.
    const double towards[] = {20, 10, 25, 5, 10, 5, 15, 10};
    const ReceptorEvaluator evaluator(site, layers, wind);
    const std::vector<RhumbResult> rhumbs =
        RhumbsOf(plant, settings, grid, SharesOfCriterion(layers, fields), layers, evaluator);
    ASSERT_EQ(rhumbs.size(), 8u);
    const char *names[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    for (std::size_t r = 0; r < rhumbs.size(); ++r) {
        SCOPED_TRACE(names[r]);
        EXPECT_EQ(rhumbs[r].name, names[r]);
        EXPECT_EQ(rhumbs[r].direction, 45.0 * static_cast<double>(r));
        // The fence lies 100 m from the centre along every ray, within 1e-9, because each ray runs
        // through a corner of the circle.
        EXPECT_NEAR(rhumbs[r].edge, 100, 1e-9);
        EXPECT_FALSE(rhumbs[r].beyondGrid);
        EXPECT_NEAR(rhumbs[r].L0, l0, 2e-3);
        // The end of each ray lies edge + L0 from the centre, that is, the hand-computed farthest
        // reach, within 2 mm.
        EXPECT_NEAR(std::hypot(rhumbs[r].end.first, rhumbs[r].end.second), 100 + l0, 2e-3);
        ASSERT_TRUE(rhumbs[r].P && rhumbs[r].L);
        EXPECT_EQ(*rhumbs[r].P, towards[r]);
        // L scales L0 by P over 12.5, the frequency of each rhumb when a rose of eight is uniform
        // (100 / 8). For the east ray, P = 25 gives L = 2 * L0.
        EXPECT_NEAR(*rhumbs[r].L, l0 * towards[r] / 12.5, 2e-3 * towards[r] / 12.5);
    }
    EXPECT_EQ(settings.requiredWidth(), 100);

    // On a grid that ends 600 m from the stack the zone runs off it: each ray says so, and
    // gives what the grid holds.
    const Grid small{-600, -600, 50, 25, 25};
    const std::vector<RhumbResult> cut =
        RhumbsOf(plant, settings, small, SharesOfCriterion(layers, ComputeSiteField(site, layers, wind, small)), layers,
                 evaluator);
    for (const RhumbResult &rhumb : cut) {
        SCOPED_TRACE(rhumb.name);
        EXPECT_TRUE(rhumb.beyondGrid);
        // From the centre the edge is 600 m away along the axes and 600 * sqrt(2) m away along the
        // diagonals, at the grid's corners.
        const double toEdge =
            (rhumb.direction == 0 || rhumb.direction == 90 || rhumb.direction == 180 || rhumb.direction == 270)
                ? 600
                : 600 * std::sqrt(2.0);
        // The ray may not pass the edge minus the 100 m fence. It must come within a quarter of
        // the 50 m step, 12.5 m, so the search along the ray is finer than the grid.
        EXPECT_LE(rhumb.L0, toEdge - 100 + 1e-9);
        EXPECT_GT(rhumb.L0, toEdge - 100 - 50.0 / 4);
    }
    // A plant outside the grid has no rays on it.
    const Grid elsewhere{5000, 5000, 50, 10, 10};
    EXPECT_THROW(RhumbsOf(plant, settings, elsewhere,
                          SharesOfCriterion(layers, ComputeSiteField(site, layers, wind, elsewhere)), layers,
                          evaluator),
                 SiteError);
}

// The test covers the centroid of a holed polygon, the distance from a point to the outline along
// a bearing, and the sampling of points along the outline.
TEST(ProtectionZone, GeometryOfTheOutline)
{
    Polygon square;
    square.rings.push_back({{0, 0}, {200, 0}, {200, 200}, {0, 200}});
    // A hole in the south-west quarter moves the centroid north-east.
    Polygon holed = square;
    // The hole is 60 by 60 m (3600 m²) with its centre at (50, 50). Subtracting it shifts the
    // centroid away from that corner.
    holed.rings.push_back({{20, 20}, {20, 80}, {80, 80}, {80, 20}});
    const PlanePoint centre = CentroidOf(square);
    EXPECT_DOUBLE_EQ(centre.first, 100);
    EXPECT_DOUBLE_EQ(centre.second, 100);
    const PlanePoint moved = CentroidOf(holed);
    // Area 40000 - 3600; moment 40000 * 100 - 3600 * 50.
    EXPECT_NEAR(moved.first, (4e6 - 3600 * 50) / 36400, 1e-9);
    // Whichever way the rings run.
    std::reverse(holed.rings[1].begin(), holed.rings[1].end());
    EXPECT_NEAR(CentroidOf(holed).first, moved.first, 1e-9);
    // The square and the hole are both symmetric about the diagonal, so the centroid's y equals
    // its x.
    EXPECT_NEAR(moved.second, moved.first, 1e-9);
    EXPECT_NEAR(EdgeDistance(square, centre, 0), 100, 1e-12);
    EXPECT_NEAR(EdgeDistance(square, centre, 45), 100 * std::sqrt(2.0), 1e-9);
    // A point outside the polygon has no edge ahead of it and gets 0.
    EXPECT_EQ(EdgeDistance(square, {500, 500}, 0), 0);

    // Walking the 800 m perimeter every 150 m from the first corner gives points at 0, 150, 300,
    // 450, 600 and 750 m. At 300 m the walk has gone 200 m east and 100 m north, giving (200,
    // 100). At 750 m it has come 150 m down the west side, giving (0, 50). A seventh point at 900
    // m would lie past the end, so there are six.
    const std::vector<PlanePoint> along = PointsAlong({square}, 150);
    const std::vector<PlanePoint> expected = {{0, 0}, {150, 0}, {200, 100}, {150, 200}, {0, 200}, {0, 50}};
    ASSERT_EQ(along.size(), expected.size());
    for (std::size_t k = 0; k < along.size(); ++k) {
        EXPECT_NEAR(along[k].first, expected[k].first, 1e-9) << k;
        EXPECT_NEAR(along[k].second, expected[k].second, 1e-9) << k;
    }
}

// Classes 1 to 5 give widths of 1000, 500, 300, 100 and 50 m. Classes outside that range give no
// width.
TEST(ProtectionZone, ClassesRhumbsAndRoses)
{
    const double widths[] = {1000, 500, 300, 100, 50};
    for (int zoneClass = 1; zoneClass <= 5; ++zoneClass)
        EXPECT_EQ(ZoneWidthOfClass(zoneClass), widths[zoneClass - 1]);
    EXPECT_FALSE(ZoneWidthOfClass(0));
    EXPECT_FALSE(ZoneWidthOfClass(6));
    ProtectionZoneSettings given;
    given.zoneClass = 1;
    // An explicit width replaces the class's width, even for class 1 with its 1000 m.
    given.width = 120;
    EXPECT_EQ(given.requiredWidth(), 120);

    EXPECT_EQ(RhumbNames(16)[1], "NNE");
    EXPECT_EQ(RhumbNames(16)[15], "NNW");
    EXPECT_EQ(RhumbNames(8)[7], "NW");
    // A rose adding up to 99.9 % is accepted, so the sum is checked with a tolerance. A rose with
    // the wrong number of values, or a sum of 80 %, gets a sentence naming the problem.
    EXPECT_FALSE(WindRoseProblem({12.5, 12.5, 12.5, 12.5, 12.5, 12.5, 12.5, 12.4}, 8));
    EXPECT_EQ(WindRoseProblem({50, 50}, 8), "the wind rose gives 2 frequencies for 8 rhumbs");
    EXPECT_EQ(WindRoseProblem({10, 10, 10, 10, 10, 10, 10, 10}, 8),
              "the frequencies of the wind rose add up to 80 %, not 100 %");
}

} // namespace
} // namespace talvex::site
