// The map's classes evaluated a block of offsets at a time, in double precision wherever
// that is provably exact: point for point the classes of the map's definition, with the
// long double evaluation taking over wherever the double one could differ.
#include "map/classblock.h"
#include "map/mapclasses.h"
#include "tests/support/workedexamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace talvex {
namespace {

using map::ClassBlock;

// The class of one point as the map defines it.
int DefinedClass(float offset, float distance, float axial, float windVelocity, float mac)
{
    WorkingValues working;
    return map::ColourClass(LateralConcentrationAt(offset, distance, axial, windVelocity, working),
                            map::MacPer100(mac));
}

struct Sweep
{
    long points = 0;
    long longDoubleLanes = 0;
    long grey = 0;
};

// Every columnStep-th column of the map at K metres per pixel, offsets 1 .. offsets, block
// by block (the last one partly) against the map's own classes.
Sweep CompareWithTheMap(const CalculationData &data, int metresPerPixel, int offsets, int columnStep)
{
    const map::MapField field(data.profile, data.source.U, data.source.MAC, metresPerPixel);
    const ClassBlock block(data.source.U, map::MacPer100(data.source.MAC));
    const int blocks = (offsets + ClassBlock::Size - 1) / ClassBlock::Size;
    Sweep sweep;
    std::array<std::uint8_t, ClassBlock::Size> classes{};
    for (int j = 1; j <= field.lastColumn(); j += columnStep) {
        const int metres = j * metresPerPixel;
        const ClassBlock::Column column = block.column(static_cast<float>(metres), data.profile[std::size_t(metres)],
                                                       metresPerPixel, blocks * ClassBlock::Size);
        for (int first = 1; first <= offsets; first += ClassBlock::Size) {
            const int count = std::min(ClassBlock::Size, offsets + 1 - first);
            sweep.longDoubleLanes += block.classes(column, first, count, classes.data());
            for (int i = 0; i < count; ++i) {
                const int expected = field.classAt(j, first + i);
                EXPECT_EQ(classes[std::size_t(i)] + map::WhiteClass, expected)
                    << "column " << j << ", offset " << first + i << ", scale " << metresPerPixel;
                sweep.grey += expected != map::WhiteClass;
                ++sweep.points;
            }
        }
    }
    return sweep;
}

TEST(ClassBlock, EqualsTheMapPointForPoint)
{
    testing::WorkedExample strict = testing::FirstExample;
    strict.mac = 0.005f;
    struct Case
    {
        CalculationData data;
        int metresPerPixel;
        int offsets;
        int columnStep;
    };
    const Case cases[] = {
        {Calculated(testing::FirstExample), 1, 203, 1},
        {Calculated(strict), 1, 1152, 7},
        {Calculated(testing::SecondExample), 2, 128, 1},
        {Calculated(testing::ThirdExample), 3, 256, 1},
    };
    long longDoubleLanes = 0;
    for (const Case &c : cases) {
        const Sweep sweep = CompareWithTheMap(c.data, c.metresPerPixel, c.offsets, c.columnStep);
        EXPECT_GT(sweep.grey, sweep.points / 20) << "the sweep crosses the zone above MAC";
        longDoubleLanes += sweep.longDoubleLanes;
        // Few points need the long double evaluation.
        EXPECT_LT(sweep.longDoubleLanes, sweep.points / 1000);
    }
    EXPECT_GT(longDoubleLanes, 0) << "the sweeps reach points the double lanes leave to long double";
}

// At 1,471 m and 413 m off the axis of the strict map the point's per cent of MAC is
// 192.999993 in double precision, and 193 once rounded to a float as the map rounds it:
// the whole part of the double quotient alone would give the class below.
TEST(ClassBlock, APercentRoundingUpToTheNextClassIsEvaluatedExactly)
{
    testing::WorkedExample strict = testing::FirstExample;
    strict.mac = 0.005f;
    const CalculationData data = Calculated(strict);
    const float axial = data.profile[1471];
    ASSERT_EQ(DefinedClass(413, 1471, axial, data.source.U, data.source.MAC), 193);

    const ClassBlock block(data.source.U, map::MacPer100(data.source.MAC));
    const ClassBlock::Column column = block.column(1471, axial, 1, 448);
    std::array<std::uint8_t, ClassBlock::Size> classes{};
    EXPECT_GE(block.classes(column, 385, ClassBlock::Size, classes.data()), 1);
    EXPECT_EQ(classes[413 - 385] + map::WhiteClass, 193);
}

// Where the double lanes' bounds do not hold, every point is evaluated the long double
// way, and still comes out as the map defines it.
TEST(ClassBlock, OutsideTheDoubleLanesBoundsEveryPointIsExact)
{
    constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char *what;
        float windVelocity;
        float mac;
        float axial;
        int firstOffset;
        int metresPerPixel;
        bool doubleLanes;
    };
    const Case cases[] = {
        {"the first example's values", 3, 0.05f, 0.11f, 1, 1, true},
        {"a zero axial value", 3, 0.05f, 0, 1, 1, true},
        {"a negative axial value", 3, 0.05f, -0.11f, 1, 1, false},
        {"an axial value that is not a number", 3, 0.05f, Nan, 1, 1, false},
        {"an infinite axial value", 3, 0.05f, Infinity, 1, 1, false},
        {"an axial value below the normal floats", 3, 0.05f, 1e-40f, 1, 1, false},
        {"an axial value whose products leave the normal floats", 3, 1e-38f, 2e-38f, 1, 1, false},
        {"no wind", 0, 0.05f, 0.11f, 1, 1, false},
        {"a wind against the axis", -2, 0.05f, 0.11f, 1, 1, false},
        {"a wind that is not a number", Nan, 0.05f, 0.11f, 1, 1, false},
        {"an infinite wind", Infinity, 0.05f, 0.11f, 1, 1, false},
        {"a zero MAC", 3, 0, 0.11f, 1, 1, false},
        {"a negative MAC", 3, -0.05f, 0.11f, 1, 1, false},
        {"an infinite MAC", 3, Infinity, 0.11f, 1, 1, false},
        {"offsets past the floats' whole numbers", 3, 0.05f, 0.11f, 16'777'200, 1, false},
        {"offsets past them at 3 m per pixel", 3, 0.05f, 0.11f, 5'592'390, 3, false},
    };
    const float distance = 700;
    for (const Case &c : cases) {
        const ClassBlock block(c.windVelocity, map::MacPer100(c.mac));
        const ClassBlock::Column column =
            block.column(distance, c.axial, c.metresPerPixel, c.firstOffset + ClassBlock::Size - 1);
        EXPECT_EQ(column.doubleLanesHold, c.doubleLanes) << c.what;
        std::array<std::uint8_t, ClassBlock::Size> classes{};
        const int longDoubleLanes = block.classes(column, c.firstOffset, ClassBlock::Size, classes.data());
        if (!c.doubleLanes) {
            EXPECT_EQ(longDoubleLanes, ClassBlock::Size) << c.what;
        }
        for (int i = 0; i < ClassBlock::Size; ++i) {
            const float offset = static_cast<float>((c.firstOffset + i) * c.metresPerPixel);
            EXPECT_EQ(classes[std::size_t(i)] + map::WhiteClass,
                      DefinedClass(offset, distance, c.axial, c.windVelocity, c.mac))
                << c.what << ", offset " << offset;
        }
    }
}

} // namespace
} // namespace talvex
