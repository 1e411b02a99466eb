// The main window and the boxes it opens carry the program's icon at every size a title
// bar, task bar or switcher draws it (16 to 64 pixels), so they draw it sharp; the larger
// sizes the theme installs are not sent with each window.
#include "resources/desktopidentity.h"
#include "tests/app/childscenarios.h"
#include "tests/support/mainwindowfixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QStyle>

namespace talvex::testing {
namespace {

using DesktopIdentityTest = MainWindowTest;

TEST_F(DesktopIdentityTest, WindowsCarryTheIconAtEveryWindowIconSize)
{
    QMessageBox box; // any window the program opens without an icon of its own
    for (const QWidget *window : {static_cast<QWidget *>(form.get()), static_cast<QWidget *>(&box)}) {
        const QList<QSize> sizes = window->windowIcon().availableSizes();
        EXPECT_EQ(sizes.size(), 6) << window->metaObject()->className();
        for (int size : {16, 22, 24, 32, 48, 64}) {
            EXPECT_TRUE(sizes.contains(QSize(size, size))) << window->metaObject()->className() << " " << size;
            // Drawn, not an empty square: the rounded tile leaves the corners clear
            // and fills the middle.
            const QImage image = window->windowIcon().pixmap(QSize(size, size)).toImage();
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
            EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
        }
    }
    // Window managers match the windows to the installed menu entry by this name.
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.example.Talvex"));
}

// The program decodes its icon without the toolkit's image reader, on the spot or in the
// background; each size is still the picture that reader gives, pixel for pixel, alpha
// and colours in their places.
TEST_F(DesktopIdentityTest, TheIconHasThePixelsOfItsPngs)
{
    const QIcon onTheSpot = QGuiApplication::windowIcon();
    StartDecodingApplicationIcon();
    const QIcon inTheBackground = ApplicationIcon();
    for (int size : {16, 22, 24, 32, 48, 64}) {
        const QString path = QStringLiteral(":/talvex/icons/%1x%1/apps/%2.png").arg(size).arg(DesktopFileName());
        const QImage read(path);
        ASSERT_FALSE(read.isNull()) << size;
        const QImage expected = QPixmap::fromImage(read).toImage();
        EXPECT_EQ(onTheSpot.pixmap(QSize(size, size)).toImage(), expected) << size;
        EXPECT_EQ(inTheBackground.pixmap(QSize(size, size)).toImage(), expected) << size;
    }
}

// The icon and the main window are built without asking every image format plugin
// installed whether it reads a picture, which would load them all (and Qt SVG and the
// JPEG library) at each start: the icon's sizes are decoded by libpng, and the
// menu bar's extension arrow is the style's built-in pixmap.
TEST(DesktopIdentityStartTest, StartingLoadsNoImageFormatPlugin)
{
    ASSERT_FALSE(QGuiApplication::windowIcon().isNull()); // the application object has set it
    const ChildResult result = runChild(QStringLiteral("image-format-plugins-at-start"));
    ASSERT_TRUE(result.started);
    ASSERT_FALSE(result.crashed);
    EXPECT_EQ(result.exitCode, 0) << "image format plugins loaded";
    // The arrows are still drawn.
    for (const QStyle::StandardPixmap arrow :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QImage image = QApplication::style()->standardIcon(arrow).pixmap(16).toImage();
        ASSERT_FALSE(image.isNull()) << arrow;
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y) {
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) != 0;
        }
        EXPECT_TRUE(drawn) << arrow;
    }
}

} // namespace
} // namespace talvex::testing
