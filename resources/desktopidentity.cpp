#include "resources/desktopidentity.h"

#include <QDirIterator>
#include <QPixmap>
#include <QResource>

#include <png.h>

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

} // namespace

QString DesktopFileName()
{
    return QStringLiteral(TALVEX_APP_ID);
}

QIcon ApplicationIcon()
{
    // The build puts each size under its theme folder (":/talvex/icons/48x48/apps/...").
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/talvex/icons"), QDir::Files, QDirIterator::Subdirectories);
    while (sizes.hasNext()) {
        const QImage image = decodeIconSize(sizes.next());
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace talvex
