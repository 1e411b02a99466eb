/*
 * Drives the save and open project dialogs directly, through the shared fixture's context. Each
 * test checks what every step leaves behind: the project file's bytes in the current folder, the
 * log and error lists, the ten inputs, the message boxes shown and the remembered last project in
 * the registry. A test writes the project file before it builds an open dialog, because the list
 * is filled from the file as it is at that moment. It queues the answer to a confirm box before
 * the save that asks it. Opening a project remembers it, and saving never does.
 */
#include "platform/inifile/inifile.h"
#include "projects/opendlg.h"
#include "projects/registryaccess.h"
#include "projects/rememberedsettings.h"
#include "projects/savedlg.h"
#include "tests/projects/projectstest_support.h"
#include "tests/support/lockholder.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using namespace talvex;
using talvex::dialogs::testing::shown;

namespace {

// The bytes that saving "Stack C" from the fixture's inputs, "in0" to "in9", must produce in an
// empty folder: the header, then the ten values in their fixed order, each line ending in CR LF.
const QByteArray ElevenLines = "[Stack C]\r\nval_MAC=in0\r\nval_H=in1\r\nval_D=in2\r\nval_dT=in3\r\nval_M=in4\r\n"
                               "val_W0=in5\r\nval_Xf=in6\r\nval_A=in7\r\nval_F=in8\r\nval_U=in9\r\n";

class Projects : public testsupport::ProjectWorld
{
protected:
    // Types a name into an open save dialog and presses the key.
    static void typeName(TForm6 &dialog, const QString &name, Qt::Key key = Qt::Key_Return,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("Edit1"));
        ASSERT_NE(edit, nullptr);
        // Selecting first makes the typed name replace the edit's text, whatever it held, instead
        // of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, key, modifiers);
    }

    void save(const QString &name)
    {
        // The dialog is destroyed when this call returns, whether or not the save closed it.
        TForm6 dialog(context());
        dialog.show();
        typeName(dialog, name);
    }

    static QListWidget *list(TForm7 &dialog) { return dialog.findChild<QListWidget *>(QStringLiteral("ListBox1")); }

    // A real double click: the first click selects what is under the mouse, then the
    // double click follows.
    static void doubleClickAt(QListWidget *box, QPoint position)
    {
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, position);
        QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, position);
    }

    static void doubleClickRow(TForm7 &dialog, int row)
    {
        QListWidget *box = list(dialog);
        doubleClickAt(box, box->visualItemRect(box->item(row)).center());
    }

    std::string remembered()
    {
        TRegistry reg;
        return reg.OpenPath(RememberedSettingsKey, false, KeyRead) ? reg.ReadText(LastProjectValueName) : "<none>";
    }

    void remember(const std::string &name)
    {
        TRegistry reg;
        // Opened with create set, so the key is made when it does not exist yet.
        ASSERT_TRUE(reg.OpenPath(RememberedSettingsKey, true, KeyReadWrite));
        reg.WriteText(LastProjectValueName, name);
    }
};

} // namespace

TEST_F(Projects, FormsHaveTheirSizesAndCaptions)
{
    TForm6 save(context());
    EXPECT_EQ(save.size(), QSize(193, 64));
    EXPECT_EQ(save.windowTitle(), QStringLiteral("Save Project"));
    EXPECT_EQ(save.findChild<QLineEdit *>(QStringLiteral("Edit1"))->text(), QStringLiteral("Project"));
    EXPECT_EQ(save.findChild<QPushButton *>(QStringLiteral("SpeedButton1"))->geometry(), QRect(74, 34, 115, 25));
    EXPECT_EQ(save.font().pixelSize(), 11);
    save.show();
    EXPECT_EQ(save.focusWidget(), save.findChild<QLineEdit *>(QStringLiteral("Edit1")));
    EXPECT_EQ(save.findChild<QLineEdit *>(QStringLiteral("Edit1"))->selectedText(), QStringLiteral("Project"));

    // Written before the open dialog is built, so its list has rows to measure.
    write(QStringLiteral("talvex.PRJ"), fixture("original_style.PRJ"));
    TForm7 open(context());
    open.show();
    // Rows are 14 pixels high and span the list inside its frame, so the second row starts at y
    // 14. With a frame one pixel wide, the row is 400 pixels wide.
    EXPECT_EQ(list(open)->visualItemRect(list(open)->item(1)), QRect(0, 14, 402 - 2 * list(open)->frameWidth(), 14));
    EXPECT_EQ(open.size(), QSize(402, 219));
    EXPECT_EQ(open.pos(), QPoint(259, 173));
    EXPECT_EQ(open.windowTitle(), QStringLiteral("Open Project"));
    EXPECT_EQ(list(open)->geometry(), QRect(0, 0, 402, 188));
    EXPECT_EQ(open.findChild<QPushButton *>(QStringLiteral("SpeedButton1"))->text(), QStringLiteral("Open Project"));
}

