#pragma once

// The program's widget style: the style the toolkit would choose (or the one asked for
// with -style or QT_STYLE_OVERRIDE), with one change that keeps the start fast.

#include <QProxyStyle>

namespace talvex {

class ApplicationStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Wraps `baseStyle`, the application's own style, and takes it over.
    explicit ApplicationStyle(QStyle *baseStyle);

    // The extension arrows of menu bars and tool bars come from the style's built-in
    // pixmaps. The stock icon is a PNG file whose format the toolkit finds by asking
    // every image format plugin installed, which loads them all (with Qt SVG and the
    // JPEG library) when the main window's menu bar is built, at every start.
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};

} // namespace talvex
