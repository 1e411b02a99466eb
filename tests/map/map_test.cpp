// The concentration map: its classes, geometry and marks at one metre per pixel (the
// worked examples' pixels), the same map at coarser scales, and any part of the picture
// painted alone coming out as in the whole.
#include "map/mappicture.h"
#include "tests/support/workedexamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace talvex {
namespace {

using map::MapGeometry;

MapGeometry GeometryOf(const CalculationData &data, int metresPerPixel = 1)
{
    const map::HalfWidthSearch search = map::LateralHalfWidth(data.profile, data.source.MAC, data.source.U);
    EXPECT_FALSE(search.cut);
    return MapGeometry{static_cast<int>(data.profile.size()), search.halfWidth, metresPerPixel};
}

QImage Draw(const CalculationData &data, int metresPerPixel = 1)
{
    return map::MapPicture(data, GeometryOf(data, metresPerPixel)).renderWhole();
}

QRgb Grey(int level)
{
    return qRgb(level, level, level);
}

TEST(MapColours, ClassBoundaries)
{
    const float mac = 0.05f;
    const double per100 = map::MacPer100(mac);
    struct Case
    {
        float concentration;
        int colourClass;
    };
    const Case cases[] = {
        {mac * 0.999f, 99}, // 99.9 % is white
        {mac, 100},         // exactly MAC is the lightest grey
        {mac * 1.507f, 150},
        {mac * 3, 300},
        {mac * 10, 300},
        {0, 99},
        {std::numeric_limits<float>::infinity(), 300},
        {std::numeric_limits<float>::max(), 300},
    };
    for (const Case &c : cases)
        EXPECT_EQ(map::ColourClass(c.concentration, per100), c.colourClass) << c.concentration;
    EXPECT_EQ(map::ClassColour(99), qRgb(255, 255, 255));
    EXPECT_EQ(map::ClassColour(100), Grey(210));
    EXPECT_EQ(map::ClassColour(150), Grey(160));
    EXPECT_EQ(map::ClassColour(200), Grey(110));
    EXPECT_EQ(map::ClassColour(300), Grey(10));
}

TEST(MapGeometryTest, FirstWorkedExample)
{
    const CalculationData data = Calculated(testing::FirstExample);
    ASSERT_EQ(data.profile.size(), 2270u);
    const MapGeometry geometry = GeometryOf(data);
    EXPECT_EQ(geometry.halfWidth, 200);
    EXPECT_EQ(geometry.centre(), 230);
    const QImage p = Draw(data);
    EXPECT_EQ(p.size(), QSize(2300, 430));

    // The crosses: Xm red at 738, Xmn lime at 748, the source blue at 30; centres unset.
    EXPECT_EQ(p.pixel(738, 225), qRgb(255, 0, 0));
    EXPECT_EQ(p.pixel(738, 235), qRgb(255, 0, 0));
    EXPECT_EQ(p.pixel(733, 230), qRgb(255, 0, 0));
    EXPECT_EQ(p.pixel(748, 225), qRgb(0, 255, 0));
    EXPECT_EQ(p.pixel(753, 230), qRgb(0, 255, 0));
    EXPECT_EQ(p.pixel(30, 235), qRgb(0, 0, 255));
    EXPECT_EQ(p.pixel(35, 230), qRgb(0, 0, 255));
    EXPECT_NE(p.pixel(748, 230), qRgb(0, 255, 0));

    // In column 748 (Xmn) the lateral greys of offsets 1, 50 and 100 on both sides. The
    // upper arm of the Xmn cross covers rows 225-229, so offset 1 shows at row 230 only.
    EXPECT_EQ(p.pixel(748, 229), qRgb(0, 255, 0));
    EXPECT_EQ(p.pixel(748, 230), Grey(108));
    EXPECT_EQ(p.pixel(748, 180), Grey(131));
    EXPECT_EQ(p.pixel(748, 279), Grey(131));
    EXPECT_EQ(p.pixel(748, 130), Grey(186));
    EXPECT_EQ(p.pixel(748, 329), Grey(186));
    // At offset 1 the grey starts at 275 m.
    EXPECT_EQ(p.pixel(30 + 274, 229), qRgb(255, 255, 255));
    EXPECT_EQ(p.pixel(30 + 274, 230), qRgb(255, 255, 255));
    EXPECT_EQ(p.pixel(30 + 275, 229), Grey(210));
    EXPECT_EQ(p.pixel(30 + 275, 230), Grey(210));

    // Scale lines and ticks: the top edge and the left edge are black, with ticks each
    // 50 m from the source column and from the centre row.
    EXPECT_EQ(p.pixel(1000, 0), qRgb(0, 0, 0));
    EXPECT_EQ(p.pixel(0, 400), qRgb(0, 0, 0));
    EXPECT_EQ(p.pixel(80, 3), qRgb(0, 0, 0));
    EXPECT_EQ(p.pixel(81, 3), qRgb(255, 255, 255));
    EXPECT_EQ(p.pixel(3, 180), qRgb(0, 0, 0));
    EXPECT_EQ(p.pixel(3, 181), qRgb(255, 255, 255));
}

TEST(MapGeometryTest, RowsAboveAndBelowTheAxisMatch)
{
    const CalculationData data = Calculated(testing::SecondExample);
    const MapGeometry geometry = GeometryOf(data);
    const QImage picture = Draw(data);
    const int centre = geometry.centre();
    // Away from the crosses and the legend every offset's two rows are equal.
    for (int y = 6; y <= geometry.halfWidth; ++y) {
        for (int x = 200; x < geometry.width(); x += 7)
            ASSERT_EQ(picture.pixel(x, centre - y), picture.pixel(x, centre + y - 1)) << x << ',' << y;
    }
}

TEST(MapGeometryTest, SecondWorkedExampleAndTheShortestProfile)
{
    const CalculationData second = Calculated(testing::SecondExample);
    EXPECT_EQ(GeometryOf(second).halfWidth, 80);
    EXPECT_EQ(Draw(second).size(), QSize(1029, 190));

    // Ten entries take no search sample: Ymax 20, a 40 x 70 picture.
    CalculationData shortest = Calculated(testing::FirstExample);
    shortest.profile.resize(10);
    EXPECT_EQ(GeometryOf(shortest).halfWidth, 20);
    EXPECT_EQ(Draw(shortest).size(), QSize(40, 70));

    // A thousand entries: the last sample lies at 990 m. A profile that exceeds MAC far
    // off the axis only at 1000 m must not widen the search.
    CalculationData thousand = shortest;
    thousand.profile.assign(1000, 0.0f);
    thousand.profile[990] = thousand.source.MAC * 2;
    thousand.profile[999] = thousand.source.MAC * 1e6f;
    const int ymax = GeometryOf(thousand).halfWidth;
    thousand.profile[999] = 0;
    EXPECT_EQ(ymax, GeometryOf(thousand).halfWidth);
    EXPECT_GT(ymax, 20); // the entry at 990 m was sampled
}

TEST(MapMarks, SharedColumnIsRedAndFarMarksAreLeftOut)
{
    const MapGeometry g{100, 20};
    QImage picture(g.size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    // Xm and Xmn on one column: the later red cross wins everywhere.
    map::PaintMarks(picture, g, 50.9f, 50.2f);
    const int centre = g.centre();
    for (int b = 1; b <= 5; ++b) {
        EXPECT_EQ(picture.pixel(80, centre - b), qRgb(255, 0, 0));
        EXPECT_EQ(picture.pixel(80, centre + b), qRgb(255, 0, 0));
        EXPECT_EQ(picture.pixel(80 - b, centre), qRgb(255, 0, 0));
        EXPECT_EQ(picture.pixel(80 + b, centre), qRgb(255, 0, 0));
    }
    EXPECT_EQ(picture.pixel(80, centre), qRgb(255, 255, 255));

    // Marks far outside the picture (or not a number) draw nothing and do no harm;
    // only the source cross (columns 25-35) remains.
    QImage other(g.size(), QImage::Format_RGB32);
    other.fill(Qt::white);
    map::PaintMarks(other, g, 1e30f, std::numeric_limits<float>::quiet_NaN());
    int coloured = 0;
    for (int y = 0; y < other.height(); ++y)
        for (int x = 40; x < other.width(); ++x)
            coloured += other.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_EQ(coloured, 0);
}

TEST(MapScales, ALabelReachingTheRightEdgeIsLeftOut)
{
    // The label 2250 stands over column 2280; with N = 2252 the picture ends at 2281.
    const auto labelInk = [](int n) {
        const MapGeometry g{n, 20};
        QImage picture(g.size(), QImage::Format_RGB32);
        picture.fill(Qt::white);
        map::PaintScales(picture, g, map::ScaleFont());
        EXPECT_EQ(picture.pixel(2280, 3), qRgb(0, 0, 0)); // the tick is there either way
        int ink = 0;
        for (int y = 6; y < 25; ++y)
            for (int x = 2262; x < std::min(picture.width(), 2300); ++x)
                ink += picture.pixel(x, y) != qRgb(255, 255, 255);
        return ink;
    };
    EXPECT_GT(labelInk(2300), 0);
    EXPECT_EQ(labelInk(2252), 0);
}

// Any band or tile of the picture, painted alone, holds exactly the pixels of the whole:
// map, crosses, scale labels cut by the edges, legend.
TEST(MapParts, EveryBandAndTileEqualsThatPartOfTheWhole)
{
    const CalculationData data = Calculated(testing::FirstExample);
    for (int k : {1, 3}) {
        const map::MapPicture picture(data, GeometryOf(data, k));
        const QImage whole = picture.renderWhole();
        const QSize size = whole.size();
        struct Part
        {
            int width, height, step;
        };
        const Part parts[] = {
            {size.width(), 1, 1}, {size.width(), 7, 7}, {size.width(), 64, 64},
            {37, 23, 61},         {256, 256, 211},      {size.width() + 50, size.height() + 9, 1000},
        };
        for (const Part &part : parts) {
            for (int top = -part.height / 2; top < size.height(); top += part.step) {
                for (int left = -part.width / 3; left < size.width(); left += std::max(part.step, part.width)) {
                    QImage tile(part.width, part.height, QImage::Format_RGB32);
                    picture.render(tile, QPoint(left, top), 2);
                    const QImage expected = whole.copy(left, top, part.width, part.height);
                    // Outside the picture a part is white; copy() gives black there.
                    for (int y = 0; y < part.height; ++y)
                        for (int x = 0; x < part.width; ++x) {
                            const bool inside = QRect(QPoint(), size).contains(left + x, top + y);
                            ASSERT_EQ(tile.pixel(x, y), inside ? expected.pixel(x, y) : qRgb(255, 255, 255))
                                << "scale " << k << ", part " << part.width << 'x' << part.height << " at " << left
                                << ',' << top << ", pixel " << x << ',' << y;
                        }
                }
            }
        }
    }
}

// The skip of white points is exact where it applies, and not applied where classes can
// rise with the offset (a wind against the axis, a negative profile value).
TEST(MapField, BlocksEqualEveryPointEvaluatedAlone)
{
    const CalculationData first = Calculated(testing::FirstExample);
    CalculationData againstTheWind = first;
    againstTheWind.source.U = -0.2f;
    CalculationData negativeEntries = first;
    for (std::size_t i = 1; i < negativeEntries.profile.size(); i += 3)
        negativeEntries.profile[i] = -negativeEntries.profile[i];

    struct Case
    {
        const CalculationData *data;
        int metresPerPixel;
        bool skipApplies;
    };
    const Case cases[] = {{&first, 1, true}, {&first, 4, true}, {&againstTheWind, 1, false}};
    for (const Case &c : cases) {
        const map::MapField field(c.data->profile, c.data->source.U, c.data->source.MAC, c.metresPerPixel);
        const int offsets = 240 / c.metresPerPixel;
        const int columns = field.lastColumn();
        std::vector<std::uint8_t> block(std::size_t(columns) * offsets);
        field.classBlock(1, columns + 1, 1, offsets + 1, block.data(), columns);
        int grey = 0;
        for (int y = 1; y <= offsets; ++y)
            for (int j = 1; j <= columns; ++j) {
                const int expected = field.classAt(j, y);
                grey += expected != map::WhiteClass;
                ASSERT_EQ(block[std::size_t(y - 1) * columns + (j - 1)] + map::WhiteClass, expected)
                    << "scale " << c.metresPerPixel << ", U " << c.data->source.U << " at " << j << ',' << y;
            }
        EXPECT_GT(grey, 0);
        EXPECT_EQ(field.fallsOffMonotonically(700 / c.metresPerPixel), c.skipApplies);
    }
    const map::MapField negative(negativeEntries.profile, negativeEntries.source.U, negativeEntries.source.MAC, 1);
    EXPECT_FALSE(negative.fallsOffMonotonically(1));
    EXPECT_TRUE(negative.fallsOffMonotonically(2));

    // Against the wind the classes do rise with the offset: the skip would be wrong there.
    const map::MapField wrongWay(againstTheWind.profile, againstTheWind.source.U, againstTheWind.source.MAC, 1);
    EXPECT_LT(wrongWay.classAt(1000, 1), wrongWay.classAt(1000, 200));
}

// At K metres per pixel the picture samples the same map every K metres: away from the
// scales, legend and crosses, its pixel (30 + j, centre - y) is the metre map's pixel of
// distance jK and offset yK.
TEST(MapScale, ACoarserPictureSamplesTheSameMap)
{
    const CalculationData data = Calculated(testing::FirstExample);
    const MapGeometry fine = GeometryOf(data, 1);
    const QImage metre = Draw(data, 1);
    for (int k : {2, 3, 7}) {
        const MapGeometry coarse = GeometryOf(data, k);
        EXPECT_EQ(coarse.width(), 2269 / k + 1 + 30) << k;
        EXPECT_EQ(coarse.height(), 2 * ((200 + k - 1) / k) + 30) << k;
        const QImage picture = Draw(data, k);
        ASSERT_EQ(picture.size(), coarse.size());
        for (int y = 12; y <= coarse.rowsEachSide(); ++y)
            for (int j = 130; j <= coarse.lastColumn(); ++j) {
                if (y * k > fine.halfWidth)
                    continue;
                ASSERT_EQ(picture.pixel(30 + j, coarse.centre() - y), metre.pixel(30 + j * k, fine.centre() - y * k))
                    << "scale " << k << " at " << j << ',' << y;
                ASSERT_EQ(picture.pixel(30 + j, coarse.centre() + y - 1),
                          metre.pixel(30 + j * k, fine.centre() + y * k - 1));
            }
        // The Xm cross stands where Xm falls at this scale: 30 + 708 div K.
        EXPECT_EQ(picture.pixel(30 + 708 / k, coarse.centre() - 3), qRgb(255, 0, 0)) << k;
    }
}

TEST(MapScale, TheLegendAndScalesSayTheScale)
{
    const CalculationData data = Calculated(testing::FirstExample);
    const auto inkInScaleBox = [](const QImage &picture) {
        int ink = 0;
        for (int y = 96; y < 108; ++y)
            for (int x = 32; x < 100; ++x)
                ink += picture.pixel(x, y) == qRgb(0, 0, 0);
        return ink;
    };
    EXPECT_EQ(inkInScaleBox(Draw(data, 1)), 0) << "the metre map keeps its five boxes";
    EXPECT_GT(inkInScaleBox(Draw(data, 2)), 0);
    EXPECT_EQ(map::ScaleLegendText(25), QStringLiteral(" 1 pixel = 25 m "));

    // The top labels count metres: at 10 m per pixel the label over column 80 is "500",
    // as wide as the metre map's "500" over column 530.
    const auto labelInk = [](const QImage &picture, int column) {
        int ink = 0;
        for (int y = 6; y < 22; ++y)
            for (int x = column - 15; x <= column + 15; ++x)
                ink += picture.pixel(x, y) == qRgb(0, 0, 0);
        return ink;
    };
    CalculationData wide = data;
    wide.profile.resize(2000);
    const QImage metre = Draw(wide, 1);
    const QImage tenMetres = Draw(wide, 10);
    EXPECT_EQ(labelInk(tenMetres, 80), labelInk(metre, 530));
    EXPECT_NE(labelInk(tenMetres, 80), labelInk(metre, 80));
}

TEST(MapScale, OneMetreWhenItFitsElseTheFirstScaleThatDoes)
{
    struct Case
    {
        int profileLength, halfWidth, expected;
    };
    const Case cases[] = {
        {2270, 200, 1},       // the first worked example
        {15'970, 200, 1},     // exactly 16,000 pixels wide
        {15'971, 200, 2},     // one more
        {9'280, 7'985, 2},    // 9,310 x 16,000: 149 million pixels
        {1'000, 7'985, 1},    // 16,000 high and narrow
        {1'000, 7'986, 2},    // one row more
        {12'000, 5'000, 1},   // 12,030 x 10,030: 120.7 million pixels
        {12'000, 5'400, 2},   // 12,030 x 10,830: 130.3 million
        {1'000'001, 200, 63}, // a million metres: 15,904 wide
    };
    for (const Case &c : cases) {
        const int k = map::DefaultMetresPerPixel(c.profileLength, c.halfWidth);
        EXPECT_EQ(k, c.expected) << c.profileLength << ',' << c.halfWidth;
        EXPECT_TRUE(map::FitsViewers(MapGeometry{c.profileLength, c.halfWidth, k}));
        if (k > 1) {
            EXPECT_FALSE(map::FitsViewers(MapGeometry{c.profileLength, c.halfWidth, k - 1}));
        }
    }
}

TEST(MapLimits, AZoneThatNeverEndsIsCutAndDrawnAtACoarseScale)
{
    // A plume far above MAC a million metres long: the search stops at its limit, and the
    // picture at the default scale is drawn like any other.
    CalculationData data = Calculated(testing::SecondExample);
    data.profile.assign(1'000'001, 1.0f);
    data.profile[0] = 0;
    data.source.MAC = 0.001f;
    data.source.U = 1;
    const map::HalfWidthSearch search = map::LateralHalfWidth(data.profile, data.source.MAC, data.source.U);
    EXPECT_TRUE(search.cut);
    EXPECT_EQ(search.halfWidth, map::HalfWidthLimit);

    const int n = static_cast<int>(data.profile.size());
    const MapGeometry geometry{n, search.halfWidth, map::DefaultMetresPerPixel(n, search.halfWidth)};
    EXPECT_TRUE(map::FitsViewers(geometry));
    const map::MapPicture picture(data, geometry);
    QImage tile(300, 200, QImage::Format_RGB32);
    picture.render(tile, QPoint(geometry.width() / 2, geometry.centre() - 100), 2);
    EXPECT_EQ(tile.pixel(150, 100), map::ClassColour(300)) << "far above MAC on the axis";
}

} // namespace
} // namespace talvex
