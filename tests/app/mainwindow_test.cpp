// The main window as a user meets it: first start, layout, captions, menus and closing.
#include "tests/support/mainwindowfixture.h"

#include "app/localetext.h"
#include "app/uiresources.h"
#include "tests/app/childscenarios.h"

#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTableView>

namespace talvex::testing {
namespace {

TEST_F(MainWindowTest, FirstStartShowsEmptyInputsAndTheWelcomeLine)
{
    // Each of the InputFieldCount input fields starts at "0".
    for (std::size_t i = 0; i < InputFieldCount; ++i)
        EXPECT_EQ(form->inputText(static_cast<InputField>(i)), u"0");

    auto *pages = widget<QTabWidget>("PageControl1");
    EXPECT_EQ(pages->currentWidget()->objectName(), u"TabSheet1");
    // TabSheet2 is part of the page control, but its tab is hidden at start.
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(widget("TabSheet2"))));
    EXPECT_EQ(QApplication::focusWidget(), edit("Edit1"));
    EXPECT_FALSE(form->hasResults());

    const QString title = QStringLiteral("Talvex 2.2.0 - Copyright (C) The Talvex developers");
    EXPECT_EQ(form->versionLine(), title);
    EXPECT_EQ(form->windowTitle(), title);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    const QString stamp = LogTimeText(QLocale::system(), QTime::currentTime());
    // Only the shape of the time stamp is checked: one or two hour digits, then minutes and
    // seconds.
    const QRegularExpression timeFormat(QStringLiteral("^\\d{1,2}:\\d{2}:\\d{2}"));
    EXPECT_TRUE(timeFormat.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(lines[0].section(QStringLiteral(" - "), 1), QStringLiteral("Welcome to ") + title);
    EXPECT_EQ(widget<QListWidget>("ListBox1")->currentRow(), 0);

    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The path is "./" plus the running program's file name plus ".PRJ"; a program named "tests"
    // gives "./tests.PRJ".
    EXPECT_EQ(form->projectFilePath(), QStringLiteral("./") + program + QStringLiteral(".PRJ"));
}

TEST_F(MainWindowTest, WindowIsFixedWithoutMaximiseAndInArial)
{
    EXPECT_EQ(form->centralWidget()->size(), QSize(632, 404));
    // Equal minimum and maximum sizes keep the window at one fixed size.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(form->font().family(), u"Arial");
    EXPECT_EQ(form->font().pixelSize(), 11);
}

// Built at the size it is shown at: a window resized just after it is mapped is painted
// twice and shown late.
TEST_F(MainWindowTest, TheWindowIsBuiltAtTheSizeItIsShownAt)
{
    // A second window is built here because the fixture's window has already been shown; its size
    // is read before show() and compared once it is exposed.
    TForm1 window;
    const QSize built = window.size();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), built);
    EXPECT_EQ(window.sizeHint(), built);
}

TEST_F(MainWindowTest, ControlsStandWhereTheLayoutPutsThem)
{
    const struct
    {
        const char *name;
        QRect geometry;
    } expected[] = {
        {"Panel1", {0, 362, 632, 42}},       {"Panel2", {512, 0, 120, 362}},      {"Panel3", {0, 0, 512, 362}},
        {"Edit1", {60, 10, 121, 22}},        {"Edit9", {60, 250, 121, 22}},       {"Edit17", {60, 280, 121, 22}},
        {"Edit10", {60, 10, 121, 22}},       {"Edit15", {60, 160, 121, 22}},      {"Edit16", {300, 10, 121, 22}},
        {"Edit24", {300, 160, 121, 22}},     {"StringGrid1", {4, 192, 491, 106}}, {"SpeedButton9", {312, 302, 183, 22}},
        {"SpeedButton4", {8, 8, 105, 23}},   {"SpeedButton10", {8, 36, 105, 23}}, {"SpeedButton5", {8, 80, 105, 23}},
        {"SpeedButton8", {8, 108, 105, 23}}, {"SpeedButton1", {8, 330, 105, 23}},
    };
    // Geometry is relative to each control's parent, so controls on different pages can share a
    // position, as Edit1 and Edit10 do.
    for (const auto &entry : expected)
        EXPECT_EQ(widget(entry.name)->geometry(), entry.geometry) << entry.name;

    // Labels: symbol at x 10, subscript at x 26 twelve pixels lower, unit 2 pixels
    // above the row top, long name 10 below it.
    EXPECT_EQ(widget("AC")->pos(), QPoint(10, 10));
    // Rows stand 30 pixels apart from y 10, so row 5 is at 160, and its subscript, 12 lower, is at
    // 172.
    EXPECT_EQ(widget("Label27")->pos(), QPoint(26, 10 + 5 * 30 + 12));
    // Row 9 is at 10 + 270 = 280, and its unit label is 2 pixels above it, at 278.
    EXPECT_EQ(widget("Label41")->pos(), QPoint(190, 10 + 9 * 30 - 2));
    EXPECT_EQ(widget("Label44")->pos(), QPoint(215, 10 + 9 * 30 + 10));
    EXPECT_EQ(widget("Label90")->pos(), QPoint(250, 160));
    EXPECT_EQ(widget("Label73")->pos(), QPoint(266, 82));

    // Every page fits its controls.
    for (const char *page : {"TabSheet1", "TabSheet2"}) {
        const QWidget *sheet = widget(page);
        // Only direct children are checked, each against the sheet's own rectangle, so a control
        // that sticks out past the page edge fails the test.
        for (const QWidget *child : sheet->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(sheet->rect().contains(child->geometry())) << child->objectName().toStdString();
    }
}

TEST_F(MainWindowTest, CaptionsComeFromTheStringTable)
{
    std::size_t count = 0;
    const CaptionEntry *table = captionTable(&count);
    auto *pages = widget<QTabWidget>("PageControl1");
    for (std::size_t i = 0; i < count; ++i) {
        const QString name = QString::fromLatin1(table[i].objectName);
        const QString text = QString::fromUtf16(table[i].text);
        // The search covers all descendants by object name, including menus and actions, which are
        // not widgets.
        QObject *object = form->findChild<QObject *>(name);
        ASSERT_NE(object, nullptr) << table[i].objectName;
        QString shown;
        // The chain of casts picks the caption property that fits the object's type, and tab pages
        // are read through their tab text; an object of none of these types leaves shown empty.
        if (auto *label = qobject_cast<QLabel *>(object))
            shown = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(object))
            shown = button->text();
        else if (auto *menu = qobject_cast<QMenu *>(object))
            shown = menu->title();
        else if (auto *action = qobject_cast<QAction *>(object))
            shown = action->text();
        else if (pages->indexOf(qobject_cast<QWidget *>(object)) >= 0)
            shown = pages->tabText(pages->indexOf(qobject_cast<QWidget *>(object)));
        EXPECT_EQ(shown, text) << table[i].objectName;
    }
    // These three labels are checked by their text here rather than through the string table.
    EXPECT_EQ(widget<QLabel>("Label32")->text(), QString::fromUtf8("[\u00B0K, \u00B0C, K]"));
    EXPECT_EQ(widget<QLabel>("Label91")->text(), u"m");
    EXPECT_EQ(widget<QLabel>("Label90")->text(), u"n");
}

