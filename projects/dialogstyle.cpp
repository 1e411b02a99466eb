#include "projects/dialogstyle.h"

#include <QDialog>
#include <QFont>

namespace talvex {

void ApplyProjectDialogStyle(QDialog &dialog)
{
    dialog.setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog.setFixedSize(dialog.size());
    // The form's pixel metrics are laid out for this font; a .ui file can only give a
    // point size, so the pixel size is set here.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    dialog.setFont(font);
}

} // namespace talvex
