#include "resources/desktopidentity.h"

#include <QDirIterator>
#include <QImageReader>
#include <QPixmap>

namespace talvex {

QString DesktopFileName()
{
    return QStringLiteral(TALVEX_APP_ID);
}

QIcon ApplicationIcon()
{
    // The build puts each size under its theme folder (":/talvex/icons/48x48/apps/...").
    // Each is read as the PNG it is. A reader left to find the format itself first asks
    // every image format plugin installed whether it reads the file, which loads them all
    // (with Qt SVG and the JPEG library) at every start of the program.
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/talvex/icons"), QDir::Files, QDirIterator::Subdirectories);
    while (sizes.hasNext()) {
        QImageReader reader(sizes.next(), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

} // namespace talvex
