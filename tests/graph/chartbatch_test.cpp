// talvex-batch --chart: the program itself writes the chart, drawn as the graph window
// draws it, in each of its formats, and a reader other than ours opens every file.
#include "graph/chartpictures.h"
#include "graph/concentrationchart.h"
#include "tests/support/batchprogram.h"
#include "tests/support/picturereaders.h"
#include "tests/support/scratchfolder.h"
#include "tests/support/workedexamples.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace talvex {
namespace {

namespace readers = talvex::testing;
using testing::BatchArguments;
using testing::BatchProgramRun;
using testing::RunBatchProgram;

// Runs the batch program on the first worked example's arguments with extra appended. The result
// carries the exit status and standard error.
BatchProgramRun RunBatch(const QStringList &extra)
{
    return RunBatchProgram(QStringLiteral(TALVEX_BATCH_EXE), BatchArguments(testing::FirstExample) + extra);
}

// The smallest rectangle holding the chart's red curve.
QRect RedBounds(const QImage &image)
{
    // Unions a one-pixel rectangle for each reddish pixel while scanning every pixel. An image
    // without red gives an empty QRect.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (readers::isReddish(image.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Two drawings of one curve: the same place within a few pixels.
void ExpectSameCurve(const QRect &actual, const QRect &expected, const char *what)
{
    ASSERT_FALSE(actual.isEmpty()) << what << ": no red curve";
    // Each edge may differ by up to 4 pixels, to allow for renderers that round or antialias
    // differently. The ASSERT above only ends this helper, not the test.
    const int tolerance = 4;
    EXPECT_NEAR(actual.left(), expected.left(), tolerance) << what;
    EXPECT_NEAR(actual.right(), expected.right(), tolerance) << what;
    EXPECT_NEAR(actual.top(), expected.top(), tolerance) << what;
    EXPECT_NEAR(actual.bottom(), expected.bottom(), tolerance) << what;
}

class ChartBatchTest : public ::testing::Test
{
protected:
    // Paths point inside this test's own scratch folder, so one test's files never meet another's.
    QString file(const QString &name) const { return QString::fromStdString(scratch.file(name.toStdString())); }
    QString folder() const { return QString::fromStdString(scratch.path()); }
    const testing::ScratchFolder scratch;
};

TEST_F(ChartBatchTest, WritesEveryFormatAndEachOpensInAnIndependentReader)
{
    // What the window's "Save chart" writes for the same chart, at the same size.
    const QSize size(800, 500);
    // The reference is drawn in this process as the window shows it, at 800 by 500. It is
    // converted to RGB32 so its pixels compare with the files read back.
    const std::unique_ptr<QCustomPlot> chart = MakeConcentrationChart(Calculated(testing::FirstExample), size);
    const QImage screen = ChartImageAsShown(*chart).convertToFormat(QImage::Format_RGB32);
    const QRect curve = RedBounds(screen);
    // A curve more than 600 pixels wide shows the reference really holds the chart.
    ASSERT_GT(curve.width(), 600);

    for (const char *extension : {"png", "bmp", "svg", "pdf", "wmf", "emf"}) {
        const QString path = file(QStringLiteral("chart.") + QLatin1String(extension));
        const BatchProgramRun run =
            RunBatch({QStringLiteral("--chart"), path, QStringLiteral("--chart-size"), QStringLiteral("800x500")});
        ASSERT_EQ(run.status, 0) << extension << ": " << run.err.toStdString();
        const QString format = QLatin1String(extension);
        if (format == QStringLiteral("png") || format == QStringLiteral("bmp")) {
            // The raster formats must match the reference pixel for pixel.
            EXPECT_EQ(readers::readWithImageMagick(path), screen) << extension << " holds the chart as drawn";
        } else if (format == QStringLiteral("svg")) {
            QString output;
            // xmllint only checks that the SVG is well-formed XML; rsvg-convert then draws it for
            // the curve check.
            EXPECT_TRUE(readers::runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}, 60000, &output))
                << output.toStdString();
            const QString png = path + QStringLiteral(".png");
            ASSERT_TRUE(
                readers::runTool(QStringLiteral("rsvg-convert"), {QStringLiteral("-o"), png, path}, 60000, &output))
                << output.toStdString();
            const QImage rendered = QImage(png).convertToFormat(QImage::Format_RGB32);
            // The SVG gives its size in millimetres; the renderer rounds the pixels up.
            EXPECT_NEAR(rendered.width(), size.width(), 1);
            EXPECT_NEAR(rendered.height(), size.height(), 1);
            ExpectSameCurve(RedBounds(rendered), curve, extension);
        } else if (format == QStringLiteral("pdf")) {
            QString info;
            ASSERT_TRUE(readers::runTool(QStringLiteral("pdfinfo"), {path}, 60000, &info)) << info.toStdString();
            // 800 by 500 pixels at 96 dpi make 600 by 375 points, since 800 * 72 / 96 = 600 and
            // 500 * 72 / 96 = 375.
            EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+600 x 375 pts"))))
                << info.toStdString();
            QString fonts;
            ASSERT_TRUE(readers::runTool(QStringLiteral("pdffonts"), {path}, 60000, &fonts));
            // The first two lines of pdffonts output are its header. Each further row names one
            // font, and " yes " in it is taken as the embedded column.
            const QStringList rows = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
            EXPECT_FALSE(rows.isEmpty()) << "the labels are text";
            for (const QString &row : rows)
                EXPECT_TRUE(row.contains(QStringLiteral(" yes "))) << "embedded: " << row.toStdString();
            // Drawn back at 96 dpi, so the page again gives about 800 by 500 pixels. With
            // -singlefile, the output is the path plus .png.
            ASSERT_TRUE(readers::runTool(QStringLiteral("pdftoppm"),
                                         {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                                          QStringLiteral("-singlefile"), path, path},
                                         60000));
            const QImage rendered = QImage(path + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
            // poppler rounds the page's pixels up.
            EXPECT_NEAR(rendered.width(), size.width(), 1);
            EXPECT_NEAR(rendered.height(), size.height(), 1);
            ExpectSameCurve(RedBounds(rendered), curve, extension);
        } else if (format == QStringLiteral("wmf")) {
            // For WMF and EMF, only the presence of red is checked, not where the curve lies.
            const QImage rendered = readers::wmfToImage(path);
            ASSERT_FALSE(rendered.isNull());
            EXPECT_FALSE(RedBounds(rendered).isEmpty()) << "libwmf draws the red curve";
        } else {
            const QString png = readers::convertWithLibreOffice(path, QStringLiteral("png"), folder());
            ASSERT_FALSE(png.isEmpty());
            EXPECT_FALSE(RedBounds(QImage(png).convertToFormat(QImage::Format_RGB32)).isEmpty())
                << "LibreOffice draws the red curve";
        }
    }
}

TEST_F(ChartBatchTest, TheDefaultSizeAndWhatItRefuses)
{
    // Without --chart-size, the chart is 1000 by 600.
    const BatchProgramRun plain = RunBatch({QStringLiteral("--chart"), file(QStringLiteral("chart.png"))});
    ASSERT_EQ(plain.status, 0) << plain.err.toStdString();
    EXPECT_EQ(readers::identifyWithImageMagick(file(QStringLiteral("chart.png"))), QSize(1000, 600));

    struct Case
    {
        QStringList extra;
        int status;
        const char *message;
    };
    // Argument errors end with status 1 and a write failure with status 6. 16000x16000 is 256
    // million pixels, over the 128 million limit. 20x20 is refused with the same message as a size
    // without a height.
    const Case cases[] = {
        {{QStringLiteral("--chart"), file(QStringLiteral("chart.jpg"))}, 1, "must end in .png, .bmp, .svg"},
        {{QStringLiteral("--chart"), file(QStringLiteral("c.svg")), QStringLiteral("--chart-size"),
          QStringLiteral("800")},
         1,
         "--chart-size needs WIDTHxHEIGHT"},
        {{QStringLiteral("--chart"), file(QStringLiteral("c.svg")), QStringLiteral("--chart-size"),
          QStringLiteral("20x20")},
         1,
         "--chart-size needs WIDTHxHEIGHT"},
        {{QStringLiteral("--chart"), file(QStringLiteral("c.png")), QStringLiteral("--chart-size"),
          QStringLiteral("16000x16000")},
         1,
         "at most 128 million in all"},
        {{QStringLiteral("--chart-size"), QStringLiteral("800x500")}, 1, "--chart-size needs --chart"},
        {{QStringLiteral("--chart"), file(QStringLiteral("no such folder/chart.pdf"))}, 6, "Cannot write file"},
    };
    for (const Case &c : cases) {
        const BatchProgramRun run = RunBatch(c.extra);
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << run.err.toStdString();
    }
    // None of the refused runs left a file; only the first run's chart.png is in the folder.
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"chart.png"});
}

} // namespace
} // namespace talvex
