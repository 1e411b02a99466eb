/*
 * Writes the map picture to PNG or BMP files. PaintInBands renders the picture into one reused
 * band image, plus one shorter image for a final partial band, and hands each band to a sink.
 * WriteMapFile feeds those bands to a row writer inside an atomic file write and asks the progress
 * callback between bands. WritePictureFile sends a picture already in memory through the same
 * writers. BMP rows go bottom up, so bands are painted from the bottom and each band's rows are
 * sent in reverse.
 */
#include "map/mapfiles.h"

#include "map/mappicture.h"
#include "map/rowwriters.h"
#include "platform/atomicfile/qtatomicfile.h"

#include <QDir>
#include <QIODevice>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace talvex::map {
namespace {

std::unique_ptr<RowWriter> MakeWriter(MapFileFormat format, QIODevice &device, QSize size)
{
    // Any format other than Png gets the BMP writer.
    return format == MapFileFormat::Png ? MakePngWriter(device, size) : MakeBmpWriter(device, size);
}

void WriteRows(RowWriter &writer, const QImage &band)
{
    for (int i = 0; i < band.height(); ++i) {
        // A bottom-up writer takes the band's last row first. Together with bands painted from the
        // bottom, the file receives the whole picture's rows in reverse order.
        const int row = writer.bottomUp() ? band.height() - 1 - i : i;
        writer.writeRow(reinterpret_cast<const QRgb *>(band.constScanLine(row)));
    }
}

} // namespace

std::optional<MapFileFormat> FormatOfFileName(const QString &path)
{
    // Only the formats listed in MapFileFormats are accepted, so any other picture type the table
    // recognises gives nullopt.
    const std::optional<formats::PictureFormat> named = formats::PictureFormatOfPath(path.toStdString());
    for (const MapFileFormatInfo &info : MapFileFormats) {
        if (named == info.picture)
            return info.format;
    }
    return std::nullopt;
}

int BandRows(int pictureWidth)
{
    // 2 << 20 is 2,097,152 pixels. A width of 16,030 gives 130 rows, a width of 1,000 gives 2,097
    // cut to 512, and a width of 1,000,000 gives 2 raised to 16.
    constexpr int BandPixels = 2 << 20;
    return std::clamp(BandPixels / std::max(1, pictureWidth), 16, 512);
}

bool PaintInBands(const MapPicture &picture, bool bottomUp, int threads,
                  const std::function<void(const QImage &band, int firstRow)> &sink,
                  const std::function<bool()> &keepGoing)
{
    const MapGeometry &geometry = picture.geometry();
    const int height = geometry.height();
    const int rows = BandRows(geometry.width());
    // The band is allocated once and repainted for each band. A null image means it could not be
    // allocated, which is reported as std::bad_alloc.
    QImage band(geometry.width(), rows, QImage::Format_RGB32);
    if (band.isNull())
        throw std::bad_alloc();
    QImage shortBand;
    // For example, a height of 1,030 with 130 rows gives 8 bands, the last holding 1,030 - 910 =
    // 120 rows.
    const int bands = (height + rows - 1) / rows;
    for (int i = 0; i < bands; ++i) {
        // Asked before each band, so a stop returns false after the sink has seen only part of the
        // picture.
        if (keepGoing && !keepGoing())
            return false;
        // Only the last band can be short, so when painting bottom up it is the first one painted.
        const int index = bottomUp ? bands - 1 - i : i;
        const int top = index * rows;
        const int count = std::min(rows, height - top);
        // The last band may be shorter.
        if (count != rows && shortBand.isNull()) {
            shortBand = QImage(geometry.width(), count, QImage::Format_RGB32);
            if (shortBand.isNull())
                throw std::bad_alloc();
        }
        QImage &target = count == rows ? band : shortBand;
        picture.render(target, QPoint(0, top), threads);
        sink(target, top);
    }
    return true;
}

void WriteMapFile(const MapPicture &picture, const QString &path, MapFileFormat format,
                  const MapWriteProgress &progress, int threads)
{
    const MapGeometry &geometry = picture.geometry();
    // Refused before any file is opened, so a previous file stays untouched.
    if (!FitsFormat(geometry, format))
        throw std::runtime_error(QStringLiteral("Cannot write file %1: a picture of %2 x %3 pixels is too large for a "
                                                "bitmap file; choose PNG or a coarser scale")
                                     .arg(QDir::toNativeSeparators(path))
                                     .arg(geometry.width())
                                     .arg(geometry.height())
                                     .toStdString());
    const bool bottomUp = format == MapFileFormat::Bmp;
    bool complete = false;
    try {
        // Returning false from this function leaves the previous file and makes the call return
        // false, which becomes MapWriteCancelled below.
        complete = writeFileAtomicallyUnlessCancelled(path, [&](QIODevice &device) {
            std::unique_ptr<RowWriter> writer = MakeWriter(format, device, geometry.size());
            int rowsDone = 0;
            if (!PaintInBands(
                    picture, bottomUp, threads,
                    [&](const QImage &band, int) {
                        WriteRows(*writer, band);
                        rowsDone += band.height();
                    },
                    [&] { return !progress || progress(rowsDone, geometry.height()); }))
                return false;
            writer->finish();
            return true;
        });
    } catch (const std::runtime_error &error) {
        // writeFileAtomically's own failures already name the file; an encoder's do not.
        const std::string text = error.what();
        // rfind at position 0 tests for the prefix, so a message already naming the file is not
        // wrapped twice.
        if (text.rfind("Cannot write file", 0) == 0)
            throw;
        throw std::runtime_error(QStringLiteral("Cannot write file %1: %2")
                                     .arg(QDir::toNativeSeparators(path), QString::fromStdString(text))
                                     .toStdString());
    }
    if (!complete)
        throw MapWriteCancelled();
}

void WritePictureFile(const QImage &picture, const QString &path, MapFileFormat format)
{
    // WriteRows reads every scan line as QRgb pixels, so the picture must be RGB32. This path has
    // no size check and no cancellation.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    writeFileAtomically(path, [&](QIODevice &device) {
        std::unique_ptr<RowWriter> writer = MakeWriter(format, device, rgb.size());
        WriteRows(*writer, rgb);
        writer->finish();
        return true;
    });
}

} // namespace talvex::map