TEST_F(Projects, SavingANewProjectWritesElevenCrlfLinesAndNoRegistryEntry)
{
    TForm6 dialog(context());
    dialog.show();
    typeName(dialog, QStringLiteral("Stack C"));
    EXPECT_EQ(read(QStringLiteral("talvex.PRJ")), ElevenLines);
    EXPECT_EQ(m_log, QStringList{QStringLiteral("Saved project: Stack C")});
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(remembered(), "<none>"); // saving never writes the registry
}

TEST_F(Projects, CtrlEnterAndTheButtonSaveToo)
{
    {
        TForm6 dialog(context());
        dialog.show();
        typeName(dialog, QStringLiteral("Stack C"), Qt::Key_Return, Qt::ControlModifier);
        EXPECT_FALSE(dialog.isVisible());
    }
    // The file is emptied so the second save starts from nothing and must give the same eleven
    // lines.
    write(QStringLiteral("talvex.PRJ"), {});
    TForm6 dialog(context());
    dialog.show();
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("Edit1"));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Stack C"));
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
    EXPECT_EQ(read(QStringLiteral("talvex.PRJ")), ElevenLines);
    // One log line for each of the two saves.
    EXPECT_EQ(m_log.size(), 2);
}

TEST_F(Projects, OverwritingAsksFirstAndKeepsTheHeadersCase)
{
    write(QStringLiteral("talvex.PRJ"), fixture("original_style.PRJ"));
    // The answer is queued before the save, since the confirm box takes it while the save runs.
    dialogs::testing::queueAnswer(dialogs::Answer::Yes);
    save(QStringLiteral("STACK A"));

    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].kind, dialogs::testing::ShownBox::Kind::Confirm);
    EXPECT_EQ(shown()[0].text, QStringLiteral("A project with this name already exists.\r\n\r\nOVERWRITE IT?"));
    EXPECT_TRUE(shown()[0].hadParent);
    QByteArray expected = fixture("original_style.PRJ");
    // Only Stack A's ten value lines change, to the eleven lines without their header. The header
    // keeps its own case even though the name was typed in capitals, while the log still shows the
    // name as typed.
    expected.replace("val_MAC=0.05\r\nval_H=50\r\nval_D=2\r\nval_dT=100\r\nval_M=20\r\nval_W0=10\r\nval_Xf=1\r\n"
                     "val_A=200\r\nval_F=1\r\nval_U=3\r\n",
                     ElevenLines.mid(ElevenLines.indexOf('\n') + 1));
    EXPECT_EQ(read(QStringLiteral("talvex.PRJ")), expected);
    EXPECT_EQ(m_log, QStringList{QStringLiteral("Saved project: STACK A")});
}

TEST_F(Projects, AnsweringNoWritesNothingAndKeepsTheDialogOpen)
{
    save(QStringLiteral("Stack C")); // the first save of a name asks nothing
    EXPECT_TRUE(shown().empty());
    const QByteArray before = read(QStringLiteral("talvex.PRJ"));
    // Input 0 changes now, so the first value of a later save shows whether that save wrote the
    // current inputs.
    m_inputs[0] = QStringLiteral("changed");

    TForm6 dialog(context());
    dialog.show();
    // A No and a closed box each leave the file byte for byte as it was and the dialog open. Each
    // shows one box, so there are two boxes in all.
    for (const auto answer : {dialogs::Answer::No, dialogs::Answer::Closed}) {
        dialogs::testing::queueAnswer(answer);
        typeName(dialog, QStringLiteral("stack c"));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(read(QStringLiteral("talvex.PRJ")), before);
    }
    EXPECT_EQ(shown().size(), 2u);
    EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("Edit1"))->text(), QStringLiteral("stack c"));

    typeName(dialog, QStringLiteral("Stack D"));
    EXPECT_FALSE(dialog.isVisible());
    profile::IniFile file("./talvex.PRJ");
    // The new project is appended after the existing one, under the name as typed.
    EXPECT_EQ(file.readSections(), (std::vector<std::string>{"Stack C", "Stack D"}));
    EXPECT_EQ(file.readString("Stack D", "val_MAC", "0"), "changed");
}

