// The marks the site picture and the site window share, painted on a blank picture and
// read back pixel by pixel: each isoline level its own colour, the levels written along
// the lines, source names clear of what is taken, and the frame's coordinate ticks.

#include "site/siteoutputs.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace talvex::site {
namespace {

QImage Blank(int width = 600, int height = 300)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Pixels darker than mid-grey inside `rect`.
int Ink(const QImage &image, const QRect &rect)
{
    int ink = 0;
    for (int y = std::max(rect.top(), 0); y <= std::min(rect.bottom(), image.height() - 1); ++y) {
        for (int x = std::max(rect.left(), 0); x <= std::min(rect.right(), image.width() - 1); ++x)
            ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    }
    return ink;
}

double Distance(const QColor &a, const QColor &b)
{
    return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

TEST(SiteMarks, EveryDefaultLevelHasAColourOfItsOwnAndMacIsRed)
{
    const std::vector<double> &levels = DefaultLevels();
    for (std::size_t i = 0; i < levels.size(); ++i) {
        for (std::size_t j = i + 1; j < levels.size(); ++j)
            EXPECT_GT(Distance(IsolineColour(levels[i]), IsolineColour(levels[j])), 40)
                << levels[i] << " and " << levels[j];
        // Every line stands out on white paper.
        EXPECT_LT(qGray(IsolineColour(levels[i]).rgb()), 190) << levels[i];
    }
    EXPECT_EQ(IsolineColour(1), QColor(Qt::red));
    EXPECT_GT(IsolinePen(1).widthF(), IsolinePen(0.8).widthF());
}

TEST(SiteMarks, ShadesBelowMacShowTheShareAndLeaveTheGreysAlone)
{
    const double macPer100 = 0.5 / 100; // a MAC of 0.5 mg/m³
    const QRgb white = qRgb(255, 255, 255);
    // Below 2 % of MAC nothing is shaded; above it a light tint of the level's colour.
    EXPECT_EQ(FieldColour(0.005, macPer100, true), white);
    for (const double share : {0.05, 0.1, 0.5, 0.8}) {
        SCOPED_TRACE(share);
        EXPECT_EQ(FieldColour(share * 0.5, macPer100, false), white);
        const QColor shade = QColor::fromRgb(FieldColour(share * 0.5, macPer100, true));
        EXPECT_NE(shade.rgb(), white);
        EXPECT_GT(qGray(shade.rgb()), 160) << "light enough for the lines";
        EXPECT_NEAR(shade.hue(), IsolineColour(share).hue(), 3);
    }
    EXPECT_NE(FieldColour(0.05, macPer100, true), FieldColour(0.4, macPer100, true));
    // At and above MAC the greys are the same either way.
    for (const double share : {1.0, 1.7, 3.5})
        EXPECT_EQ(FieldColour(share * 0.5, macPer100, true), FieldColour(share * 0.5, macPer100, false)) << share;
}

TEST(SiteMarks, ASourceNameGoesWhereItCoversNothingTaken)
{
    const QPointF dot(300, 150);
    // The largest value's cross just right above the dot, where the name would go.
    const QRectF cross = LargestMarkRect(dot + QPointF(24, -8));
    for (const bool avoid : {false, true}) {
        SCOPED_TRACE(avoid);
        QImage image = Blank();
        QPainter painter(&image);
        QFont font = QGuiApplication::font();
        font.setPixelSize(11);
        painter.setFont(font);
        std::vector<QRectF> taken = {cross};
        PaintSourceMark(painter, dot, QStringLiteral("Boiler house"), avoid ? &taken : nullptr);
        painter.end();
        // Without the rectangles the name runs through the cross; with them it does not.
        const int covered = Ink(image, cross.toAlignedRect());
        if (avoid) {
            EXPECT_EQ(covered, 0);
            EXPECT_EQ(taken.size(), 3u) << "the name's and the dot's rectangles are added";
            EXPECT_GT(Ink(image, QRect(0, 0, 600, 300)), 40) << "the name is written";
        } else {
            EXPECT_GT(covered, 0);
        }
    }
}

TEST(SiteMarks, LevelsAreWrittenAlongTheLinesWhereNothingIsTaken)
{
    QImage image = Blank(800, 300);
    QPainter painter(&image);
    QFont font = QGuiApplication::font();
    font.setPixelSize(10);
    painter.setFont(font);
    // A level along a straight line, another along a diagonal; the middle of the first is
    // taken.
    LevelPath flat{0.5, {QPointF(0, 100), QPointF(800, 100)}};
    LevelPath steep{1.5, {QPointF(100, 290), QPointF(350, 40)}};
    const QRectF middle(300, 80, 200, 40);
    std::vector<QRectF> taken = {middle};
    PaintIsolineLabels(painter, {flat, steep}, taken, ',', 300);
    painter.end();
    EXPECT_EQ(Ink(image, middle.toAlignedRect()), 0);
    // The flat line's labels: every 300 pixels where free, around 150 and 600.
    EXPECT_GT(Ink(image, QRect(100, 90, 120, 20)), 5);
    EXPECT_GT(Ink(image, QRect(520, 90, 160, 20)), 5);
    // The steep one's label in the middle of its length, turned with it.
    const QRect steepMiddle(195, 135, 60, 60);
    EXPECT_GT(Ink(image, steepMiddle), 5);
    EXPECT_GE(taken.size(), 4u);
    // Labels taken by one line are not written over by the next: none overlap.
    for (std::size_t i = 1; i < taken.size(); ++i) {
        for (std::size_t j = i + 1; j < taken.size(); ++j)
            EXPECT_FALSE(taken[i].intersects(taken[j])) << i << ", " << j;
    }
}

TEST(SiteMarks, TheFrameIsTickedAtRoundMetres)
{
    QImage image = Blank(500, 500);
    QPainter painter(&image);
    QFont font = QGuiApplication::font();
    font.setPixelSize(10);
    painter.setFont(font);
    // 400 pixels for 1000 m from x = 2000 and from y = 5000: at least 90 pixels apart gives
    // a tick every 500 m, at 2000, 2500 and 3000 m.
    const QRectF frame(50, 50, 400, 400);
    PaintFrameTicks(painter, frame, 2000, 3000, 6000, 5000, true);
    painter.end();
    for (const int x : {50, 250, 450})
        EXPECT_GT(Ink(image, QRect(x - 1, 46, 3, 3)), 0) << "tick above the frame at " << x;
    EXPECT_EQ(Ink(image, QRect(148, 46, 5, 3)), 0) << "no tick at 2250 m";
    for (const int y : {50, 250, 450})
        EXPECT_GT(Ink(image, QRect(46, y - 1, 3, 3)), 0) << "tick left of the frame at " << y;
    // The values are written in the margin above and left of the frame, not inside it.
    EXPECT_GT(Ink(image, QRect(200, 30, 100, 16)), 10);
    EXPECT_GT(Ink(image, QRect(30, 200, 16, 100)), 10);
    EXPECT_EQ(Ink(image, frame.toAlignedRect().adjusted(5, 5, -5, -5)), 0);
}

} // namespace
} // namespace talvex::site