TEST_F(MainWindowTest, MenusHoldTheirItemsInOrder)
{
    // Each entry is "objectName:text", with "-" for a separator, so separators are checked by name
    // as well: the File menu has two, both named N1.
    const auto names = [](const QMenu *menu) {
        QStringList list;
        for (const QAction *action : menu->actions())
            list << action->objectName() + u':' + (action->isSeparator() ? QStringLiteral("-") : action->text());
        return list;
    };
    EXPECT_EQ(names(widget<QMenu>("File1")),
              (QStringList{QStringLiteral("OpenProject1:&Open Project"), QStringLiteral("CloseProject1:&Save Project"),
                           QStringLiteral("SaveReport1:Save &report…"), QStringLiteral("PrintReport1:&Print report…"),
                           QStringLiteral("N1:-"), QStringLiteral("Site1:Si&te…"), QStringLiteral("N1:-"),
                           QStringLiteral("Exit1:E&xit")}));
    EXPECT_EQ(names(widget<QMenu>("Help1")),
              (QStringList{QStringLiteral("Help2:&Help"), QStringLiteral("License1:&License"), QStringLiteral("N2:-"),
                           QStringLiteral("About1:&About")}));
}

TEST_F(MainWindowTest, LogLineAppendsAndSelectsEveryLine)
{
    for (int i = 0; i < 20; ++i)
        form->LogLine(QStringLiteral("line %1").arg(i));
    const auto *list = widget<QListWidget>("ListBox1");
    ASSERT_EQ(list->count(), 21);
    EXPECT_EQ(list->currentRow(), 20);
    EXPECT_TRUE(list->currentItem()->isSelected());
    // The current item overlapping the viewport shows that the list has scrolled to keep the
    // newest line in view.
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualItemRect(list->currentItem())));
    EXPECT_EQ(list->item(20)->text().section(QStringLiteral(" - "), 1), u"line 19");
}

TEST_F(MainWindowTest, CloseButtonMenuAndWindowCloseAllCloseTheWindow)
{
    // The window is shown again between routes, so each of the three routes is checked on its own.
    QTest::mouseClick(widget("SpeedButton1"), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());

    form->show();
    widget<QAction>("Exit1")->trigger();
    EXPECT_FALSE(form->isVisible());

    // The window system's close request (close box, Alt+F4) takes the same path.
    form->show();
    form->close();
    // Processing events lets the queued close request be handled before the window's visibility is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowTest, CloseIsRefusedWhileCloseIsNotAllowed)
{
    // With closing not allowed, the button, the menu item and the window-system request all leave
    // the window shown and display no box.
    form->setCloseAllowed(false);
    QTest::mouseClick(widget("SpeedButton1"), Qt::LeftButton);
    widget<QAction>("Exit1")->trigger();
    form->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(dialogs::testing::shown().empty());

    form->setCloseAllowed(true);
    QTest::mouseClick(widget("SpeedButton1"), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
}

// Both scenarios run in a child copy of the test program, because this close ends the whole
// process; each scenario returns 1 if the close comes back, so status 255 shows that the process
// was ended by the close itself.
TEST(MainWindowProcess, CloseAfterFailedSpreadsheetStartEndsWithStatus255)
{
    for (const char *scenario : {"close-after-excel-failure", "window-close-after-excel-failure"}) {
        // runChild waits up to 30 seconds for the child to start and up to 120 seconds for it to
        // finish.
        const ChildResult result = runChild(QString::fromLatin1(scenario));
        ASSERT_TRUE(result.started) << scenario;
        EXPECT_FALSE(result.crashed) << scenario;
        EXPECT_EQ(result.exitCode, 255) << scenario;
    }
}

} // namespace
} // namespace talvex::testing
