/*
 * Checks the information dialog against its fixed layout in dialog units, its read-only
 * fixed-pitch text box, its title-only window frame and the keys and commands that close it. It
 * also checks the modal run through RunInfoCommand over an owner window. Each test builds its own
 * dialog and shows it with open(), and ends it with done(0) so that no modal window is left behind
 * for the next test. The text and caption shared by the tests use CR LF line breaks, which the
 * text box turns into single newlines.
 */
#include "info/dialogunits.h"
#include "info/hyperlink.h"
#include "info/infocommands.h"
#include "info/infodialog.h"
#include "info/textresource.h"

#include <QApplication>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace talvex::info;

namespace {

// Six lines once the CR LF pairs are split: heading, paragraph, two empty lines, heading, last
// line. The text-box test counts these as six blocks.
const QString kText = QStringLiteral("-= ABOUT =-\r\nFirst paragraph.\r\n\r\n\r\n-= CONTACT =-\r\nLast line");
const QString kCaption = QStringLiteral("Talvex 2.2.0 - Test notice");

// Runs `check` on the modal dialog once it is up; always closes the dialog afterwards so a
// failing check cannot leave the test waiting on it.
void whenModalDialogOpens(std::function<void(InfoDialog *)> check)
{
    // The zero-delay timer fires only once an event loop runs, which here is the modal loop
    // started by the code under test. The lambda therefore sees the dialog while it is open.
    QTimer::singleShot(0, [check = std::move(check)] {
        // QPointer turns null if the check deletes the dialog, so the close below does not touch a
        // destroyed widget.
        QPointer<InfoDialog> dialog = qobject_cast<InfoDialog *>(QApplication::activeModalWidget());
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return;
        check(dialog);
        // The dialog is closed only if it is still shown, because the check may already have
        // closed it, for example with OK.
        if (dialog && dialog->isVisible())
            dialog->done(0);
    });
}

} // namespace

// Worked case: 123 * 6 = 738, and 738 / 4 = 184.5, which rounds to 185. Negative results round the
// other way: -3 * 1 / 2 = -1.5 gives -2. The two cases with a zero divisor expect -1.
TEST(DialogUnits, MulDivRoundsHalfAwayFromZero)
{
    const struct
    {
        int a, b, c, expected;
    } cases[] = {
        {123, 6, 4, 185},                 // 184.5
        {159, 13, 8, 258},                // 258.375
        {17, 13, 8, 28},                  // 27.625
        {8, 96, 72, 11},                  // 10.67: Arial 8 pt at 96 dpi
        {10, 96, 72, 13},                 // 13.33
        {-3, 1, 2, -2},                   // -1.5
        {3, -1, 2, -2},    {5, 7, 0, -1}, // division by zero
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " * " << c.b << " / " << c.c);
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected);
    }
}

TEST(DialogUnits, MapEachCoordinateOnItsOwn)
{
    // Base units 6 x 13: the classic 8 pt system font.
    const DialogBaseUnits units{6, 13};
    // x and width are scaled by units.x / 4, and y and height by units.y / 8. For example 300 * 6
    // / 4 = 450, and 182 * 13 / 8 = 295.75, which rounds to 296.
    EXPECT_EQ(MapDialogRect(QRect(0, 0, 300, 182), units), QRect(0, 0, 450, 296));
    EXPECT_EQ(MapDialogRect(QRect(123, 159, 54, 17), units), QRect(185, 258, 81, 28));
    EXPECT_EQ(MapDialogRect(QRect(195, 158, 100, 18), units), QRect(293, 257, 150, 29));
}

TEST(InfoDialog, LaysOutItsItemsForTheDialogFont)
{
    // Arial 8 pt is Liberation Sans at 11 px here (96 dpi), whose dialog base units are
    // 6 x 12; the pixel rectangles are the layout's dialog units scaled by those by hand
    // (x * 6 / 4 and y * 12 / 8, halves away from zero), so a fault in the conversion or
    // in the layout shows.
    InfoDialog dialog(nullptr, kText, kCaption);
    EXPECT_EQ(QFontInfo(dialog.font()).pixelSize(), 11);
    const DialogBaseUnits units = DialogBaseUnitsFor(dialog.font());
    EXPECT_EQ(units.x, 6);
    EXPECT_EQ(units.y, 12);

    // With y units of 12, the height 182 * 12 / 8 = 273 comes out exact. In the next line, 159 *
    // 12 / 8 = 238.5 rounds up to 239, and 17 * 12 / 8 = 25.5 rounds up to 26.
    EXPECT_EQ(dialog.size(), QSize(450, 273));                            // 300 x 182
    EXPECT_EQ(dialog.okButton()->geometry(), QRect(185, 239, 81, 26));    // 123, 159, 54 x 17
    EXPECT_EQ(dialog.textBox()->geometry(), QRect(6, 2, 437, 231));       // 4, 1, 291 x 154
    EXPECT_EQ(dialog.homePageLink()->geometry(), QRect(8, 237, 150, 27)); // 5, 158, 100 x 18
    EXPECT_EQ(dialog.mailLink()->geometry(), QRect(293, 237, 150, 27));   // 195, 158, 100 x 18
    // Equal minimum and maximum sizes mean the window manager cannot resize the dialog.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "the dialog is not resizable";
}

