// Pictures drawn through the metafile device and read back by independent readers:
// libwmf (wmf2svg, wmf2gd) for WMF, LibreOffice for EMF.
#include "platform/metafile/fontface.h"
#include "platform/metafile/metafiledevice.h"
#include "tests/support/picturereaders.h"

#include <QFile>
#include <QFontInfo>
#include <QPainter>
#include <QPolygonF>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using talvex::metafile::Format;
using talvex::metafile::MetafileDevice;
namespace readers = talvex::testing;

namespace {

// The frame is drawn one unit inside this size, so a reader's ink spans 399 × 299 scene units;
// expectSceneRendered derives the scale from that.
constexpr QSize kSceneSize(400, 300);
// These colours are used both to draw the scene and to look for it in each reader's rendering.
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kGreen = qRgb(0, 255, 0);

// A frame around the whole picture (so a reader's rendering can be located on its page),
// a red line, a blue block, a green block clipped to a small square, level and rotated text.
void drawScene(QPainter &painter)
{
    painter.fillRect(QRect(QPoint(0, 0), kSceneSize), Qt::white);
    // A zero-width pen draws a one-pixel cosmetic line whatever the transform.
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(0, 0, kSceneSize.width() - 1, kSceneSize.height() - 1));

    painter.setPen(QPen(Qt::red, 2));
    QPolygonF line;
    // 101 points from (50, 250) to (350, 50); the WMF test checks both ends.
    for (int i = 0; i <= 100; ++i)
        line << QPointF(50 + 3 * i, 250 - 2 * i);
    painter.drawPolyline(line);

    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::blue);
    painter.drawRect(QRectF(20, 20, 60, 40));

    // save() and restore() limit the clip to the green block, so later drawing is not clipped.
    painter.save();
    painter.setClipRect(QRect(300, 20, 40, 40));
    painter.setBrush(QColor(kGreen));
    // The block spans 280–380 × 10–110 and the clip spans 300–340 × 20–60; the probes at (290, 85)
    // and (365, 95) lie inside the block but outside the clip.
    painter.drawRect(QRectF(280, 10, 100, 100));
    painter.restore();

    // A picture: magenta left half, right half cyan above yellow.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 255));
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x)
            picture.setPixel(x, y, y < 5 ? qRgb(0, 255, 255) : qRgb(255, 255, 0));
    // The 20 × 10 image is stretched four times into 200–280 × 230–270. The left half covers x
    // 200–240, probed at (215, 250). The right half covers x 240–280, with cyan above y 250 and
    // yellow below, probed at (265, 240) and (265, 260).
    painter.drawImage(QRectF(200, 230, 80, 40), picture);

    painter.setPen(Qt::black);
    // The face is named so the EMF test can find it in the reader's output.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    painter.setFont(font);
    painter.drawText(QPointF(100, 100), QStringLiteral("Talvex 123"));
    painter.save();
    // After the translation and a −90° turn, the text runs upward from (30, 200); the rotated-ink
    // scan below searches x 18–29 and y 150–197.
    painter.translate(30, 200);
    painter.rotate(-90);
    painter.drawText(QPointF(0, 0), QStringLiteral("Vertical"));
    painter.restore();
}

QString writeScene(const QTemporaryDir &dir, Format format, int unitsPerPixel = 1)
{
    MetafileDevice device(format, kSceneSize, unitsPerPixel);
    QPainter painter(&device);
    drawScene(painter);
    // Painting is ended before save(), so the device holds the finished picture when it is
    // written.
    painter.end();
    const QString path =
        dir.filePath(format == Format::Wmf ? QStringLiteral("scene.wmf") : QStringLiteral("scene.emf"));
    device.save(path);
    return path;
}

