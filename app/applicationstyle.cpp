/*
 * A proxy over the application's own style that changes only the icons of the horizontal and
 * vertical tool bar extension arrows.
 */
#include "app/applicationstyle.h"

namespace talvex {

ApplicationStyle::ApplicationStyle(QStyle *baseStyle)
    : QProxyStyle(baseStyle)
{
}

QIcon ApplicationStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                                     const QWidget *widget) const
{
    if (standardIcon == SP_ToolBarHorizontalExtensionButton || standardIcon == SP_ToolBarVerticalExtensionButton)
        return QIcon(baseStyle()->standardPixmap(standardIcon, option, widget));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

} // namespace talvex
