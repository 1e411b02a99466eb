// talvex-batch --map: the program itself writes the map, as the window draws it, in the
// format the file name asks for; readers other than ours open it.
#include "map/mappicture.h"
#include "tests/support/batchprogram.h"
#include "tests/support/picturereaders.h"
#include "tests/support/scratchfolder.h"
#include "tests/support/workedexamples.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace talvex {
namespace {

namespace readers = talvex::testing;
using testing::BatchArguments;
using testing::BatchProgramRun;
using testing::RunBatchProgram;

const QStringList FirstExample = BatchArguments(testing::FirstExample);

BatchProgramRun RunBatch(const QStringList &arguments)
{
    return RunBatchProgram(QStringLiteral(TALVEX_BATCH_EXE), arguments);
}

QStringList With(QStringList arguments, const QStringList &more)
{
    return arguments << more;
}

class MapBatchTest : public ::testing::Test
{
protected:
    QString file(const char *name) const { return QString::fromStdString(scratch.file(name)); }
    const testing::ScratchFolder scratch;
};

TEST_F(MapBatchTest, WritesTheMapInTheFormatOfTheExtension)
{
    const CalculationData data = Calculated(testing::FirstExample);
    struct Case
    {
        const char *name;
        QStringList extra;
        int metresPerPixel;
        QByteArray magic;
    };
    const Case cases[] = {
        {"map.png", {}, 1, QByteArray("\x89PNG", 4)},
        {"map.BMP", {}, 1, QByteArray("BM")},
        {"coarse.png", {QStringLiteral("--map-scale"), QStringLiteral("4")}, 4, QByteArray("\x89PNG", 4)},
    };
    for (const Case &c : cases) {
        const BatchProgramRun run =
            RunBatch(With(With(FirstExample, {QStringLiteral("--map"), file(c.name)}), c.extra));
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        QFile written(file(c.name));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(written.read(c.magic.size()), c.magic) << c.name;
        const QImage expected = map::MapPicture(data, map::MapGeometry{2270, 200, c.metresPerPixel}).renderWhole();
        EXPECT_EQ(readers::readWithImageMagick(file(c.name)), expected) << c.name;
    }
}

TEST_F(MapBatchTest, RefusesWhatItCannotWrite)
{
    struct Case
    {
        QStringList extra;
        int status;
        const char *message;
    };
    const QString map = file("map.png");
    const Case cases[] = {
        {{QStringLiteral("--map"), file("map.jpg")}, 1, "must end in .png or .bmp"},
        {{QStringLiteral("--map"), map, QStringLiteral("--map-scale"), QStringLiteral("0")},
         1,
         "--map-scale needs a whole number"},
        {{QStringLiteral("--map"), map, QStringLiteral("--map-scale"), QStringLiteral("2.5")},
         1,
         "--map-scale needs a whole number"},
        {{QStringLiteral("--map-scale"), QStringLiteral("2")}, 1, "--map-scale needs --map"},
        {{QStringLiteral("--map"), file("no such folder/map.png")}, 6, "Cannot write file"},
    };
    for (const Case &c : cases) {
        const BatchProgramRun run = RunBatch(With(FirstExample, c.extra));
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << run.err.toStdString();
    }
    EXPECT_TRUE(scratch.names().empty());
}

// A scale the user asks for whose picture would pass the bounds every picture keeps is
// refused before anything is drawn, naming the finest scale allowed.
TEST_F(MapBatchTest, AScaleWhosePictureWouldPassTheBoundsIsRefused)
{
    QStringList arguments = FirstExample;
    arguments[0] = QStringLiteral("MAC=0.0005");
    const BatchProgramRun run = RunBatch(With(
        arguments, {QStringLiteral("--map"), file("long.png"), QStringLiteral("--map-scale"), QStringLiteral("1")}));
    EXPECT_EQ(run.status, 6);
    EXPECT_TRUE(run.err.contains(QStringLiteral("1 m per pixel would be 47500 x 8930 pixels")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("the finest scale allowed for this map is --map-scale 3")))
        << run.err.toStdString();
    EXPECT_TRUE(scratch.names().empty());
}

// MAC 0.0005 with the first example otherwise: 47,500 x 8,930 pixels at one metre per
// pixel, which LibreOffice and ImageMagick refuse to open. By default the tool writes it at
// the first scale they open, says so, and both open it.
TEST_F(MapBatchTest, TheLongCaseOpensInImageMagickAndLibreOffice)
{
    QStringList arguments = FirstExample;
    arguments[0] = QStringLiteral("MAC=0.0005");
    const BatchProgramRun run = RunBatch(With(arguments, {QStringLiteral("--map"), file("long.png")}));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("47500 x 8930 pixels"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("3 m per pixel (15854 x 2998 pixels)"))) << run.err.toStdString();

    EXPECT_EQ(readers::identifyWithImageMagick(file("long.png")), QSize(15854, 2998));
    // The rows around the axis, where every class and the crosses are, decoded by
    // ImageMagick, against the same rows drawn here.
    testing::WorkedExample e = testing::FirstExample;
    e.mac = 0.0005f;
    const CalculationData data = Calculated(e);
    const map::MapGeometry geometry{static_cast<int>(data.profile.size()), 4450, 3};
    ASSERT_EQ(geometry.size(), QSize(15854, 2998));
    const QRect strip(0, geometry.centre() - 40, geometry.width(), 80);
    QImage expected(strip.size(), QImage::Format_RGB32);
    map::MapPicture(data, geometry).render(expected, strip.topLeft(), 2);
    EXPECT_EQ(readers::readWithImageMagick(file("long.png"), strip), expected);

    // LibreOffice places the picture on a page of a PDF.
    const QString pdf = readers::convertWithLibreOffice(file("long.png"), QStringLiteral("pdf"),
                                                        QString::fromStdString(scratch.path()));
    ASSERT_FALSE(pdf.isEmpty());
    QString images;
    ASSERT_TRUE(readers::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}, 60000, &images));
    EXPECT_EQ(images.count(QStringLiteral(" image ")), 1) << images.toStdString();
}

} // namespace
} // namespace talvex