TEST_F(Projects, ANameThatWouldBreakTheFileIsRefusedAndNothingWritten)
{
    write(QStringLiteral("talvex.PRJ"), fixture("original_style.PRJ"));
    TForm6 dialog(context());
    dialog.show();
    // A closing bracket would end the header early. The single error quotes the name, and the file
    // stays byte for byte the fixture.
    typeName(dialog, QStringLiteral("a]b"));
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors[0].contains(QStringLiteral("\"a]b\""))) << m_errors[0].toStdString();
    EXPECT_EQ(read(QStringLiteral("talvex.PRJ")), fixture("original_style.PRJ"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(m_log.isEmpty());
}

TEST_F(Projects, AFileThatCannotBeWrittenGivesTheStoresError)
{
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("talvex.PRJ"))); // a directory where the file should be
    TForm6 dialog(context());
    dialog.show();
    typeName(dialog, QStringLiteral("Stack C"));
    EXPECT_EQ(m_errors, QStringList{QStringLiteral("Unable to write to ./talvex.PRJ")});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(m_log.isEmpty());
}

TEST_F(Projects, AProjectFileLockedByAnotherProgramIsLeftUnsavedWithAMessage)
{
    write(QStringLiteral("talvex.PRJ"), ElevenLines);
    // The lock beside the project file is held, as another program would hold it, during the first
    // save.
    talvex::testing::LockHolder holder(".talvex.PRJ.lock");
    ASSERT_TRUE(holder.held());
    TForm6 dialog(context());
    dialog.show();
    // The window goes on being served while the save waits for the lock.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    // The timer ticks every 50 ms, so more than five ticks means the event loop ran for over 250
    // ms while the save waited.
    ticker.start(50);
    typeName(dialog, QStringLiteral("Stack D"));
    EXPECT_EQ(m_errors,
              QStringList{QStringLiteral("Unable to write to ./talvex.PRJ: it is locked by another program")});
    EXPECT_GT(ticks, 5);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(m_log.isEmpty());
    EXPECT_EQ(read(QStringLiteral("talvex.PRJ")), ElevenLines);

    // Once the other program lets go, the same dialog saves.
    holder.release();
    typeName(dialog, QStringLiteral("Stack D"));
    EXPECT_EQ(m_log, QStringList{QStringLiteral("Saved project: Stack D")});
    // The new section follows the old content, which stays unchanged.
    EXPECT_TRUE(read(QStringLiteral("talvex.PRJ")).startsWith(QByteArray(ElevenLines).append("[Stack D]\r\n")));
}

TEST_F(Projects, OpeningLoadsTheDoubleClickedProjectAndRemembersIt)
{
    // A header with no values is appended, so the list gets a third row that is no project.
    write(QStringLiteral("talvex.PRJ"), fixture("original_style.PRJ") + "[Header Only]\r\n");
    TForm7 dialog(context());
    dialog.show();
    QListWidget *box = list(dialog);
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->item(0)->text(), QStringLiteral("Stack A"));
    EXPECT_EQ(box->item(1)->text(), QStringLiteral("stack b"));
    EXPECT_EQ(box->item(2)->text(), QStringLiteral("Header Only"));
    EXPECT_TRUE(box->selectedItems().isEmpty());

    // Nothing selected, and a header without values: nothing happens.
    doubleClickAt(box, QPoint(200, 180));
    // Three rows of 14 pixels end at y 42, so the double click at y 180 above hit no row and the
    // dialog stays open.
    EXPECT_TRUE(dialog.isVisible());
    // The header-only row is selected but holds no values, so it is not opened.
    doubleClickRow(dialog, 2);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(m_log.isEmpty());
    EXPECT_EQ(m_inputs[0], QStringLiteral("in0"));

    doubleClickRow(dialog, 1);
    EXPECT_FALSE(dialog.isVisible());
    const std::array<const char *, InputFieldCount> expected = {"1,5", "",  "2,25", "80", "12",
                                                                "7",   "0", "160",  "2",  "0"};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(m_inputs[i], QString::fromLatin1(expected[i])) << ProjectValueNames[i];
    EXPECT_EQ(m_log, QStringList{QStringLiteral("Loaded project: stack b")});
    // The name is remembered in the case the list shows.
    EXPECT_EQ(remembered(), "stack b");
    EXPECT_TRUE(shown().empty());
}