// Checks a raster rendering of the scene, whatever its scale and place on the page.
void expectSceneRendered(const QImage &image, const char *reader, bool checkText)
{
    SCOPED_TRACE(reader);
    ASSERT_FALSE(image.isNull());
    // The black frame is the outermost ink, so its bounds give the scene's place and size on the
    // reader's page.
    const QRect frame = readers::inkBounds(image);
    ASSERT_TRUE(frame.isValid());
    // For example, a reader that draws at twice the size gives a frame 798 pixels wide, and a
    // scale of 798 / 399 = 2.
    const double scale = frame.width() / double(kSceneSize.width() - 1);
    EXPECT_NEAR(frame.height() / double(kSceneSize.height() - 1), scale, 0.02) << "proportions kept";
    const auto at = [&](double x, double y) {
        return QPoint(frame.left() + qRound(x * scale), frame.top() + qRound(y * scale));
    };
    // Line probes allow at least 2 pixels, growing with the scale; at scale 3 they allow 6.
    const int slack = std::max(2, qRound(2 * scale));
    EXPECT_TRUE(readers::hasColorNear(image, at(200, 150), slack, kRed)) << "the red line's middle";
    EXPECT_TRUE(readers::hasColorNear(image, at(80, 230), slack, kRed)) << "near the line's start";
    // The solid blocks are probed at one exact pixel each, well inside their edges.
    EXPECT_TRUE(readers::hasColorNear(image, at(50, 40), 0, kBlue)) << "the blue block";
    EXPECT_TRUE(readers::hasColorNear(image, at(320, 40), 0, kGreen)) << "green inside the clip";
    EXPECT_FALSE(readers::hasColorNear(image, at(290, 85), 4, kGreen)) << "green outside the clip is cut";
    EXPECT_FALSE(readers::hasColorNear(image, at(365, 95), 4, kGreen)) << "green outside the clip is cut";
    EXPECT_TRUE(readers::hasColorNear(image, at(215, 250), 1, qRgb(255, 0, 255))) << "the picture's left half";
    EXPECT_TRUE(readers::hasColorNear(image, at(265, 240), 1, qRgb(0, 255, 255))) << "the picture's upper right";
    EXPECT_TRUE(readers::hasColorNear(image, at(265, 260), 1, qRgb(255, 255, 0))) << "the picture's lower right";
    if (!checkText)
        return;
    // Text ink between the baseline and a font height above it.
    bool textInk = false;
    // The level text's baseline is at y 100 with 16-pixel glyphs, so ink is sought from y 88 to
    // 99, every second column from x 102.
    for (int x = 102; x < 170 && !textInk; x += 2)
        for (int y = 88; y < 100 && !textInk; ++y)
            textInk = readers::hasColorNear(image, at(x, y), 0, qRgb(0, 0, 0), 110);
    EXPECT_TRUE(textInk) << "the level text";
    bool rotatedInk = false;
    for (int y = 150; y < 198 && !rotatedInk; y += 2)
        for (int x = 18; x < 30 && !rotatedInk; ++x)
            rotatedInk = readers::hasColorNear(image, at(x, y), 0, qRgb(0, 0, 0), 110);
    EXPECT_TRUE(rotatedInk) << "the rotated text";
}

struct SvgPolyline
{
    QString color;
    std::vector<QPointF> points;
};