TEST(InfoDialog, ShowsTheTextReadOnlyInAFixedPitchFontUnderTheCaption)
{
    InfoDialog dialog(nullptr, kText, kCaption);
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    EXPECT_EQ(dialog.windowTitle(), kCaption);
    QPlainTextEdit *text = dialog.findChild<QPlainTextEdit *>(QStringLiteral("textBox"));
    ASSERT_NE(text, nullptr);
    // toPlainText reports block breaks as single newlines, so the expected text has its CR LF
    // pairs replaced as well.
    EXPECT_EQ(text->toPlainText(), QString(kText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_EQ(text->document()->blockCount(), 6);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    const QFontInfo face(text->font());
    EXPECT_TRUE(face.fixedPitch()) << face.family().toStdString();
    EXPECT_EQ(face.pixelSize(), PointsToPixels(10, dialog.logicalDpiY()));
    EXPECT_FALSE(face.bold());

    // Typing changes nothing.
    text->setFocus();
    // Keys typed into the focused read-only box must leave the text exactly as it was loaded.
    QTest::keyClicks(text, QStringLiteral("xyz"));
    QTest::keyClick(text, Qt::Key_Delete);
    EXPECT_EQ(text->toPlainText(), QString(kText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    // A dialog with a title only: no close box, no window menu, no minimise or maximise.
    EXPECT_EQ(dialog.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    // Each of these hints is checked on its own, so a failure names the window button that is
    // present.
    for (const Qt::WindowType button : {Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint,
                                        Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint})
        EXPECT_FALSE(dialog.windowFlags() & button) << button;
    EXPECT_TRUE(dialog.isModal());
    dialog.done(0);
}

TEST(InfoDialog, LongTextsWrapAndScroll)
{
    // About a thousand characters on one line forces wrapping. Two hundred short lines force a
    // vertical scroll range above zero.
    const QString longLine = QStringLiteral("word ").repeated(200);
    const QString manyLines = QStringLiteral("line\r\n").repeated(200);
    InfoDialog dialog(nullptr, longLine + QStringLiteral("\r\n") + manyLines, kCaption);
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QPlainTextEdit *text = dialog.textBox();
    EXPECT_GT(text->document()->firstBlock().layout()->lineCount(), 1) << "a long line is wrapped";
    EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
    // Wrapping to the widget width leaves nothing to scroll sideways, so the horizontal bar stays
    // hidden.
    EXPECT_FALSE(text->horizontalScrollBar()->isVisible());
    dialog.done(0);
}

TEST(InfoDialog, ClosesWithOkEnterOrACloseRequestButNotWithEsc)
{
    const struct
    {
        const char *name;
        std::function<void(InfoDialog &)> act;
        bool closes;
    } cases[] = {
        {"click OK", [](InfoDialog &d) { QTest::mouseClick(d.okButton(), Qt::LeftButton); }, true},
        {"Return", [](InfoDialog &d) { QTest::keyClick(&d, Qt::Key_Return); }, true},
        {"keypad Enter", [](InfoDialog &d) { QTest::keyClick(&d, Qt::Key_Enter, Qt::KeypadModifier); }, true},
        {"Return in the text box",
         [](InfoDialog &d) {
             d.textBox()->setFocus();
             QTest::keyClick(d.textBox(), Qt::Key_Return);
         },
         true},
        {"Esc", [](InfoDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
        {"Esc in the text box",
         [](InfoDialog &d) {
             d.textBox()->setFocus();
             QTest::keyClick(d.textBox(), Qt::Key_Escape);
         },
         false},
        // A window manager that draws a close box all the same, or Alt+F4: acts as OK.
        {"close request", [](InfoDialog &d) { d.close(); }, true},
        {"cancel command", [](InfoDialog &d) { EXPECT_TRUE(d.InfoDialogProc(InfoDialog::IdCancel)); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dialog for each case, so a case that closes the dialog cannot affect the next
        // one.
        InfoDialog dialog(nullptr, kText, kCaption);
        dialog.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        EXPECT_EQ(dialog.focusWidget(), dialog.okButton()) << "OK has the focus first";
        c.act(dialog);
        EXPECT_EQ(dialog.isVisible(), !c.closes);
        if (c.closes) {
            // Every way of closing, the close request included, must end with the OK result.
            EXPECT_EQ(dialog.result(), InfoDialog::IdOk);
        }
        // Closes the dialogs of the cases that left them open before this one goes out of scope.
        dialog.done(0);
    }
}

TEST(InfoDialog, AMinimisedDialogComesBackWithItsOwner)
{
    // A window manager that minimises the dialog takes its owner along: both return, so
    // the application never disappears behind a dialog nobody can see.
    QWidget owner;
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    InfoDialog dialog(&owner, kText, kCaption);
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    owner.setWindowState(Qt::WindowMinimized);
    dialog.setWindowState(Qt::WindowMinimized);
    // Polls every 25 ms, up to 40 times (about one second), until both windows are restored.
    for (int i = 0; i < 40 && (dialog.isMinimized() || owner.isMinimized()); ++i)
        QTest::qWait(25);
    EXPECT_FALSE(owner.isMinimized());
    EXPECT_FALSE(dialog.isMinimized());
    EXPECT_TRUE(dialog.isVisible());
    dialog.done(0);
}

TEST(InfoDialog, RunsModallyOverItsOwnerUntilClosed)
{
    QWidget owner;
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

    bool seen = false;
    // Queued before RunInfoCommand, because that call does not return until the dialog has closed.
    whenModalDialogOpens([&](InfoDialog *dialog) {
        seen = true;
        EXPECT_EQ(dialog->parentWidget(), &owner);
        EXPECT_EQ(dialog->windowTitle(), kCaption);
        EXPECT_EQ(dialog->textBox()->toPlainText(),
                  InfoCommandText(talvex::CmdLicense)->replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // Esc must not close the dialog, but the OK click after it must.
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog->isVisible());
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
    });
    // RunInfoCommand returns only after the modal dialog ends. No modal widget may remain
    // afterwards.
    EXPECT_TRUE(RunInfoCommand(&owner, talvex::CmdLicense, kCaption));
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
