#include "resources/desktopidentity.h"

#include <QDirIterator>

namespace talvex {

QString DesktopFileName()
{
    return QStringLiteral(TALVEX_APP_ID);
}

QIcon ApplicationIcon()
{
    // The build puts each size under its theme folder (":/talvex/icons/48x48/apps/...").
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/talvex/icons"), QDir::Files, QDirIterator::Subdirectories);
    while (sizes.hasNext())
        icon.addFile(sizes.next());
    return icon;
}

} // namespace talvex
