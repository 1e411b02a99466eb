// The export command of the main window, driven through the real window.
#include "app/mainunit1.h"
#include "app/talvexapplication.h"
#include "platform/automation/classregistry.h"
#include "platform/automation/spreadsheetserver.h"
#include "platform/dialogs/dialogs.h"
#include "tests/support/childrun.h"
#include "tests/support/workedexamples.h"
#include "tests/support/xlsxreader.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace talvex;
using namespace talvex::automation;

namespace {

// The ProgId the export looks its spreadsheet server up by. Each test registers its own factory
// under it with ScopedClassRegistration, and the child run registers an empty one.
const QString ProgId = QStringLiteral("Excel.Application");

// The option that makes this program the child of ExportWindowProcess.
constexpr char ExportChildOption[] = "--talvex-export-child";

// The real server, seen through a wrapper that can hide one member name and run a probe
// inside each call the export makes on the application object.
class ProbedServer final : public Dispatch
{
public:
    // Creates the real server into m_inner when constructed, so every object the registered
    // factory hands out wraps a fresh server. A null probe leaves the wrapper as a pure name
    // filter.
    ProbedServer(QString hidden, std::function<void(const QString &)> probe)
        : m_hidden(std::move(hidden))
        , m_probe(std::move(probe))
    {
        createSpreadsheetServer(m_inner);
    }

    std::optional<MemberId> memberId(QStringView name) const override
    {
        // The names are compared case-insensitively, so hiding "Cells" also hides "cells". A
        // hidden name gets no id, as if the server lacked the member. With the QString() of the
        // first test, only an empty name would match.
        if (name.compare(m_hidden, Qt::CaseInsensitive) == 0)
            return std::nullopt;
        // Remembers the last name looked up for the probe in invoke; memberId is const, so
        // m_spelled is mutable.
        m_spelled = name.toString();
        return m_inner->memberId(name);
    }
    Status invoke(MemberId member, InvokeFlags flags, std::span<const Variant> arguments, Variant *result) override
    {
        // The probe runs before the real call and gets the most recent name looked up. That name
        // is the member being invoked only when each invoke follows its own lookup.
        if (m_probe)
            m_probe(m_spelled);
        return m_inner->invoke(member, flags, arguments, result);
    }

private:
    DispatchPtr m_inner;
    QString m_hidden;
    std::function<void(const QString &)> m_probe;
    mutable QString m_spelled;
};

void typeFirstExample(TForm1 &form)
{
    // Each '.' becomes the system locale's decimal point, so the fields hold numbers as a user in
    // this locale would type them. For example, "1.5" becomes "1,5" where the comma is the decimal
    // point.
    const auto texts = talvex::testing::InputTexts(talvex::testing::FirstExample);
    for (std::size_t i = 0; i < InputFieldCount; ++i) {
        QString text = QString::fromStdString(texts[i]);
        text.replace(u'.', QLocale::system().decimalPoint());
        form.setInputText(static_cast<InputField>(i), text);
    }
}

// Drops everything up to the first " - " of each ListBox1 row: section(" - ", 1) keeps the second
// field and all after it. So "x - Started export" gives "Started export", and a row without the
// separator gives an empty string.
QStringList logTexts(const TForm1 &form)
{
    QStringList texts;
    const auto *list = form.findChild<QListWidget *>(QStringLiteral("ListBox1"));
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text().section(QStringLiteral(" - "), 1);
    return texts;
}

class ExportWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The first reset clears boxes left by earlier tests. The calculation through SpeedButton5
        // must give a 2270-point profile before any export. The second reset drops the
        // calculation's boxes, so shown() in a test holds only the export's.
        dialogs::testing::reset();
        form = std::make_unique<TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        typeFirstExample(*form);
        QTest::mouseClick(button("SpeedButton5"), Qt::LeftButton);
        ASSERT_TRUE(form->hasResults());
        ASSERT_EQ(form->calculationData().profile.size(), 2270u);
        dialogs::testing::reset();
    }
    void TearDown() override
    {
        // The window goes first, then the dialog record, so neither is left for the next test.
        form.reset();
        dialogs::testing::reset();
    }

    QToolButton *button(const char *name) const { return form->findChild<QToolButton *>(QString::fromLatin1(name)); }

    // What the window offers at one moment: may it close, which commands work.
    QString windowState() const
    {
        // Each bool goes through arg as 0 or 1. A window that allows closing and enables every
        // command reads "close=1 open=1 calculate=1 export=1 menuOpen=1".
        return QStringLiteral("close=%1 open=%2 calculate=%3 export=%4 menuOpen=%5")
            .arg(form->closeAllowed())
            .arg(button("SpeedButton4")->isEnabled())
            .arg(button("SpeedButton5")->isEnabled())
            .arg(button("SpeedButton9")->isEnabled())
            .arg(form->findChild<QAction *>(QStringLiteral("OpenProject1"))->isEnabled());
    }

    std::unique_ptr<TForm1> form;
};

} // namespace