TEST_F(Projects, AProjectThatVanishedSinceTheListWasReadLoadsNothing)
{
    write(QStringLiteral("talvex.PRJ"), fixture("original_style.PRJ"));
    TForm7 dialog(context());
    dialog.show();
    // The file changes after the list was read, so row 0 no longer names a project in it.
    write(QStringLiteral("talvex.PRJ"), "[Other]\r\nval_MAC=1\r\n");
    doubleClickRow(dialog, 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(m_log.isEmpty());
    EXPECT_EQ(remembered(), "<none>");

    // The button and Enter act on the selection like a double click.
    write(QStringLiteral("talvex.PRJ"), fixture("original_style.PRJ"));
    // Row 0 is still selected from the click above, and Return opens it now that the file holds it
    // again.
    QTest::keyClick(list(dialog), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(m_log, QStringList{QStringLiteral("Loaded project: Stack A")});
}

TEST_F(Projects, StartUpRestoresTheProjectOpenedLast)
{
    write(QStringLiteral("talvex.PRJ"), fixture("original_style.PRJ"));
    RestoreLastProject(context()); // nothing remembered yet
    EXPECT_TRUE(m_log.isEmpty());

    // The remembered "STACK A" finds "[Stack A]" regardless of case, and the log quotes the name
    // as it was remembered.
    remember("STACK A");
    RestoreLastProject(context());
    EXPECT_EQ(m_inputs[0], QStringLiteral("0.05"));
    EXPECT_EQ(m_inputs[9], QStringLiteral("3"));
    EXPECT_EQ(m_log, QStringList{QStringLiteral("Loaded the project from last time: \"STACK A\"")});

    // A project saved since is not the one restored.
    save(QStringLiteral("Newer"));
    m_log.clear();
    // Restoring after that save still loads the remembered project, since saving left the
    // remembered name alone.
    RestoreLastProject(context());
    EXPECT_EQ(m_log, QStringList{QStringLiteral("Loaded the project from last time: \"STACK A\"")});

    m_log.clear();
    // A remembered name that the file no longer holds is passed over with no log line and no box.
    remember("Gone");
    RestoreLastProject(context());
    EXPECT_TRUE(m_log.isEmpty());
    EXPECT_TRUE(shown().empty());
}

TEST_F(Projects, ARememberedValueThatIsNotTextShowsTheBoxOnce)
{
    write(QStringLiteral("talvex.PRJ"), fixture("original_style.PRJ"));
    registry::Key key = 0;
    ASSERT_EQ(registry::createKey(registry::CurrentUser, "Software\\Morvanek", 0, 0, KeyReadWrite, &key, nullptr),
              registry::Success);
    const std::uint8_t number[] = {1, 0, 0, 0};
    // The last-project value is stored as a four-byte number instead of text.
    ASSERT_EQ(registry::setValue(key, LastProjectValueName, 0, registry::TypeNumber, number, 4), registry::Success);
    registry::closeKey(key);

    RestoreLastProject(context());
    // Exactly one application error box appears, with no log line and the inputs untouched.
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].caption, QStringLiteral("Application error"));
    EXPECT_TRUE(m_log.isEmpty());
    EXPECT_EQ(m_inputs[0], QStringLiteral("in0"));
}

