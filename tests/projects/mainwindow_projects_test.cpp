// The project commands as the user reaches them: through the main window's buttons and
// menu, with the real dialogs shown modally, and the restore at start-up.
#include "app/mainunit1.h"
#include "platform/inifile/inifile.h"
#include "projects/opendlg.h"
#include "projects/registryaccess.h"
#include "projects/rememberedsettings.h"
#include "projects/savedlg.h"
#include "tests/projects/projectstest_support.h"
#include "tests/support/modaldialog.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace talvex;

namespace {

// Runs the real main window over the shared project fixture. Each test prepares the project file
// and the remembered name first and only then calls start, because the window acts on both while
// it is being built.
class MainWindowProjects : public testsupport::ProjectWorld
{
protected:
    void TearDown() override
    {
        // The window is destroyed first, so it is already gone when the base fixture's own
        // teardown runs.
        form.reset();
        ProjectWorld::TearDown();
    }

    void start()
    {
        form = std::make_unique<TForm1>();
        form->show();
    }

    QStringList logTexts() const
    {
        QStringList texts;
        const auto *list = form->findChild<QListWidget *>(QStringLiteral("ListBox1"));
        // Each log row keeps only what follows its first " - ", so the prefix before it never
        // enters a comparison. A row without that separator gives an empty text.
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text().section(QStringLiteral(" - "), 1);
        return texts;
    }

    template <typename Dialog> void whenShown(std::function<void(Dialog &)> drive)
    {
        // The driver must be registered before the click or action that opens the dialog, because
        // a modal dialog holds that call until the dialog closes.
        talvex::testing::WhenShown<Dialog>(std::move(drive));
    }

    // The main window's project file: "./<test program>.PRJ".
    static QString projectFile()
    {
        // Built from the running program's path, as the window builds its own, so the test and the
        // window name the same file; the save test checks that both agree.
        return QString::fromStdString(ProjectFilePathFor(QCoreApplication::applicationFilePath().toStdString()));
    }

    std::unique_ptr<TForm1> form;
};

} // namespace

TEST_F(MainWindowProjects, StartUpRestoresTheProjectOpenedLastAfterTheWelcomeLine)
{
    write(projectFile(), fixture("original_style.PRJ"));
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenPath(RememberedSettingsKey, true, KeyReadWrite));
        reg.WriteText(LastProjectValueName, "Stack A");
    }
    start();
    EXPECT_EQ(form->inputText(InputField::MAC), QStringLiteral("0.05"));
    EXPECT_EQ(form->inputText(InputField::U), QStringLiteral("3"));
    const QStringList log = logTexts();
    // There are exactly two lines, the welcome line and then the restore line, so the restore is
    // logged after the welcome.
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("Welcome to ")));
    EXPECT_EQ(log[1], QStringLiteral("Loaded the project from last time: \"Stack A\""));
}

TEST_F(MainWindowProjects, SaveButtonSavesTheInputFields)
{
    start();
    // Field i gets the text of i plus one, so field 0 holds "1" and the tenth field holds "10";
    // the check below expects the same numbers under each value name.
    for (std::size_t i = 0; i < InputFieldCount; ++i)
        form->setInputText(static_cast<InputField>(i), QString::number(i + 1));
    whenShown<TForm6>([](TForm6 &dialog) {
        auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("Edit1"));
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("From the window"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    // This click shows the save dialog, which the driver above fills in and confirms with Return.
    QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("SpeedButton10")), Qt::LeftButton);

    ASSERT_EQ(form->projectFilePath(), projectFile());
    const profile::IniFile file(projectFile().toStdString());
    for (std::size_t i = 0; i < InputFieldCount; ++i)
        EXPECT_EQ(file.readString("From the window", ProjectValueNames[i], "-"), std::to_string(i + 1));
    EXPECT_EQ(logTexts().last(), QStringLiteral("Saved project: From the window"));
}

TEST_F(MainWindowProjects, OpenMenuLoadsTheProjectAndLeavesTheResultsAlone)
{
    write(projectFile(), fixture("original_style.PRJ"));
    start();
    const bool hadResults = form->hasResults();
    whenShown<TForm7>([](TForm7 &dialog) {
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("ListBox1"));
        // The centre of the second row, which the log check below shows is "stack b". The single
        // click selects it before the double click opens it.
        const QPoint row = list->visualItemRect(list->item(1)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
    });
    form->findChild<QAction *>(QStringLiteral("OpenProject1"))->trigger();

    EXPECT_EQ(form->inputText(InputField::MAC), QStringLiteral("1,5"));
    EXPECT_EQ(form->inputText(InputField::H), QString());
    EXPECT_EQ(form->inputText(InputField::U), QStringLiteral("0"));
    // Loading only fills the inputs; whatever results were shown before stay as they were.
    EXPECT_EQ(form->hasResults(), hadResults);
    EXPECT_EQ(logTexts().last(), QStringLiteral("Loaded project: stack b"));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenPath(RememberedSettingsKey, false, KeyRead));
    EXPECT_EQ(reg.ReadText(LastProjectValueName), "stack b");
}

TEST_F(MainWindowProjects, AnUnwritableFileReachesTheGeneralErrorBox)
{
    // A folder at the file's path makes the save fail.
    ASSERT_TRUE(QDir().mkdir(projectFile()));
    start();
    whenShown<TForm6>([](TForm6 &dialog) {
        QTest::keyClick(dialog.findChild<QLineEdit *>(QStringLiteral("Edit1")), Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible()); // stays open after the error
        // Closing the dialog lets the action's call return.
        dialog.reject();
    });
    // This action shows the save dialog here, and the driver above answers it.
    form->findChild<QAction *>(QStringLiteral("CloseProject1"))->trigger();
    const auto &boxes = dialogs::testing::shown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Unable to write to ") + projectFile() + QStringLiteral("."));
    EXPECT_FALSE(logTexts().last().startsWith(QStringLiteral("Saved")));
}

TEST_F(MainWindowProjects, TheReportNamesTheProjectItsInputsCameFrom)
{
    write(projectFile(), fixture("original_style.PRJ"));
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenPath(RememberedSettingsKey, true, KeyReadWrite));
        reg.WriteText(LastProjectValueName, "Stack A");
    }
    start();
    const auto calculate = [this] {
        QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("SpeedButton5")), Qt::LeftButton);
        EXPECT_TRUE(dialogs::testing::shown().empty());
        // A calculation without a report is read as a default report.
        return report::ProjectNameOf(form->lastCalculation().report().value_or(report::ReportData{}));
    };
    // Restored at start-up, calculated unchanged.
    EXPECT_EQ(calculate(), QStringLiteral("Stack A"));

    // Edited and calculated again: no longer that project.
    form->setInputText(InputField::U, QStringLiteral("4"));
    EXPECT_EQ(calculate(), QString());

    // Saved under a new name: the calculation just made is that project now.
    whenShown<TForm6>([](TForm6 &dialog) {
        auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("Edit1"));
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("Windier"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    // This click shows the save dialog driven above. No new calculation runs before the report is
    // checked.
    QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("SpeedButton10")), Qt::LeftButton);
    EXPECT_EQ(form->lastCalculation().report()->projectName, "Windier");
}