TEST_F(ExportWindow, ExportsTheCalculatedTableAndRefusesToCloseMeanwhile)
{
    QString stateDuring;
    bool stillShownAfterClose = false;
    bool probed = false;
    // The factory wraps the real server with nothing hidden. The probe acts once, at the first
    // call after a "Workbooks" lookup, so the clicks inside it happen while the export is mid-way.
    ScopedClassRegistration server(ProgId, [&](DispatchPtr &object) {
        object = std::make_shared<ProbedServer>(QString(), [&](const QString &member) {
            if (probed || member != QLatin1String("Workbooks"))
                return;
            probed = true;
            stateDuring = windowState();
            // The Close button and Enter in the wind-velocity field while the export runs.
            QTest::mouseClick(button("SpeedButton1"), Qt::LeftButton);
            QTest::keyClick(form->inputEdit(InputField::U), Qt::Key_Return);
            // Handles the queued Close and Enter events now, inside the export, before visibility
            // is read.
            QCoreApplication::processEvents();
            stillShownAfterClose = form->isVisible();
        });
        return Status::ok();
    });
    const QString logBefore = logTexts(*form).join(QLatin1Char('\n'));

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("first example.xlsx"));
    // Answers are consumed in order: first the export's confirmation, then the server's save
    // question. The save dialog is given the target file with choice 1.
    dialogs::testing::queueAnswer(dialogs::Answer::Yes); // the export's confirmation
    dialogs::testing::queueAnswer(dialogs::Answer::Yes); // the server: save the changes?
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{target, 1});
    QTest::mouseClick(button("SpeedButton9"), Qt::LeftButton);

    // During the export, closing and every command were off; afterwards all are back and the busy
    // cursor is gone.
    EXPECT_EQ(stateDuring, QStringLiteral("close=0 open=0 calculate=0 export=0 menuOpen=0"));
    EXPECT_TRUE(stillShownAfterClose);
    EXPECT_EQ(windowState(), QStringLiteral("close=1 open=1 calculate=1 export=1 menuOpen=1"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Only the two export lines are added, so the Enter in the U field started no calculation.
    EXPECT_EQ(logTexts(*form).join(QLatin1Char('\n')),
              logBefore + QStringLiteral("\nStarted export of data to Excel\nFinished export to Excel"))
        << "no Calculate ran during the export";

    QString error;
    const auto book = talvex::testing::readXlsx(target, error);
    ASSERT_TRUE(book) << error.toStdString();
    // The expected count is 1 + 46 + 2 + 4538 = 4587 cells. Points k = 1 to 2269 sit in rows k +
    // 31, index in column 1 and value in column 2, so 2269 fills row 2300 and column 1 of row 2301
    // is empty.
    EXPECT_EQ(book->cells.size(), 1u + 2 * 23 + 2 + 2 * 2269);
    EXPECT_EQ(book->cells.at({1, 1}).text, QStringLiteral("This is an output of ") + form->versionLine());
    const auto &data = form->calculationData();
    for (int k : {1, 1000, 2269}) {
        EXPECT_EQ(book->cells.at({k + 31, 1}).text, QString::number(k));
        const auto number = talvex::testing::numberOf(book->cells.at({k + 31, 2}));
        ASSERT_TRUE(number);
        // The cell is compared as a float, so the stored number must round back to exactly the
        // profile value.
        EXPECT_EQ(static_cast<float>(*number), data.profile[static_cast<std::size_t>(k)]) << k;
    }
    EXPECT_FALSE(book->cells.count({2270 + 31, 1}));
}

TEST_F(ExportWindow, AnUnknownMemberReachesTheGeneralErrorBoxAndTheWindowCanCloseAgain)
{
    // Hides "Cells", so its lookup fails as if the server had no such member, and the export's
    // error has to reach the general error box.
    ScopedClassRegistration server(ProgId, [](DispatchPtr &object) {
        object = std::make_shared<ProbedServer>(QStringLiteral("Cells"), nullptr);
        return Status::ok();
    });
    dialogs::testing::queueAnswer(dialogs::Answer::Yes);
    QTest::mouseClick(button("SpeedButton9"), Qt::LeftButton);

    const auto &boxes = dialogs::testing::shown();
    // Two boxes are expected: the export's confirmation, answered Yes, then the error.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, ApplicationTitle());
    EXPECT_EQ(boxes[1].icon, dialogs::Icon::Error);
    // The error text must end with the unknown member's name and a full stop.
    EXPECT_TRUE(boxes[1].text.endsWith(QStringLiteral(" Cells."))) << boxes[1].text.toStdString();
    EXPECT_TRUE(boxes[1].text.endsWith(u'.'));
    EXPECT_EQ(windowState(), QStringLiteral("close=1 open=1 calculate=1 export=1 menuOpen=1"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The export stopped after its first log line, so no "Finished" line was written.
    EXPECT_EQ(logTexts(*form).back(), QStringLiteral("Started export of data to Excel"));

    // Close works again after the failed export.
    QTest::mouseClick(button("SpeedButton1"), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
}

TEST(ExportWindowProcess, NoServerThenCloseEndsWithStatus255)
{
    QProcess child;
    // Runs this same test program with the child option, so the window, the failed export and
    // Close happen in a process whose end can be watched. The child gets up to 30 s to start and
    // 120 s to finish.
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ExportChildOption)});
    ASSERT_TRUE(child.waitForStarted(30'000));
    ASSERT_TRUE(child.waitForFinished(120'000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    // Close ended the child with status 255, not the 1 that runExportChild returns if it gets past
    // the click. Standard output holds the boxes the child printed.
    EXPECT_EQ(child.exitCode(), 255);
    const QString boxes = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_TRUE(boxes.contains(QStringLiteral("box: Microsoft Excel cannot start.\r\nEnsure, that you have installed"
                                              "\r\nExcel 97 or later.")))
        << boxes.toStdString();
}

namespace {

// In a child run (ExportChildOption on the command line): an export through the main
// window finds no spreadsheet server, then the Close button is clicked. Prints each box
// shown and returns 1 if the process is still alive afterwards; -1 in a normal test run.
int runExportChild(int argc, char **argv)
{
    // Any argument after the program name that equals the option makes this a child run; otherwise
    // -1 lets the normal test run go on.
    bool child = false;
    for (int i = 1; i < argc; ++i)
        child = child || std::strcmp(argv[i], ExportChildOption) == 0;
    if (!child)
        return -1;

    TForm1 form;
    form.show();
    typeFirstExample(form);
    QTest::mouseClick(form.findChild<QWidget *>(QStringLiteral("SpeedButton5")), Qt::LeftButton);
    // An empty factory is registered under the ProgId for the rest of the run, so the export finds
    // no server.
    ScopedClassRegistration none(ProgId, {});
    dialogs::testing::queueAnswer(dialogs::Answer::Yes);
    QTest::mouseClick(form.findChild<QWidget *>(QStringLiteral("SpeedButton9")), Qt::LeftButton);
    for (const auto &box : dialogs::testing::shown())
        std::printf("box: %s\n", box.text.toUtf8().constData());
    // Flushed before Close, so the printed boxes reach the parent even though the click may end
    // the process.
    std::fflush(stdout);
    // Close may not return: it ends the process with status 255.
    QTest::mouseClick(form.findChild<QWidget *>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
    return 1;
}

const talvex::testing::ChildRun exportChild(&runExportChild);

} // namespace