TEST_F(Projects, AnotherCurrentDirectoryUsesItsOwnProjectFile)
{
    write(QStringLiteral("talvex.PRJ"), fixture("original_style.PRJ"));
    remember("stack b");

    QTemporaryDir empty;
    QTemporaryDir other;
    // In a folder with no project file, restore is silent and the open list is empty, even though
    // a name is remembered.
    ASSERT_TRUE(QDir::setCurrent(empty.path()));
    RestoreLastProject(context());
    EXPECT_TRUE(m_log.isEmpty());
    {
        TForm7 dialog(context());
        EXPECT_EQ(list(dialog)->count(), 0);
    }

    ASSERT_TRUE(QDir::setCurrent(other.path()));
    // Only val_MAC is given, and the header differs in case from the remembered "stack b". The
    // project still loads, with "0" for each missing value.
    write(QStringLiteral("talvex.PRJ"), "[Stack B]\r\nval_MAC=42\r\n");
    RestoreLastProject(context());
    EXPECT_EQ(m_inputs[0], QStringLiteral("42"));
    EXPECT_EQ(m_inputs[1], QStringLiteral("0"));
    EXPECT_EQ(m_log, QStringList{QStringLiteral("Loaded the project from last time: \"stack b\"")});

    save(QStringLiteral("Here"));
    EXPECT_TRUE(profile::IniFile("./talvex.PRJ").sectionExists("Here"));
    // The save lands only in the current folder's file, not in the first folder's.
    EXPECT_FALSE(
        profile::IniFile(QString(m_work.path() + QStringLiteral("/talvex.PRJ")).toStdString()).sectionExists("Here"));
}

TEST_F(Projects, OpenProjectListsEveryProjectHoweverManyAndHoweverLong)
{
    // A name longer than the profile functions' 16,384-byte list, then thousands more.
    QByteArray text = "[" + QByteArray(20000, 'N') + "]\r\nval_MAC=1\r\n";
    // Each project's val_MAC is its own number, so the input shows which project was loaded.
    for (int i = 0; i < 3000; ++i)
        text += "[Project " + QByteArray::number(i) + "]\r\nval_MAC=" + QByteArray::number(i) + "\r\n";
    write(QStringLiteral("talvex.PRJ"), text);
    TForm7 dialog(context());
    dialog.show();
    QListWidget *box = list(dialog);
    ASSERT_EQ(box->count(), 3001);
    EXPECT_EQ(box->item(0)->text(), QString(20000, u'N'));
    EXPECT_EQ(box->item(3000)->text(), QStringLiteral("Project 2999"));

    // The last one opens like any other.
    box->scrollToBottom();
    // The list was scrolled to the bottom first, so the last row is on screen and its rectangle
    // can be clicked.
    doubleClickRow(dialog, 3000);
    EXPECT_EQ(m_log, QStringList{QStringLiteral("Loaded project: Project 2999")});
    EXPECT_EQ(m_inputs[0], QStringLiteral("2999"));
}

TEST_F(Projects, ANamedPipeForAProjectFileIsNeverWaitedOn)
{
    // A named pipe takes the project file's place.
    ASSERT_EQ(::mkfifo("talvex.PRJ", 0600), 0);
    remember("Stack A");
    ::alarm(30); // a read that waited for a writer on the pipe would hang the test here

    RestoreLastProject(context()); // start-up goes on, without a message
    EXPECT_TRUE(m_log.isEmpty());
    EXPECT_TRUE(m_errors.isEmpty());

    {
        TForm7 dialog(context());
        dialog.show();
        EXPECT_EQ(list(dialog)->count(), 0);
        // The open dialog reports the pipe and lists nothing.
        EXPECT_EQ(m_errors, QStringList{QStringLiteral(
                                "Cannot read the project file ./talvex.PRJ: it is a named pipe, not a file")});
    }
    m_errors.clear();
    {
        TForm6 dialog(context());
        dialog.show();
        typeName(dialog, QStringLiteral("Stack C"));
        // The save refuses the pipe too and keeps the dialog open.
        EXPECT_EQ(m_errors,
                  QStringList{QStringLiteral("Unable to write to ./talvex.PRJ: it is a named pipe, not a file")});
        EXPECT_TRUE(dialog.isVisible());
    }
    ::alarm(0);
    struct stat info = {};
    ASSERT_EQ(::lstat("talvex.PRJ", &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe is left as it was";
}
