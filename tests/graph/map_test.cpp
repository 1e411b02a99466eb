#include "graph/concentrationmap.h"
#include "tests/support/workedexamples.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talvex {
namespace {

using map::MapGeometry;

struct DrawnMap
{
    MapGeometry geometry;
    QImage picture;
};

DrawnMap Draw(const CalculationData &data)
{
    const int n = static_cast<int>(data.profile.size());
    const std::optional<int> ymax =
        map::LateralHalfWidth(data.profile, data.source.MAC, data.source.U, map::LargestHalfWidth(n));
    EXPECT_TRUE(ymax.has_value());
    DrawnMap drawn{MapGeometry{n, ymax.value_or(20)}, QImage()};
    map::PaintWholeMap(drawn.picture, drawn.geometry, data);
    return drawn;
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
    const DrawnMap map = Draw(data);
    EXPECT_EQ(map.geometry.halfWidth, 200);
    EXPECT_EQ(map.picture.size(), QSize(2300, 430));
    EXPECT_EQ(map.geometry.centre(), 230);

    const QImage &p = map.picture;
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
    const DrawnMap map = Draw(data);
    const int centre = map.geometry.centre();
    // Away from the crosses and the legend every offset's two rows are equal.
    for (int y = 6; y <= map.geometry.halfWidth; ++y) {
        for (int x = 200; x < map.geometry.width(); x += 7)
            ASSERT_EQ(map.picture.pixel(x, centre - y), map.picture.pixel(x, centre + y - 1)) << x << ',' << y;
    }
}

TEST(MapGeometryTest, SecondWorkedExampleAndTheShortestProfile)
{
    const DrawnMap second = Draw(Calculated(testing::SecondExample));
    EXPECT_EQ(second.geometry.halfWidth, 80);
    EXPECT_EQ(second.picture.size(), QSize(1029, 190));

    // Ten entries take no search sample: Ymax 20, a 40 x 70 picture.
    CalculationData shortest = Calculated(testing::FirstExample);
    shortest.profile.resize(10);
    const DrawnMap small = Draw(shortest);
    EXPECT_EQ(small.geometry.halfWidth, 20);
    EXPECT_EQ(small.picture.size(), QSize(40, 70));

    // A thousand entries: the last sample lies at 990 m. A profile that exceeds MAC far
    // off the axis only at 1000 m must not widen the search.
    CalculationData thousand = shortest;
    thousand.profile.assign(1000, 0.0f);
    thousand.profile[990] = thousand.source.MAC * 2;
    thousand.profile[999] = thousand.source.MAC * 1e6f;
    const std::optional<int> ymax =
        map::LateralHalfWidth(thousand.profile, thousand.source.MAC, thousand.source.U, map::LargestHalfWidth(1000));
    ASSERT_TRUE(ymax);
    const std::optional<int> without999 = [&] {
        ConcentrationProfile p = thousand.profile;
        p[999] = 0;
        return map::LateralHalfWidth(p, thousand.source.MAC, thousand.source.U, map::LargestHalfWidth(1000));
    }();
    EXPECT_EQ(ymax, without999);
    EXPECT_GT(*ymax, 20); // the entry at 990 m was sampled
}

TEST(MapGeometryTest, ASecondDrawingOverTheFirstGivesTheSamePicture)
{
    const CalculationData data = Calculated(testing::ThirdExample);
    DrawnMap map = Draw(data);
    const QImage first = map.picture.copy();
    map::PaintWholeMap(map.picture, map.geometry, data);
    EXPECT_EQ(map.picture, first);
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

TEST(MapPreview, SizeRule)
{
    // q = W div S, w2 = W div q, h2 = w2 / (W / H), both doubled.
    EXPECT_EQ(map::PreviewSize({2300, 430}, 700), QSize(2 * 766, 2 * 143));
    EXPECT_EQ(map::PreviewSize({2300, 430}, 2000), QSize(4600, 860));
    EXPECT_EQ(map::PreviewSize({1029, 190}, 500), QSize(2 * 514, 2 * 94));
    // Narrower than the scroll box: shown at twice its size, like q = 1.
    EXPECT_EQ(map::PreviewSize({40, 70}, 600), QSize(80, 140));
    EXPECT_EQ(map::PreviewSize({0, 0}, 600), QSize(0, 0));
}

TEST(MapLimits, HalfWidthSearchStopsAtTheLargestPicture)
{
    // A plume far above MAC a million metres long: the search must give up early.
    ConcentrationProfile profile(1'000'001, 1.0f);
    profile[0] = 0;
    const int largest = map::LargestHalfWidth(static_cast<int>(profile.size()));
    EXPECT_EQ(largest, (map::PixelBudget / 1'000'031 - 30) / 2);
    EXPECT_FALSE(map::LateralHalfWidth(profile, 0.001f, 1, largest));

    const QString text = map::HalfWidthRefusal(static_cast<int>(profile.size()), largest);
    EXPECT_TRUE(text.contains(QStringLiteral("not drawn")));
    EXPECT_TRUE(text.contains(QStringLiteral("higher maximum acceptable concentration")));

    EXPECT_FALSE(map::SizeRefusal({2300, 430}, {4600, 860}));
    const std::optional<QString> tooLarge = map::SizeRefusal({20'000, 20'000}, {40'000, 40'000});
    ASSERT_TRUE(tooLarge);
    EXPECT_TRUE(tooLarge->contains(QStringLiteral("memory")));
}

} // namespace
} // namespace talvex
