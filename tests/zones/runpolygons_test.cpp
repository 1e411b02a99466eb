// Polygons from runs: valid, covering exactly the cells, one polygon for each group of
// cells that share edges, checked by GEOS.
#include "tests/zones/geostest.h"
#include "zones/runpolygons.h"

#include <gtest/gtest.h>
#include <ogr_api.h>

#include <random>
#include <set>
#include <string>

namespace talvex::zones {
namespace {

using testing::CellUnion;
using testing::ToOgr;

// A raster drawn as text: '#' is a cell, one text line a row, the top row highest. Each
// character column is a line of the polygonizer, fed as one-cell runs.
std::vector<GridPoint> CellsOf(const std::vector<std::string> &rows)
{
    std::vector<GridPoint> cells;
    const int height = static_cast<int>(rows.size());
    for (int r = 0; r < height; ++r) {
        // Text row r lies at v = height - 1 - r, so the bottom text line is v = 0. For example,
        // {"#.", "##"} gives (0,1), (0,0) and (1,0).
        for (int c = 0; c < static_cast<int>(rows[static_cast<std::size_t>(r)].size()); ++c) {
            if (rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#')
                cells.push_back({c, height - 1 - r});
        }
    }
    return cells;
}

// Feeds every line from u = 0 to the highest u in order, including lines that have no runs. Each
// cell becomes the run {v, v + 1}, whose end is exclusive.
std::vector<GridPolygon> Polygonize(const std::vector<GridPoint> &cells)
{
    // With no cells, lastLine stays -1 and no line is added.
    int lastLine = -1;
    for (const GridPoint &c : cells)
        lastLine = std::max(lastLine, c.u);
    RunPolygonizer polygonizer(0);
    for (int u = 0; u <= lastLine; ++u) {
        std::vector<CellRun> runs;
        for (const GridPoint &c : cells) {
            if (c.u == u)
                runs.push_back({c.v, c.v + 1});
        }
        polygonizer.addLine(runs);
    }
    // Checked before finish(), while the polygonizer still holds the count.
    EXPECT_EQ(polygonizer.cellCount(), static_cast<std::int64_t>(cells.size()));
    return polygonizer.finish();
}

// Cells sharing an edge form one group.
int EdgeGroups(const std::vector<GridPoint> &cells)
{
    // Flood fill over the four edge neighbours. Cells touching only at a corner land in different
    // groups: {"#.", ".#"} gives 2.
    std::set<std::pair<int, int>> left;
    for (const GridPoint &c : cells)
        left.insert({c.u, c.v});
    int groups = 0;
    while (!left.empty()) {
        ++groups;
        std::vector<std::pair<int, int>> stack{*left.begin()};
        left.erase(left.begin());
        while (!stack.empty()) {
            const auto [u, v] = stack.back();
            stack.pop_back();
            for (const auto &next :
                 {std::pair{u + 1, v}, std::pair{u - 1, v}, std::pair{u, v + 1}, std::pair{u, v - 1}}) {
                // erase returns 1 only for a cell not yet reached, so each cell is pushed at most
                // once.
                if (left.erase(next))
                    stack.push_back(next);
            }
        }
    }
    return groups;
}

// What every result must be: valid, exactly the cells, shells counter-clockwise and
// holes clockwise, one polygon per group.
void ExpectExactAndValid(const std::vector<GridPoint> &cells, const std::vector<GridPolygon> &polygons)
{
    ASSERT_EQ(polygons.size(), static_cast<std::size_t>(EdgeGroups(cells)));
    // No cells means no polygons, and there is no geometry to check.
    if (cells.empty())
        return;
    const auto geometry = ToOgr(polygons);
    EXPECT_TRUE(geometry->IsValid()) << geometry->exportToWkt();
    const auto cellArea = CellUnion(cells);
    // A symmetric difference with zero area means the polygons cover exactly the union of the
    // cells.
    const std::unique_ptr<OGRGeometry> difference(geometry->SymDifference(cellArea.get()));
    ASSERT_TRUE(difference);
    // An area equal to the cell count also catches parts that cover a cell twice.
    EXPECT_DOUBLE_EQ(OGR_G_Area(OGRGeometry::ToHandle(geometry.get())), static_cast<double>(cells.size()));
    EXPECT_NEAR(OGR_G_Area(OGRGeometry::ToHandle(difference.get())), 0.0, 1e-9);
    for (const GridPolygon &polygon : polygons) {
        // TwiceSignedArea is positive for counter-clockwise shells and negative for clockwise
        // holes.
        EXPECT_GT(TwiceSignedArea(polygon.shell), 0);
        for (const GridRing &hole : polygon.holes)
            EXPECT_LT(TwiceSignedArea(hole), 0);
    }
}

struct Shape
{
    const char *name;
    std::vector<std::string> rows;
    std::size_t polygons;
    std::size_t holes;
};

// Shapes touching at corners test which way the polygonizer splits. A hole meeting the shell at a
// corner stays a hole. Two halves meeting at two corners become two polygons. The 4×4
// chequerboard's 8 cells give 8 polygons.
TEST(RunPolygons, ShapesWithHolesCornersAndIslands)
{
    const Shape shapes[] = {
        {"nothing", {"...", "..."}, 0, 0},
        {"one cell", {"#"}, 1, 0},
        {"an L", {"#.", "##"}, 1, 0},
        {"cells meeting at a corner are two polygons", {"#.", ".#"}, 2, 0},
        {"a ring", {"###", "#.#", "###"}, 1, 1},
        {"a ring closed only at a corner: a hole touching the shell", {"###.", "#..#", "#..#", "####"}, 1, 1},
        {"two halves of a ring meeting at two corners", {"###.", "#..#", "#..#", ".###"}, 2, 0},
        {"two holes meeting at a corner", {"####", "#.##", "##.#", "####"}, 1, 2},
        {"an island in a hole", {"#####", "#...#", "#.#.#", "#...#", "#####"}, 2, 1},
        {"a chequerboard", {"#.#.", ".#.#", "#.#.", ".#.#"}, 8, 0},
        {"a staircase", {"#...", "##..", "###.", "####"}, 1, 0},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::vector<GridPoint> cells = CellsOf(shape.rows);
        const std::vector<GridPolygon> polygons = Polygonize(cells);
        ExpectExactAndValid(cells, polygons);
        EXPECT_EQ(polygons.size(), shape.polygons);
        std::size_t holes = 0;
        for (const GridPolygon &polygon : polygons)
            holes += polygon.holes.size();
        EXPECT_EQ(holes, shape.holes);
    }
}

// The first line is at u = -5, so ten lines span u -5..5, and the run gives v -3..7. The straight
// edges carry no points between the corners.
TEST(RunPolygons, RingsHoldOnlyCorners)
{
    // Ten lines of the same run make one rectangle of four corners.
    RunPolygonizer polygonizer(-5);
    const CellRun run{-3, 7};
    for (int line = 0; line < 10; ++line)
        polygonizer.addLine({&run, 1});
    const std::vector<GridPolygon> polygons = polygonizer.finish();
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].shell, (GridRing{{-5, -3}, {5, -3}, {5, 7}, {-5, 7}}));
}

TEST(RunPolygons, RunsMayComeUnsortedTouchingAndOverlapping)
{
    RunPolygonizer polygonizer(0);
    // {0,2}, {1,4}, {3,5} and {5,6} merge to v 0..6, which is six cells, each counted once. {8,8}
    // is empty and adds nothing.
    const std::vector<CellRun> runs{{3, 5}, {0, 2}, {1, 4}, {8, 8}, {5, 6}};
    polygonizer.addLine(runs);
    EXPECT_EQ(polygonizer.cellCount(), 6);
    const std::vector<GridPolygon> polygons = polygonizer.finish();
    ASSERT_EQ(polygons.size(), 1u);
    // The one line at u = 0 spans u 0..1.
    EXPECT_EQ(polygons[0].shell, (GridRing{{0, 0}, {1, 0}, {1, 6}, {0, 6}}));
    // finish() leaves it ready for another raster.
    polygonizer.addLine(runs);
    EXPECT_EQ(polygonizer.finish().size(), 1u);
}

TEST(RunPolygons, RandomRastersAgreeWithGeos)
{
    // A fixed seed makes every round reproducible. Widths and heights run from 2 to 15.
    std::mt19937 random(20261213);
    for (int round = 0; round < 300; ++round) {
        const int width = 2 + static_cast<int>(random() % 14);
        const int height = 2 + static_cast<int>(random() % 14);
        // Over the rounds the fill probability cycles through 0.3, 0.4, 0.5, 0.6 and 0.7.
        std::bernoulli_distribution filled(0.3 + 0.4 * (round % 5) / 4.0);
        std::vector<GridPoint> cells;
        for (int u = 0; u < width; ++u) {
            for (int v = 0; v < height; ++v) {
                if (filled(random))
                    cells.push_back({u, v - height / 2});
            }
        }
        SCOPED_TRACE(round);
        ExpectExactAndValid(cells, Polygonize(cells));
        // Stops at the first failing round, so the output shows one raster.
        if (::testing::Test::HasFailure())
            break;
    }
}

} // namespace
} // namespace talvex::zones
