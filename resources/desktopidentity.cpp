#include "resources/desktopidentity.h"

#include <QDirIterator>
#include <QPixmap>
#include <QResource>

#include <png.h>

#include <future>
#include <system_error>
#include <utility>
#include <vector>

namespace talvex {
namespace {

// One size of the icon, decoded by libpng straight into the image's memory. The
// toolkit's own reader would first ask every image format plugin installed whether it
// reads the file (reading each plugin's description from disk) and then set up its PNG
// handler: together a few milliseconds of every start, for six pictures of at most
// 64 × 64 pixels.
QImage decodeIconSize(const QString &path)
{
    const QResource resource(path);
    const QByteArray bytes = resource.uncompressedData();
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.constData(), static_cast<size_t>(bytes.size())))
        return {};
    // QImage::Format_ARGB32 holds each pixel as one 32-bit word 0xAARRGGBB in the
    // machine's byte order, with straight (not premultiplied) alpha, as libpng gives it.
    png.format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage image(static_cast<int>(png.width), static_cast<int>(png.height), QImage::Format_ARGB32);
    if (image.isNull()
        || !png_image_finish_read(&png, nullptr, image.bits(), static_cast<png_int_32>(image.bytesPerLine()),
                                  nullptr)) {
        png_image_free(&png);
        return {};
    }
    return image;
}

// Every size built into the program (":/talvex/icons/48x48/apps/..."), decoded.
std::vector<QImage> decodeAllSizes()
{
    std::vector<QImage> images;
    QDirIterator sizes(QStringLiteral(":/talvex/icons"), QDir::Files, QDirIterator::Subdirectories);
    while (sizes.hasNext()) {
        QImage image = decodeIconSize(sizes.next());
        if (!image.isNull())
            images.push_back(std::move(image));
    }
    return images;
}

// The sizes being decoded in the background; not valid when that was never started or no
// thread could be had. Used by the main thread only.
std::future<std::vector<QImage>> &backgroundDecoding()
{
    static std::future<std::vector<QImage>> decoding;
    return decoding;
}

} // namespace

QString DesktopFileName()
{
    return QStringLiteral(TALVEX_APP_ID);
}

void StartDecodingApplicationIcon()
{
    if (backgroundDecoding().valid())
        return;
    try {
        backgroundDecoding() = std::async(std::launch::async, decodeAllSizes);
    } catch (const std::system_error &) {
        // No thread to be had: ApplicationIcon decodes the sizes itself.
    }
}

QIcon ApplicationIcon()
{
    // Taken once: a later call decodes the sizes again.
    const std::vector<QImage> images = backgroundDecoding().valid() ? backgroundDecoding().get() : decodeAllSizes();
    QIcon icon;
    for (const QImage &image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

} // namespace talvex
