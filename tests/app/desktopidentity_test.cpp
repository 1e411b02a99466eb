// The main window and the boxes it opens carry the program's icon at every size the icon
// theme installs, so title bars, task bars and switchers draw it sharp.
#include "tests/app/childscenarios.h"
#include "tests/support/mainwindowfixture.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace talvex::testing {
namespace {

using DesktopIdentityTest = MainWindowTest;

TEST_F(DesktopIdentityTest, WindowsCarryTheIconAtEveryThemeSize)
{
    QMessageBox box; // any window the program opens without an icon of its own
    for (const QWidget *window : {static_cast<QWidget *>(form.get()), static_cast<QWidget *>(&box)}) {
        const QList<QSize> sizes = window->windowIcon().availableSizes();
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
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

// The icon is read without asking every image format plugin installed whether it reads
// the file, which would load them all (and Qt SVG and the JPEG library) at each start.
TEST(DesktopIdentityStartTest, ReadingTheIconLoadsNoImageFormatPlugin)
{
    ASSERT_FALSE(QGuiApplication::windowIcon().isNull()); // the application object has set it
    const ChildResult result = runChild(QStringLiteral("image-format-plugins-for-the-icon"));
    ASSERT_TRUE(result.started);
    ASSERT_FALSE(result.crashed);
    EXPECT_EQ(result.exitCode, 0) << "image format plugins loaded";
}

} // namespace
} // namespace talvex::testing
