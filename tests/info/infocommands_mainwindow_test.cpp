// The three information commands as the user reaches them: from the main window's Help
// menu and through its system-command handler.
#include "info/infocommands.h"
#include "info/infodialog.h"
#include "tests/support/mainwindowfixture.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace talvex::testing {
namespace {

struct ShownDialog
{
    bool seen = false;
    QWidget *owner = nullptr;
    QString caption;
    QString text;
    bool closedByEsc = false;
};

// Records the modal dialog once it is up, tries Esc, then closes it with OK. A dialog
// that does not close with OK is closed by force, so a failure cannot hang the test.
void recordAndCloseNextDialog(ShownDialog &shown)
{
    QTimer::singleShot(0, [&shown] {
        QPointer<info::InfoDialog> dialog = qobject_cast<info::InfoDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        shown.seen = true;
        shown.owner = dialog->parentWidget();
        shown.caption = dialog->windowTitle();
        shown.text = dialog->textBox()->toPlainText();
        QTest::keyClick(dialog, Qt::Key_Escape);
        shown.closedByEsc = !dialog->isVisible();
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        if (dialog && dialog->isVisible())
            dialog->done(0);
    });
}

QString asShown(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

TEST_F(MainWindowTest, HelpMenuAndSystemCommandsShowTheInformationTexts)
{
    const struct
    {
        const char *action;
        int command;
        const char *heading;
    } commands[] = {
        {"About1", CmdAbout, "-= ABOUT =-\n"},
        {"Help2", CmdHelp, "-= HELP =-\n"},
        {"License1", CmdLicense, "-= LICENSE =-\n"},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.action);
        const std::optional<QString> expected = info::InfoCommandText(c.command);
        ASSERT_TRUE(expected.has_value());
        const std::function<void()> ways[] = {
            [&] { widget<QAction>(c.action)->trigger(); },
            [&] { form->SystemCommand(c.command); },
        };
        for (const auto &open : ways) {
            ShownDialog shown;
            recordAndCloseNextDialog(shown);
            open();
            EXPECT_TRUE(shown.seen);
            EXPECT_EQ(shown.owner, form.get());
            EXPECT_EQ(shown.caption, form->versionLine());
            EXPECT_TRUE(shown.text.startsWith(QString::fromLatin1(c.heading)));
            EXPECT_EQ(shown.text, asShown(*expected));
            EXPECT_FALSE(shown.closedByEsc);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_TRUE(form->isVisible());
        }
    }
    // The command value counts whole: 1690 masked with 0xFFF0 shows nothing.
    ShownDialog shown;
    recordAndCloseNextDialog(shown);
    form->SystemCommand(CmdAbout & 0xFFF0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown.seen);
}

} // namespace talvex::testing
