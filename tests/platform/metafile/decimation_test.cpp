/*
 * Tests decimatePolyline, which thins a polyline column by column, a column being the points that
 * share one x. Small hand-made cases fix which points of a same-column run survive, and in what
 * order. A large random line checks two things: every column keeps the same y span, and the result
 * stays within four points per column. columnSpans measures both the input and the output, so the
 * comparison does not depend on how the thinning is done.
 */
#include "platform/metafile/polylinedecimation.h"

#include <gtest/gtest.h>

#include <random>

using talvex::metafile::decimatePolyline;

namespace {

// One table row: `name` is streamed as the failure message, so a failing row can be told from the
// others.
struct Case
{
    const char *name;
    std::vector<QPoint> in;
    std::vector<QPoint> out;
};

TEST(Decimation, KeepsEntryExtremesAndExitOfEachColumn)
{
    // From the rows: repeated consecutive points are dropped. A run in one column keeps its first
    // point, its lowest and highest points in the order reached, and its last point. For example,
    // y 5,1,3,9,4 at x 5 becomes 5,1,9,4. A column left and entered again is handled as a new run.
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"single point", {{3, 4}}, {{3, 4}}},
        {"one per column stays", {{0, 0}, {1, 5}, {2, 1}}, {{0, 0}, {1, 5}, {2, 1}}},
        {"repeats dropped", {{0, 0}, {0, 0}, {1, 1}, {1, 1}}, {{0, 0}, {1, 1}}},
        {"run: entry, low, high, exit", {{5, 5}, {5, 1}, {5, 3}, {5, 9}, {5, 4}}, {{5, 5}, {5, 1}, {5, 9}, {5, 4}}},
        {"run: high reached before low", {{5, 5}, {5, 9}, {5, 3}, {5, 1}, {5, 4}}, {{5, 5}, {5, 9}, {5, 1}, {5, 4}}},
        {"entry is the extreme", {{2, 0}, {2, 7}, {2, 3}}, {{2, 0}, {2, 7}, {2, 3}}},
        {"columns revisited keep order",
         {{0, 0}, {0, 9}, {1, 5}, {0, 4}, {0, 2}},
         {{0, 0}, {0, 9}, {1, 5}, {0, 4}, {0, 2}}},
    };
    // Pointer and count are passed separately, so the empty row gives a null pointer with a count
    // of 0.
    for (const Case &c : cases) {
        EXPECT_EQ(decimatePolyline(c.in.data(), c.in.size()), c.out) << c.name;
    }
}

// What a one-unit-wide stroke covers in each column: the span of y between the ends of every
// segment that stays in that column, plus the ends of segments that cross columns.
std::map<int, std::pair<int, int>> columnSpans(const std::vector<QPoint> &line)
{
    // Only each vertex's own point is recorded, so a column's span is the lowest and highest y
    // among the vertices with that x.
    std::map<int, std::pair<int, int>> spans;
    const auto cover = [&spans](int x, int y) {
        // The first point seen in a column becomes both ends of its span; later points can only
        // widen it.
        auto [it, inserted] = spans.try_emplace(x, y, y);
        if (!inserted) {
            it->second.first = std::min(it->second.first, y);
            it->second.second = std::max(it->second.second, y);
        }
    };
    for (const QPoint &p : line)
        cover(p.x(), p.y());
    return spans;
}

TEST(Decimation, MonotonicCurveKeepsItsEnvelopeWithAtMostFourPointsPerColumn)
{
    // A fixed seed makes the noise, and so the expected output, the same on every run.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> noise(-40, 40);
    std::vector<QPoint> line;
    // With 250 points per column, i runs over columns 0 to 799, giving the bound of 4 × 800 = 3200
    // points below; y falls between 60 and 140.
    for (int i = 0; i < 200000; ++i)
        line.emplace_back(i / 250, 100 + noise(random));
    const std::vector<QPoint> thin = decimatePolyline(line.data(), line.size());
    EXPECT_LE(thin.size(), 4u * 800u);
    EXPECT_EQ(thin.front(), line.front());
    EXPECT_EQ(thin.back(), line.back());
    EXPECT_EQ(columnSpans(thin), columnSpans(line));
}

} // namespace
