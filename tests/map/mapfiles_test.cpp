// The map's preview made from bands, and its files written band by band, read back by
// ImageMagick (never only by our own code).
#include "map/mapfiles.h"
#include "map/mappicture.h"
#include "map/mappreview.h"
#include "tests/support/picturereaders.h"
#include "tests/support/workedexamples.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace talvex {
namespace {

namespace readers = talvex::testing;
using map::MapGeometry;

MapGeometry GeometryOf(const CalculationData &data, int metresPerPixel = 1)
{
    const map::HalfWidthSearch search = map::LateralHalfWidth(data.profile, data.source.MAC, data.source.U);
    return MapGeometry{static_cast<int>(data.profile.size()), search.halfWidth, metresPerPixel};
}

QImage PreviewFromBands(const map::MapPicture &picture, QSize previewSize, int bandRows)
{
    map::PreviewScaler scaler(picture.geometry().size(), previewSize);
    const int height = picture.geometry().height();
    for (int top = 0; top < height; top += bandRows) {
        QImage band(picture.geometry().width(), std::min(bandRows, height - top), QImage::Format_RGB32);
        picture.render(band, QPoint(0, top));
        scaler.addRows(band, top);
    }
    return scaler.preview();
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

// The preview made from bands of any height is one picture, and it is the picture scaled
// as the toolkit scales it: pixel for pixel when enlarged, smoothly when shrunk.
TEST(MapPreview, MadeFromBandsAsTheWholePictureScaled)
{
    const CalculationData data = Calculated(testing::FirstExample);
    const map::MapPicture picture(data, GeometryOf(data));
    const QImage whole = picture.renderWhole();

    const QSize enlarged = map::PreviewSize(whole.size(), 2000);
    const QImage big = PreviewFromBands(picture, enlarged, 64);
    EXPECT_EQ(big, whole.scaled(enlarged, Qt::IgnoreAspectRatio, Qt::FastTransformation));

    const QSize shrunk = map::PreviewSize(whole.size(), 700);
    const QImage small = PreviewFromBands(picture, shrunk, 64);
    for (int rows : {1, 5, 430})
        EXPECT_EQ(PreviewFromBands(picture, shrunk, rows), small) << rows << " rows a band";
    const QImage smooth = whole.scaled(shrunk, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ASSERT_EQ(small.size(), smooth.size());
    long long total = 0;
    int largest = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) {
            const QRgb a = small.pixel(x, y), b = smooth.pixel(x, y);
            const int d =
                std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            total += d;
            largest = std::max(largest, d);
        }
    EXPECT_LT(double(total) / (small.width() * small.height()), 1.0) << "mean difference of a channel";
    EXPECT_LE(largest, 48);
}

class MapFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString file(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

// Both formats, at one metre and at three metres per pixel, hold exactly the picture.
TEST_F(MapFileTest, BmpAndPngHoldEveryPixelAsImageMagickReadsThem)
{
    const CalculationData data = Calculated(testing::FirstExample);
    for (int k : {1, 3}) {
        const map::MapPicture picture(data, GeometryOf(data, k));
        const QImage whole = picture.renderWhole();
        for (const char *name : {"map.bmp", "map.png"}) {
            const QString path = file(name);
            const std::optional<map::MapFileFormat> format = map::FormatOfFileName(path);
            ASSERT_TRUE(format);
            map::WriteMapFile(picture, path, *format, {}, 2);
            EXPECT_EQ(readers::readWithImageMagick(path), whole) << name << " at " << k << " m per pixel";
        }
    }
    // The bitmap is the one the toolkit's own writer makes of the same picture.
    const QImage whole = map::MapPicture(data, GeometryOf(data)).renderWhole();
    map::WriteMapFile(map::MapPicture(data, GeometryOf(data)), file("streamed.bmp"), map::MapFileFormat::Bmp);
    QBuffer toolkit;
    toolkit.open(QIODevice::WriteOnly);
    ASSERT_TRUE(whole.save(&toolkit, "BMP"));
    QFile streamed(file("streamed.bmp"));
    ASSERT_TRUE(streamed.open(QIODevice::ReadOnly));
    EXPECT_EQ(streamed.readAll(), toolkit.data());
}

TEST_F(MapFileTest, CancelledOrFailedWritesLeaveTheOldFile)
{
    // A map of several bands: MAC ten times lower than the first example's.
    testing::WorkedExample lower = testing::FirstExample;
    lower.mac = 0.005f;
    const CalculationData data = Calculated(lower);
    const map::MapPicture picture(data, GeometryOf(data));
    const QString path = file("MAC_plot.png");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old picture");
    old.close();

    int calls = 0;
    EXPECT_THROW(map::WriteMapFile(picture, path, map::MapFileFormat::Png,
                                   [&](int done, int total) {
                                       EXPECT_LE(done, total);
                                       return ++calls < 3;
                                   }),
                 map::MapWriteCancelled);
    EXPECT_EQ(calls, 3);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old picture"));
    old.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("MAC_plot.png")})
        << "no temporary file left behind";

    try {
        map::WriteMapFile(picture, file("no such folder/map.bmp"), map::MapFileFormat::Bmp);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("Cannot write file"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("map.bmp"), std::string::npos) << error.what();
    }
}

TEST(MapFileNames, TheExtensionChoosesTheFormat)
{
    EXPECT_EQ(map::FormatOfFileName(QStringLiteral("a/b.PNG")), map::MapFileFormat::Png);
    EXPECT_EQ(map::FormatOfFileName(QStringLiteral("b.bmp")), map::MapFileFormat::Bmp);
    EXPECT_FALSE(map::FormatOfFileName(QStringLiteral("b.jpg")));
    EXPECT_FALSE(map::FormatOfFileName(QStringLiteral("png")));
    // A bitmap's sizes are 32-bit: a map of 4 GiB or more can only be a PNG.
    const MapGeometry huge{1'000'001, 1'000'000, 1};
    EXPECT_FALSE(map::FitsFormat(huge, map::MapFileFormat::Bmp));
    EXPECT_TRUE(map::FitsFormat(huge, map::MapFileFormat::Png));
    EXPECT_TRUE(map::FitsFormat(MapGeometry{47'470, 4'450, 1}, map::MapFileFormat::Bmp));
}

} // namespace
} // namespace talvex