// The pattern needs the points attribute directly followed by style; the colour comes from the
// stroke entry, and the points from each "x,y" pair.
std::vector<SvgPolyline> polylinesOf(const QString &svg)
{
    std::vector<SvgPolyline> lines;
    // The patterns are static, so each is compiled once for all calls.
    static const QRegularExpression element(QStringLiteral(R"re(<polyline points="([^"]*)"\s*style="([^"]*)")re"));
    static const QRegularExpression stroke(QStringLiteral(R"(stroke:\s*([a-z#0-9]+))"));
    static const QRegularExpression number(QStringLiteral(R"((-?[0-9.]+),(-?[0-9.]+))"));
    for (auto match = element.globalMatch(svg); match.hasNext();) {
        const auto m = match.next();
        SvgPolyline line;
        // The colour stays empty when the style has no stroke entry, so such a polyline never
        // matches "red".
        line.color = stroke.match(m.captured(2)).captured(1);
        for (auto p = number.globalMatch(m.captured(1)); p.hasNext();) {
            const auto pm = p.next();
            line.points.emplace_back(pm.captured(1).toDouble(), pm.captured(2).toDouble());
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

QSizeF svgSizeOf(const QString &svg)
{
    // Gives an empty size when no svg element matches; the caller asserts a positive width before
    // dividing by it.
    static const QRegularExpression size(QStringLiteral(R"re(<svg width="([0-9.]+)" height="([0-9.]+)")re"));
    const auto m = size.match(svg);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

struct SvgText
{
    QString text;
    QPointF position;
};

// wmf2svg writes one <text> per character, placed by a matrix; joined in order they give
// the strings back.
std::vector<SvgText> charactersOf(const QString &svg)
{
    std::vector<SvgText> chars;
    static const QRegularExpression element(
        QStringLiteral(R"re(<text [^>]*matrix\(([-0-9. ]+)\)"\s*>([^<]*)</text>)re"));
    for (auto match = element.globalMatch(svg); match.hasNext();) {
        const auto m = match.next();
        const QStringList matrix = m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (matrix.size() != 6)
            continue;
        chars.push_back({m.captured(2), QPointF(matrix[4].toDouble(), matrix[5].toDouble())});
    }
    return chars;
}

QString joined(const std::vector<SvgText> &chars)
{
    QString text;
    for (const SvgText &c : chars)
        text += c.text;
    return text;
}

TEST(Metafile, WmfReadBackByLibwmfHasLineTextAndSize)
{
    QTemporaryDir dir;
    const QString path = writeScene(dir, Format::Wmf);
    const QString svg = readers::wmfToSvg(path);
    ASSERT_FALSE(svg.isEmpty());
    // At one unit per pixel, the placeable header's size comes back as the scene's 400 × 300.
    EXPECT_TRUE(svg.contains(QStringLiteral(R"(width="400" height="300")"))) << "placeable header size";

    const auto lines = polylinesOf(svg);
    const auto red =
        std::find_if(lines.begin(), lines.end(), [](const SvgPolyline &l) { return l.color == QStringLiteral("red"); });
    ASSERT_NE(red, lines.end());
    EXPECT_NEAR(red->points.front().x(), 50, 1.0);
    EXPECT_NEAR(red->points.front().y(), 250, 1.0);
    EXPECT_NEAR(red->points.back().x(), 350, 1.0);
    EXPECT_NEAR(red->points.back().y(), 50, 1.0);
    // wmf2svg writes the 2-unit pen as this stroke width.
    EXPECT_TRUE(svg.contains(QStringLiteral("stroke-width:1.99"))) << "pen width 2";

    const auto chars = charactersOf(svg);
    const QString text = joined(chars);
    EXPECT_TRUE(text.contains(QStringLiteral("Talvex 123"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Vertical"))) << text.toStdString();
    const auto first =
        std::find_if(chars.begin(), chars.end(), [](const SvgText &c) { return c.text == QStringLiteral("T"); });
    ASSERT_NE(first, chars.end());
    // The first "T" belongs to "Talvex 123", which is drawn at x 100.
    EXPECT_NEAR(first->position.x(), 100, 1.5);
    // libwmf places the baseline one font height lower than the text-align record says;
    // accept either reading of it.
    EXPECT_GE(first->position.y(), 99);
    // The range 99–117 takes in the baseline at 100 and the same baseline one 16-pixel font height
    // lower, with a little slack.
    EXPECT_LE(first->position.y(), 117);
}

TEST(Metafile, WmfRasterisedByLibwmfShowsColoursAndClipping)
{
    QTemporaryDir dir;
    // wmf2gd draws no text without its own font files; wmf2svg checks the text above.
    expectSceneRendered(readers::wmfToImage(writeScene(dir, Format::Wmf)), "wmf2gd", false);
}

TEST(Metafile, EmfRenderedByLibreOfficeShowsColoursClippingAndText)
{
    QTemporaryDir dir;
    // The EMF is written at 4 units per pixel, unlike the WMF tests, which use the default of 1.
    const QString path = writeScene(dir, Format::Emf, 4);
    const QString png = readers::convertWithLibreOffice(path, QStringLiteral("png"), dir.path());
    ASSERT_FALSE(png.isEmpty());
    // The rendering is converted to RGB32 before its pixels are probed.
    expectSceneRendered(QImage(png).convertToFormat(QImage::Format_RGB32), "LibreOffice", true);

    const QString svgPath = readers::convertWithLibreOffice(path, QStringLiteral("svg"), dir.path());
    ASSERT_FALSE(svgPath.isEmpty());
    QFile svg(svgPath);
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(svg.readAll());
    // The text is sought between > and <, so each string must reach the SVG as one whole text
    // node.
    EXPECT_TRUE(text.contains(QStringLiteral(">Talvex 123<"))) << "text kept as text";
    EXPECT_TRUE(text.contains(QStringLiteral(">Vertical<")));
    EXPECT_TRUE(text.contains(QStringLiteral("Arial"))) << "font face kept";
}

TEST(Metafile, AMillionPointCurveIsThinnedToTheColumnsYetKeepsItsEnvelope)
{
    // A curve that swings between two levels at every point: each device column must still
    // reach both levels, but with a handful of vertices instead of thousands.
    constexpr int kPoints = 1000000;
    QPolygonF curve;
    curve.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i)
        curve << QPointF(50 + 700.0 * i / (kPoints - 1), (i % 2) ? 100 : 200);

    QTemporaryDir dir;
    for (Format format : {Format::Wmf, Format::Emf}) {
        MetafileDevice device(format, QSize(800, 300));
        QPainter painter(&device);
        // The background gives libwmf the picture's extent (it sizes its output to the ink).
        painter.fillRect(QRect(0, 0, 800, 300), Qt::white);
        painter.setPen(QPen(Qt::red, 0));
        painter.drawPolyline(curve);
        painter.end();
        // A million vertices could not fit in 64 KiB, so the size alone shows the curve was
        // thinned.
        EXPECT_LT(device.data().size(), 64 * 1024) << "a few vertices per column, not one per point";
        const QString path =
            dir.filePath(format == Format::Wmf ? QStringLiteral("curve.wmf") : QStringLiteral("curve.emf"));
        device.save(path);
        // Only the WMF is read back; the EMF is checked for size alone.
        if (format != Format::Wmf)
            continue;
        const QString svg = readers::wmfToSvg(path);
        const auto lines = polylinesOf(svg);
        // The background is a fill, so the curve should be the only polyline in the SVG.
        ASSERT_EQ(lines.size(), 1u);
        const QSizeF svgSize = svgSizeOf(svg);
        ASSERT_GT(svgSize.width(), 0);
        std::map<int, std::pair<double, double>> columns;
        for (QPointF p : lines.front().points) {
            // libwmf sizes its output to the ink, so the points are scaled back to the 800 × 300
            // device before they are sorted into columns.
            p = QPointF(p.x() * 800 / svgSize.width(), p.y() * 300 / svgSize.height());
            auto [it, inserted] = columns.try_emplace(qRound(p.x()), p.y(), p.y());
            it->second.first = std::min(it->second.first, p.y());
            it->second.second = std::max(it->second.second, p.y());
        }
        // Columns are keyed by rounded x; the test requires at most four vertices per column, at
        // least 690 of the roughly 700 columns the curve crosses, and both levels in each one.
        EXPECT_LE(lines.front().points.size(), 4 * columns.size());
        EXPECT_GE(columns.size(), 690u);
        for (const auto &[x, span] : columns) {
            EXPECT_NEAR(span.first, 100, 1.0) << "column " << x;
            EXPECT_NEAR(span.second, 200, 1.0) << "column " << x;
        }
    }
}

TEST(Metafile, NeverPaintedDeviceGivesAValidEmptyPicture)
{
    QTemporaryDir dir;
    // No painter is ever opened on these devices.
    MetafileDevice wmf(Format::Wmf, QSize(120, 80));
    const QString wmfPath = dir.filePath(QStringLiteral("empty.wmf"));
    wmf.save(wmfPath);
    EXPECT_TRUE(readers::wmfToSvg(wmfPath).contains(QStringLiteral(R"(width="120" height="80")")));

    MetafileDevice emf(Format::Emf, QSize(120, 80));
    const QByteArray bytes = emf.data();
    // In the EMF header, offset 40 holds the " EMF" signature and offset 48 the file's total size;
    // the size check keeps both reads inside the data.
    ASSERT_GE(bytes.size(), 108);
    EXPECT_EQ(bytes.mid(40, 4), QByteArray(" EMF"));
    quint32 declared = 0;
    std::memcpy(&declared, bytes.constData() + 48, 4);
    EXPECT_EQ(declared, quint32(bytes.size())) << "header counts the whole file";
}

TEST(Metafile, TextNamesTheClassicFaceItsFreeStandInTakesThePlaceOf)
{
    // fontconfig resolves the classic faces to their metric-compatible free faces here; the
    // files name the classic face, whichever of the two was asked for.
    const struct
    {
        const char *asked;
        const char *named;
    } cases[] = {
        {"Arial", "Arial"},
        {"Liberation Sans", "Arial"},
        {"Times New Roman", "Times New Roman"},
        {"Liberation Serif", "Times New Roman"},
        {"Courier New", "Courier New"},
        {"Liberation Mono", "Courier New"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(talvex::metafile::MetafileFaceName(QFont(QString::fromLatin1(c.asked))),
                  QString::fromLatin1(c.named));
    }
    // A face without a classic original is named as it resolves, never by a generic alias
    // such as "Sans Serif" that readers elsewhere do not have.
    const QFont generic(QStringLiteral("Sans Serif"));
    // A generic alias is named as the family QFontInfo resolves it to, not by the alias itself.
    EXPECT_EQ(talvex::metafile::MetafileFaceName(generic), QFontInfo(generic).family());
}

TEST(Metafile, SavingIntoAMissingFolderThrowsAClearError)
{
    QTemporaryDir dir;
    MetafileDevice device(Format::Emf, QSize(10, 10));
    // FAIL() is reached only when save() returns without throwing.
    try {
        device.save(dir.filePath(QStringLiteral("missing/chart.emf")));
        FAIL() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("Cannot write file"), std::string::npos);
    }
}

} // namespace
