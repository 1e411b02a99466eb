// The site window: its table under the main window's key rules, every bad cell and
// setting named at once, the current stack taken over, and a site imported, calculated
// and saved into the very files talvex-batch writes for it.
#include "sitewindow/sitewindow.h"

#include "platform/dialogs/dialogs.h"
#include "report/reportdetailsdialog.h"
#include "site/sitedocument.h"
#include "site/sitereader.h"
#include "siteview/sitefieldcanvas.h"
#include "siteview/sitefieldview.h"
#include "sitewindow/editcommands.h"
#include "sitewindow/sourcestablemodel.h"
#include "tests/support/batchprogram.h"
#include "tests/support/modaldialog.h"
#include "tests/support/pdfreaders.h"
#include "tests/support/picturereaders.h"
#include "tests/support/privatecups.h"
#include "tests/support/scratchfolder.h"
#include "tests/support/shellcommand.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace talvex::sitewindow {
namespace {

using dialogs::testing::ShownBox;

// Three stacks near Prague, two substances.
constexpr char PlacedSiteCsv[] = "name,substance,lon,lat,MAC,H,D,dT,M,W0,A,F\n"
                                 "Boiler 1,SO2,14.4213,50.0875,0.5,50,2,100,20,10,200,1\n"
                                 "Boiler 2,SO2,14.4251,50.0861,0.5,35,1.2,80,6,9,200,1\n"
                                 "Kiln,NO2,14.4301,50.0912,0.2,30,1,20,5,5,200,1\n";

// The first worked example as typed into the main window's fields.
std::array<QString, InputFieldCount> firstExampleTexts()
{
    // InputTexts yields std::string values in field order; each is converted with fromStdString
    // into the same slot, so element k holds the text of InputField k, which is how tests later
    // index it with static_cast<std::size_t>(InputField::W0).
    const auto texts = testing::InputTexts(testing::FirstExample);
    std::array<QString, InputFieldCount> typed;
    std::transform(texts.begin(), texts.end(), typed.begin(), &QString::fromStdString);
    return typed;
}

// Each test gets its own fixture: a fresh window, a fresh copy of the first example's inputs and
// an empty record of dialog boxes. Tests that assign a new window to `window` destroy the previous
// one through the unique_ptr.
class SiteWindowTest : public ::testing::Test
{
protected:
    // The dialog record is reset before the window is made, so boxes shown or answers queued by an
    // earlier test cannot be taken for this one's. The window is shown because several tests check
    // visibility, focus and key clicks.
    void SetUp() override
    {
        dialogs::testing::reset();
        // The window asks for the main window's texts through this lambda each time it needs them.
        // It returns the member `inputs` by value at that moment, so a test that edits `inputs`
        // after construction changes what the next added stack is built from.
        window = std::make_unique<SiteWindow>([this] { return inputs; });
        window->show();
    }

    // Looks the widget up by object name anywhere under the window. EXPECT is used rather than
    // ASSERT because gtest's fatal assertions only compile in functions returning void. A missing
    // name is reported with the name, and a null pointer is returned.
    template <typename T> T *child(const char *name) const
    {
        T *widget = window->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Goes through `window` on every call, so after a test replaces the window the helpers reach
    // the new window's model rather than the destroyed one's.
    SourcesTableModel &model() { return window->sourcesModel(); }
    // The main window's stack, named as the dialog proposes, emitting SO2 at the origin.
    void addStack()
    {
        // The name counts from the rows already there: an empty table gives "Stack 1" and one row
        // gives "Stack 2", the same name the place dialog proposes. The last two arguments put the
        // stack at 0, 0.
        window->addCurrentStackAs(
            {QStringLiteral("Stack %1").arg(model().rowCount() + 1), QStringLiteral("SO2"), 0, 0});
    }
    // Writes through the model's setData with the default edit role, so the text arrives exactly
    // as given, without the table editor's filtering of keystrokes. This is how texts such as
    // "5.5.5" or "east" reach a cell.
    void setCell(int row, SourceColumn column, const QString &text)
    {
        model().setData(model().index(row, static_cast<int>(column)), text);
    }
    // The Settings page's grid given: its corners (x min, y min, x max, y max) and step,
    // and the directions' step where one is given.
    void giveGrid(const std::array<const char *, 4> &corners, const char *step, const char *directionStep = nullptr)
    {
        // Both "given" boxes are ticked so the typed corners and step count as settings. Corners
        // map to the edits by position, so {"-500", "-500", "800", "500"} is x from -500 to 800
        // and y from -500 to 500. A null directionStep leaves the direction edit as it was.
        child<QCheckBox>("extentGiven")->setChecked(true);
        const char *const edits[] = {"xMinEdit", "yMinEdit", "xMaxEdit", "yMaxEdit"};
        for (std::size_t k = 0; k < corners.size(); ++k)
            child<QLineEdit>(edits[k])->setText(QString::fromLatin1(corners[k]));
        child<QCheckBox>("stepGiven")->setChecked(true);
        child<QLineEdit>("stepEdit")->setText(QString::fromLatin1(step));
        if (directionStep)
            child<QLineEdit>("directionStepEdit")->setText(QString::fromLatin1(directionStep));
    }

    // The last error box's text, or empty.
    static QString lastError()
    {
        // Walks the recorded boxes from the newest back and returns the first of kind Message, so
        // confirm, open, save and print boxes shown after an error do not hide it. With none it
        // returns an empty QString, which tests compare against QString() to mean no error.
        const auto &shown = dialogs::testing::shown();
        for (auto box = shown.rbegin(); box != shown.rend(); ++box) {
            if (box->kind == ShownBox::Kind::Message)
                return box->text;
        }
        return {};
    }

    // Initialised anew for each test from the first worked example; a test may change one element
    // to make the current stack bad.
    std::array<QString, InputFieldCount> inputs = firstExampleTexts();
    std::unique_ptr<SiteWindow> window;
};

TEST_F(SiteWindowTest, EveryBadCellAndSettingIsNamedInOneMessage)
{
    // Two rows, so the problems of both are gathered. Messages count rows from 1 while the model
    // counts from 0: setCell(0, …) is reported as "Row 1" and setCell(1, …) as "Row 2".
    addStack();
    addStack();
    ASSERT_EQ(model().rowCount(), 2);
    setCell(0, SourceColumn::H, QStringLiteral("5.5.5"));
    setCell(0, SourceColumn::X, QStringLiteral("east"));
    // 0 is a number, so M is refused by its value, not by its form. An empty substance is reported
    // as missing rather than as not a number.
    setCell(1, SourceColumn::M, QStringLiteral("0"));
    setCell(1, SourceColumn::Substance, QString());
    child<QCheckBox>("stepGiven")->setChecked(true);
    child<QLineEdit>("stepEdit")->setText(QStringLiteral("0"));
    // The combo's index is taken from the SpeedRule enumerator, so this picks the list rule only
    // while the items sit in enum order. The speeds then hold one good value, one above the 1000
    // m/s limit and one that is not a number, and each bad item gets its own line.
    child<QComboBox>("speedRuleBox")->setCurrentIndex(static_cast<int>(site::SpeedRule::List));
    child<QLineEdit>("speedsEdit")->setText(QStringLiteral("2 1001 x"));
    child<QLineEdit>("levelsEdit")->setText(QString());

    // Every problem, cells and settings together, must come back in the single last message; the
    // calculation is refused and no result is kept.
    EXPECT_FALSE(window->calculate());
    const QString message = lastError();
    // Each expected line is checked on its own, so a failure names the missing line and prints the
    // whole message beside it.
    for (const char *line : {"Row 1, H: is not a number (\"5.5.5\")", "Row 1, x: is not a number (\"east\")",
                             "Row 2, substance: is missing", "Row 2, M: must not be 0", "Grid, step: must be above 0 m",
                             "Wind speeds: 1001 must lie above 0 and at most 1000 m/s",
                             "Wind speeds: \"x\" is not a number", "Isoline levels: give at least one value"})
        EXPECT_TRUE(message.contains(QString::fromUtf8(line))) << line << "\n" << message.toStdString();
    EXPECT_EQ(window->calculated(), nullptr);
    // The cells to correct are marked in the table, the good ones are not.
    EXPECT_TRUE(model().isMarked(0, static_cast<int>(SourceColumn::H)));
    EXPECT_TRUE(model().isMarked(0, static_cast<int>(SourceColumn::X)));
    EXPECT_TRUE(model().isMarked(1, static_cast<int>(SourceColumn::Substance)));
    EXPECT_TRUE(model().isMarked(1, static_cast<int>(SourceColumn::M)));
    EXPECT_FALSE(model().isMarked(0, static_cast<int>(SourceColumn::D)));
    // A marked cell carries a background colour, and its tooltip holds the problem without the row
    // prefix, since the row is where the cell sits.
    EXPECT_TRUE(model().data(model().index(1, static_cast<int>(SourceColumn::M)), Qt::BackgroundRole).isValid());
    EXPECT_EQ(model().data(model().index(1, static_cast<int>(SourceColumn::M)), Qt::ToolTipRole).toString(),
              QStringLiteral("M: must not be 0"));
    // A file of sources with bad rows adds nothing and names every bad row.
    testing::ScratchFolder folder;
    // Two rows: one with H not a number, one with M of 0. The import adds neither: the table keeps
    // its two rows and the message lists both bad rows, written with a lower-case "row".
    const std::string bad = folder.file("bad.csv");
    testing::writeFile(bad, "name,substance,x,y,MAC,H,D,dT,M,W0,A,F\n"
                            "A,SO2,0,0,0.5,fifty,2,100,20,10,200,1\n"
                            "B,SO2,9,9,0.5,50,2,100,0,10,200,1\n");
    // The queued path is what the next open-file dialog returns, so importSources runs without a
    // real dialog.
    dialogs::testing::queueOpenFile(QString::fromStdString(bad));
    window->importSources();
    EXPECT_EQ(model().rowCount(), 2);
    EXPECT_TRUE(lastError().contains(QStringLiteral("row 1, H: is not a number (\"fifty\")")));
    EXPECT_TRUE(lastError().contains(QStringLiteral("row 2, M: must not be 0"))) << lastError().toStdString();
}

TEST_F(SiteWindowTest, ASiteThatCannotBeCalculatedSaysWhyInTheWindowsTerms)
{
    // One site that calculate must refuse: a label for the trace, the change made after the fresh
    // window gets its first stack, and a part of the text the error must contain.
    struct Case
    {
        const char *what;
        std::function<void()> make;
        const char *message;
    };
    const Case cases[] = {
        {"too fine a grid",
         [this] {
             // 0 to 100000 m each way at 0.5 m is some 200000 points along a side, about 4·10^10
             // receptors, far above the 100000000 the message states.
             giveGrid({"0", "0", "100000", "100000"}, "0.5");
         },
         "The grid's extent and step give more than 100000000 receptors. Choose a larger step on the Settings page."},
        {"a stack whose chain faults", [this] { setCell(0, SourceColumn::F, QStringLiteral("5")); },
         "The source \"Stack 1\" at "},
        {"two MACs for one substance",
         [this] {
             // The second stack, added by the same helper, also emits SO2. A MAC of 0.1 against
             // Stack 1's 0.05 from the first example gives one substance two MACs, and the message
             // must name the stack that differs.
             addStack();
             setCell(1, SourceColumn::MAC, QStringLiteral("0.1"));
         },
         "Stack 2"},
    };
    // Each case starts clean: the dialog record is reset so lastError sees only this case's boxes,
    // and a new window replaces the old one so no rows or settings carry over. This window is not
    // shown, unlike the fixture's.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs::testing::reset();
        window = std::make_unique<SiteWindow>([this] { return inputs; });
        addStack();
        c.make();
        EXPECT_FALSE(window->calculate());
        // Only part of the message is checked; for the faulting chain only its opening, which
        // names the source by its table name.
        EXPECT_TRUE(lastError().contains(QString::fromUtf8(c.message))) << lastError().toStdString();
        EXPECT_EQ(window->calculated(), nullptr);
    }
}

TEST_F(SiteWindowTest, EverySourcesPlausibilityFindingsAreLogged)
{
    // Both stacks emit SO2 and no group is given, so one layer is calculated, as the first log
    // line says.
    addStack();
    addStack();
    // A D of 50 m on Stack 1 gives a finding but does not stop the calculation. Stack 2 is only
    // moved to x = 300 and must produce no finding at all.
    setCell(0, SourceColumn::D, QStringLiteral("50"));
    setCell(1, SourceColumn::X, QStringLiteral("300"));
    // A grid from -500 to 800 m east and -500 to 500 m north at a 50 m step, with a direction step
    // of 30.
    giveGrid({"-500", "-500", "800", "500"}, "50", "30");
    ASSERT_TRUE(window->calculate()) << lastError().toStdString();
    const QStringList log = window->logLines();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.front(), QStringLiteral("Calculated 1 layer"));
    // Exactly one matching line: the finding for Stack 1 is logged once.
    EXPECT_EQ(log.filter(QStringLiteral("Warning: source \"Stack 1\": D = 50 m is outside")).size(), 1)
        << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("Stack 2")).isEmpty()) << log.join(u'\n').toStdString();
}

TEST_F(SiteWindowTest, AResultTheInputsNoLongerGiveIsMarkedOutOfDate)
{
    addStack();
    giveGrid({"-500", "-500", "500", "500"}, "50", "30");
    ASSERT_TRUE(window->calculate()) << lastError().toStdString();
    auto *banner = child<QLabel>("outOfDateBanner");
    EXPECT_FALSE(window->resultOutOfDate());
    EXPECT_TRUE(banner->isHidden());

    // The edit goes onto the window's undo stack as a table edit would, so the window learns of
    // the change the same way and compares the inputs with the result.
    window->undoStack().push(new SetCellsCommand(
        model(), {{0, static_cast<int>(SourceColumn::H), QStringLiteral("50"), QStringLiteral("60")}},
        QStringLiteral("Edit H")));
    EXPECT_TRUE(window->resultOutOfDate());
    EXPECT_FALSE(banner->isHidden());
    EXPECT_TRUE(window->logLines().last().startsWith(QStringLiteral("The result is out of date")));
    EXPECT_TRUE(
        child<QStatusBar>("statusBar")->currentMessage().startsWith(QStringLiteral("The result is out of date")));

    // Save report asks first; No writes nothing and asks for no file.
    dialogs::testing::reset();
    // No answers the confirm that saveReport shows first; exactly one recorded box shows that no
    // save-file dialog followed.
    dialogs::testing::queueAnswer(dialogs::Answer::No);
    window->saveReport();
    ASSERT_EQ(dialogs::testing::shown().size(), 1u);
    EXPECT_EQ(dialogs::testing::shown()[0].kind, ShownBox::Kind::Confirm);
    EXPECT_TRUE(dialogs::testing::shown()[0].text.contains(QStringLiteral("out of date")));

    // Undone, the inputs are the result's again.
    window->undoStack().undo();
    EXPECT_FALSE(window->resultOutOfDate());
    EXPECT_TRUE(banner->isHidden());
    EXPECT_EQ(window->logLines().last(), QStringLiteral("The result matches the inputs again."));
    // A setting too; calculating again brings the result up to date.
    child<QLineEdit>("stepEdit")->setText(QStringLiteral("100"));
    // setText does not emit editingFinished, so the test emits it: a settings field is taken as
    // changed once its edit is finished, and only then is the result compared with it.
    Q_EMIT child<QLineEdit>("stepEdit")->editingFinished();
    EXPECT_TRUE(window->resultOutOfDate());
    // A new calculation from the changed step makes the result and the inputs match again, so the
    // banner hides.
    ASSERT_TRUE(window->calculate());
    EXPECT_FALSE(window->resultOutOfDate());
    EXPECT_TRUE(banner->isHidden());
}

TEST_F(SiteWindowTest, TheCurrentStackIsAddedWithTheNameSubstanceAndPositionAskedFor)
{
    addStack();
    bool asked = false;
    // addCurrentStack blocks in the dialog's own event loop, so the checks run from a zero-delay
    // timer fired inside that loop, and `asked` proves the timer ran. An ASSERT inside the lambda
    // only leaves the lambda.
    QTimer::singleShot(0, [&] {
        auto *dialog = window->findChild<StackPlaceDialog *>();
        ASSERT_NE(dialog, nullptr);
        asked = true;
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("nameEdit"));
        auto *substance = dialog->findChild<QComboBox *>(QStringLiteral("substanceBox"));
        // One row already exists, so the proposed name is "Stack 2".
        EXPECT_EQ(name->text(), QStringLiteral("Stack 2"));
        EXPECT_EQ(substance->currentText(), QStringLiteral("SO2")) << "the site's substance is proposed";
        name->setText(QStringLiteral("Kiln"));
        // setEditText types a substance into the editable combo instead of choosing one of its
        // items.
        substance->setEditText(QStringLiteral("NO2"));
        dialog->findChild<QLineEdit *>(QStringLiteral("yEdit"))->setText(QStringLiteral("-40"));
        // Without x, OK says what is missing and keeps the dialog.
        dialog->accept();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("problemLabel"))->text(), QStringLiteral("x is missing."));
        // A comma is taken as the decimal sign and stored as a point: "120,5" becomes "120.5" in
        // the table.
        dialog->findChild<QLineEdit *>(QStringLiteral("xEdit"))->setText(QStringLiteral("120,5"));
        dialog->accept();
    });
    window->addCurrentStack();
    ASSERT_TRUE(asked);
    ASSERT_EQ(model().rowCount(), 2);
    // The new row follows the existing one; its H of 50 comes from the main window's inputs, not
    // from the dialog.
    const SourceRow &row = model().rows()[1];
    EXPECT_EQ(row[SourceColumn::Name], QStringLiteral("Kiln"));
    EXPECT_EQ(row[SourceColumn::Substance], QStringLiteral("NO2"));
    EXPECT_EQ(row[SourceColumn::X], QStringLiteral("120.5"));
    EXPECT_EQ(row[SourceColumn::Y], QStringLiteral("-40"));
    EXPECT_EQ(row[SourceColumn::H], QStringLiteral("50"));

    // Cancel adds nothing.
    QTimer::singleShot(0, [&] { window->findChild<StackPlaceDialog *>()->reject(); });
    window->addCurrentStack();
    EXPECT_EQ(model().rowCount(), 2);
}

TEST_F(SiteWindowTest, TheContributionsAtAPointAreSavedAsCsv)
{
    addStack();
    addStack();
    setCell(1, SourceColumn::X, QStringLiteral("300"));
    // A name holding a comma, so the CSV must quote it as "Kiln, east".
    setCell(1, SourceColumn::Name, QStringLiteral("Kiln, east"));
    giveGrid({"-500", "-500", "800", "500"}, "50", "30");
    ASSERT_TRUE(window->calculate()) << lastError().toStdString();

    // Before a click there is nothing to save, and the window says how to get it.
    window->saveContributions();
    EXPECT_TRUE(lastError().startsWith(QStringLiteral("Click the field first"))) << lastError().toStdString();

    // Layer 0 is SO2, the only substance; its summary gives the place of its largest value, where
    // the contributions are then asked for.
    const site::LayerSummary &largest = window->calculated()->summaries.at(0);
    window->fieldView().showContributionsAt(largest.x, largest.y);
    testing::ScratchFolder folder;
    // The chosen path has no extension; the file read back is the path plus ".csv", so the window
    // adds it.
    const QString path = QString::fromStdString(folder.path()) + QStringLiteral("/at the largest");
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{path, 1});
    window->saveContributions();
    QFile file(path + QStringLiteral(".csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << lastError().toStdString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // A header, one line per source and a total line: two sources give four lines, with the total
    // last.
    ASSERT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("layer,x_m,y_m,source,value,unit,percent"));
    EXPECT_TRUE(lines.filter(QStringLiteral(",\"Kiln, east\",")).size() == 1) << lines.join(u'\n').toStdString();
    // The total line starts with the layer and then x; only the first three characters of x at 17
    // significant digits are compared, so an x of -25 checks "-25".
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("SO2,") + QString::number(largest.x, 'g', 17).left(3)))
        << lines[3].toStdString();
    // The total is the largest value, to the last digit the field holds.
    const QStringList total = lines[3].split(u',');
    ASSERT_EQ(total.size(), 7);
    EXPECT_EQ(total[3], QStringLiteral("total"));
    // The columns are layer, x, y, source, value, unit and percent. The total's value must lie
    // within a relative 1e-9 of the largest value, and its share is 100.
    EXPECT_NEAR(total[4].toDouble(), largest.largest, 1e-9 * largest.largest);
    EXPECT_EQ(total[6], QStringLiteral("100"));
}

TEST_F(SiteWindowTest, TheHelpMenuSaysHowToWorkWithASite)
{
    auto *help = child<QAction>("actionSiteHelp");
    // F1 must trigger this action; the box it shows is the last one recorded.
    EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
    help->trigger();
    ASSERT_FALSE(dialogs::testing::shown().empty());
    const ShownBox &box = dialogs::testing::shown().back();
    EXPECT_EQ(box.caption, QStringLiteral("Working with a site"));
    // The help text must hold the calculate key, the undo key, both decimal signs and the
    // out-of-date rule.
    for (const char *part : {"Calculate (F9)", "Ctrl+Z", "'.' or ','", "out of date"})
        EXPECT_TRUE(box.text.contains(QString::fromUtf8(part))) << part;
}

TEST_F(SiteWindowTest, TheCurrentStackComesFromTheMainWindowsInputsAndABadOneIsNamed)
{
    addStack();
    ASSERT_EQ(model().rowCount(), 1);
    const SourceRow &row = model().rows()[0];
    // These texts come from the first example: MAC 0.05, H 50, F 1. Adding a stack marks the site
    // modified.
    EXPECT_EQ(row[SourceColumn::MAC], QStringLiteral("0.05"));
    EXPECT_EQ(row[SourceColumn::H], QStringLiteral("50"));
    EXPECT_EQ(row[SourceColumn::F], QStringLiteral("1"));
    EXPECT_TRUE(window->modified());

    // Changed after the window was made; the window reads `inputs` through the lambda, so the next
    // stack sees "abc", is refused and named, and the table keeps its one row.
    inputs[static_cast<std::size_t>(InputField::W0)] = QStringLiteral("abc");
    addStack();
    EXPECT_EQ(model().rowCount(), 1);
    EXPECT_TRUE(lastError().contains(QStringLiteral("W0: is not a number (\"abc\")"))) << lastError().toStdString();
}

TEST_F(SiteWindowTest, CellsTakeWhatIsTypedOrSayWhyAndDeleteRemovesRows)
{
    addStack();
    addStack();
    auto *table = child<QTableView>("sourcesTable");
    struct Case
    {
        SourceColumn column;
        const char *typed;
        const char *kept;
    };
    // Each case types into row 0 of one column. "4a5-.5" loses only the letter, keeping digits,
    // sign and point; "-50" is kept although no height can be negative; "1e3" and "-12e3" keep
    // their exponent; a name takes any text.
    const Case cases[] = {
        // A letter no number holds is refused and said; a sign and an exponent stay.
        {SourceColumn::H, "4a5-.5", "45-.5"}, {SourceColumn::H, "-50", "-50"},          {SourceColumn::M, "1e3", "1e3"},
        {SourceColumn::X, "-12e3", "-12e3"},  {SourceColumn::Name, "Kiln 2", "Kiln 2"},
    };
    // Each edit starts with a cleared editor and ends with Return, which commits through the
    // table's editor as a user's edit would.
    for (const Case &c : cases) {
        const QModelIndex index = model().index(0, static_cast<int>(c.column));
        table->setCurrentIndex(index);
        table->edit(index);
        auto *editor = qobject_cast<QLineEdit *>(table->indexWidget(index));
        ASSERT_NE(editor, nullptr);
        editor->clear();
        QTest::keyClicks(editor, QString::fromLatin1(c.typed));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the table commits the edit once the key is dealt with
        EXPECT_EQ(model().data(index).toString(), QString::fromLatin1(c.kept)) << c.typed;
        // Only the case with a refused letter expects a mark: the "45-.5" it leaves is kept but is
        // not a number.
        if (QString::fromLatin1(c.typed).contains(QLatin1Char('a'))) {
            EXPECT_TRUE(model().isMarked(0, index.column()));
        }
    }
    // The impossible height is marked and said at once.
    EXPECT_TRUE(model().isMarked(0, static_cast<int>(SourceColumn::H)));
    EXPECT_FALSE(model().isMarked(0, static_cast<int>(SourceColumn::M)));
    EXPECT_EQ(model().rows()[0][SourceColumn::H], QStringLiteral("-50"));
    // The refused letter was said in the status line when it was typed; the last edit's
    // words are there now.
    const QModelIndex height = model().index(1, static_cast<int>(SourceColumn::H));
    table->setCurrentIndex(height);
    table->edit(height);
    auto *editor = qobject_cast<QLineEdit *>(table->indexWidget(height));
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_X);
    EXPECT_TRUE(child<QStatusBar>("statusBar")->currentMessage().startsWith(QStringLiteral("H takes a number")))
        << child<QStatusBar>("statusBar")->currentMessage().toStdString();
    QTest::keyClick(editor, Qt::Key_Escape);

    // The window is made active and the table focused before Delete is sent, so the key reaches
    // the table. With row 1 selected that row goes, and row 0, named "Kiln 2" by the last case,
    // stays.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    table->setFocus();
    table->selectRow(1);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(model().rowCount(), 1);
    EXPECT_EQ(model().rows()[0][SourceColumn::Name], QStringLiteral("Kiln 2"));
}

TEST_F(SiteWindowTest, EveryEditOfTheTablesAndSettingsIsUndoneAndRedone)
{
    addStack();
    addStack();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto *table = child<QTableView>("sourcesTable");
    auto *undo = child<QAction>("actionUndo");
    auto *redo = child<QAction>("actionRedo");
    EXPECT_EQ(undo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(redo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    // The deduced return type is a copy, so each call reads the model anew and keeps nothing that
    // points into rows a later delete removes.
    const auto cell = [&](int row, SourceColumn column) { return model().rows()[row][column]; };

    // A typed cell.
    const QModelIndex height = model().index(0, static_cast<int>(SourceColumn::H));
    table->setFocus();
    table->setCurrentIndex(height);
    table->edit(height);
    auto *editor = qobject_cast<QLineEdit *>(table->indexWidget(height));
    ASSERT_NE(editor, nullptr);
    // Selecting all first makes the typed "75" replace "50" instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("75"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(cell(0, SourceColumn::H), QStringLiteral("75"));
    // The keys are sent to the table; the window's undo and redo shortcuts must still act on them.
    QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(cell(0, SourceColumn::H), QStringLiteral("50"));
    QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(cell(0, SourceColumn::H), QStringLiteral("75"));

    // Delete on a cell clears the cell, and only it.
    table->clearSelection();
    table->setCurrentIndex(model().index(1, static_cast<int>(SourceColumn::D)));
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(model().rowCount(), 2);
    EXPECT_EQ(cell(1, SourceColumn::D), QString());
    EXPECT_EQ(cell(1, SourceColumn::H), QStringLiteral("50"));
    undo->trigger();
    EXPECT_EQ(cell(1, SourceColumn::D), QStringLiteral("2"));

    // A paste takes the clipboard's cells as they are, the impossible one marked.
    table->setCurrentIndex(model().index(1, static_cast<int>(SourceColumn::H)));
    // One clipboard row of two tab-separated cells, pasted at H, fills H and the column after it,
    // D. "-40" is an impossible D and is marked. One undo restores both cells, so the paste is a
    // single step.
    QGuiApplication::clipboard()->setText(QStringLiteral("1.5e2\t-40\n"));
    QTest::keyClick(table, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(cell(1, SourceColumn::H), QStringLiteral("1.5e2"));
    EXPECT_EQ(cell(1, SourceColumn::D), QStringLiteral("-40"));
    EXPECT_TRUE(model().isMarked(1, static_cast<int>(SourceColumn::D)));
    undo->trigger();
    EXPECT_EQ(cell(1, SourceColumn::H), QStringLiteral("50"));
    EXPECT_EQ(cell(1, SourceColumn::D), QStringLiteral("2"));

    // Deleting rows is a step of its own.
    table->selectRow(0);
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_EQ(model().rowCount(), 1);
    undo->trigger();
    ASSERT_EQ(model().rowCount(), 2);
    EXPECT_EQ(cell(0, SourceColumn::H), QStringLiteral("75"));
    redo->trigger();
    EXPECT_EQ(model().rowCount(), 1);
    undo->trigger();

    // The settings: a field once its edit is done, a box, a group.
    auto *step = child<QLineEdit>("stepEdit");
    child<QCheckBox>("stepGiven")->setChecked(true);
    step->setText(QStringLiteral("25"));
    Q_EMIT step->editingFinished();
    child<QPushButton>("addGroupButton")->click();
    auto *groups = child<QTableWidget>("groupsTable");
    EXPECT_EQ(groups->rowCount(), 1);
    undo->trigger();
    EXPECT_EQ(groups->rowCount(), 0);
    undo->trigger();
    EXPECT_EQ(step->text(), QString());
    EXPECT_TRUE(child<QCheckBox>("stepGiven")->isChecked());
    undo->trigger();
    EXPECT_FALSE(child<QCheckBox>("stepGiven")->isChecked());
    redo->trigger();
    redo->trigger();
    EXPECT_EQ(step->text(), QStringLiteral("25"));
    EXPECT_TRUE(child<QCheckBox>("stepGiven")->isChecked());

    // Back to the rows the table had at first, step by step.
    while (undo->isEnabled())
        undo->trigger();
    EXPECT_EQ(model().rowCount(), 0);
    // Undone to the site as it was started, the site has no change to save.
    EXPECT_FALSE(window->modified());
    redo->trigger();
    EXPECT_TRUE(window->modified());
}

// The values of every band of a GeoTIFF, as GDAL's own gdal_translate prints them.
std::vector<double> RasterValues(const QString &tif)
{
    // The file is read as four bands: each band is printed by gdal_translate as XYZ lines on
    // stdout and only the third column, the value, is kept. Values are appended band after band,
    // so two files compare element by element; a line with no third column gives 0.
    std::vector<double> values;
    for (int band = 1; band <= 4; ++band) {
        QString text;
        EXPECT_TRUE(testing::runTool(QStringLiteral("gdal_translate"),
                                     {QStringLiteral("-q"), QStringLiteral("-of"), QStringLiteral("XYZ"),
                                      QStringLiteral("-b"), QString::number(band), tif, QStringLiteral("/vsistdout/")},
                                     60000, &text));
        for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            values.push_back(line.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(2).toDouble());
    }
    return values;
}

// The levels of the isolines, one per feature, as ogrinfo lists them.
QStringList IsolineLevels(const QString &file)
{
    QString text;
    EXPECT_TRUE(testing::runTool(QStringLiteral("ogrinfo"),
                                 {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-geom=NO"), file},
                                 60000, &text));
    QStringList levels;
    // Captures the number after "level (Real) = " in ogrinfo's listing of each feature, digits and
    // points only. The list keeps feature order, so comparing two lists compares their order too.
    const QRegularExpression level(QStringLiteral("level \\(Real\\) = ([0-9.]+)"));
    for (auto it = level.globalMatch(text); it.hasNext();)
        levels << it.next().captured(1);
    return levels;
}

// A file of several layers, none named "sources": the status line names the layer the
// sources came from, as the batch tool's "Site:" line does, on import and on opening.
TEST_F(SiteWindowTest, TheStatusLineNamesTheLayerTakenFromAFileOfSeveral)
{
    testing::ScratchFolder folder;
    const std::string csv = folder.file("stacks.csv");
    testing::writeFile(csv, "name,substance,x,y,MAC,H,D,dT,M,W0,A,F\nA,SO2,0,0,0.5,50,2,100,20,10,200,1\n");
    const std::string gpkg = folder.file("plant.gpkg");
    // Two layers from the same CSV in one GeoPackage: the first command creates the file with
    // layer "stacks", the second, with -update, adds "notes". Paths are single-quoted for the
    // shell.
    const testing::CommandRun made =
        testing::runShell("ogr2ogr -q -nln stacks '" + gpkg + "' '" + csv + "' && ogr2ogr -q -update -nln notes '"
                          + gpkg + "' '" + csv + "'");
    ASSERT_EQ(made.status, 0) << made.output;
    // The window takes the first layer when none is named "sources", and says so at the end of its
    // status message.
    const QString note = QStringLiteral("; layer \"stacks\", the first of 2 (none is named \"sources\")");

    dialogs::testing::queueOpenFile(QString::fromStdString(gpkg));
    window->importSources();
    ASSERT_EQ(model().rowCount(), 1) << lastError().toStdString();
    EXPECT_TRUE(window->statusBar()->currentMessage().endsWith(note))
        << window->statusBar()->currentMessage().toStdString();

    // Opening the same file as a site must give the same note.
    ASSERT_TRUE(window->openSiteFile(QString::fromStdString(gpkg))) << lastError().toStdString();
    EXPECT_TRUE(window->statusBar()->currentMessage().endsWith(note))
        << window->statusBar()->currentMessage().toStdString();
}

TEST_F(SiteWindowTest, ASiteImportedCalculatedAndSavedGivesTheBatchToolsFiles)
{
    testing::ScratchFolder folder;
    const QString dir = QString::fromStdString(folder.path()) + QLatin1Char('/');
    const std::string sources = folder.file("placed.csv");
    testing::writeFile(sources, PlacedSiteCsv);

    dialogs::testing::queueOpenFile(QString::fromStdString(sources));
    window->importSources();
    // Three rows: two SO2 stacks and one NO2 stack.
    ASSERT_EQ(model().rowCount(), 3) << lastError().toStdString();
    // Settings as --step 25 --wind-step 10 --group Acid=SO2+NO2 --levels 0.3,1 give them.
    child<QCheckBox>("stepGiven")->setChecked(true);
    child<QLineEdit>("stepEdit")->setText(QStringLiteral("25"));
    child<QLineEdit>("directionStepEdit")->setText(QStringLiteral("10"));
    // One group row: column 0 holds its name, column 1 its members joined by "+".
    child<QPushButton>("addGroupButton")->click();
    auto *groups = child<QTableWidget>("groupsTable");
    groups->item(0, 0)->setText(QStringLiteral("Acid"));
    groups->item(0, 1)->setText(QStringLiteral("SO2+NO2"));
    ASSERT_TRUE(window->calculate()) << lastError().toStdString();
    // SO2, NO2 and the group Acid make three layers, each of them calculated.
    EXPECT_EQ(window->layersComputed(), 3u);
    // Other levels only: the fields are kept and traced again.
    child<QLineEdit>("levelsEdit")->setText(QStringLiteral("0.3, 1"));
    ASSERT_TRUE(window->calculate()) << lastError().toStdString();
    // Only the levels changed, so no layer is recalculated: the fields are reused and the isolines
    // are traced again at 0.3 and 1.
    EXPECT_EQ(window->layersComputed(), 0u);
    EXPECT_EQ(window->calculated()->levels, (std::vector<double>{0.3, 1}));
    // The view shows the result: at the largest value of the layer shown, that value.
    const site::LayerSummary &largest = window->calculated()->summaries.at(window->fieldView().layer());
    const std::optional<siteview::PointValues> there = window->fieldView().valuesAt(largest.x, largest.y);
    ASSERT_TRUE(there);
    EXPECT_EQ(there->value, largest.largest);
    // The summary follows the layer shown; the report holds every layer's.
    const auto summaryOf = [&](std::size_t layer) {
        window->fieldView().setLayer(layer);
        return window->summary();
    };
    EXPECT_TRUE(summaryOf(0).contains(QStringLiteral("Substance SO2")));
    EXPECT_FALSE(summaryOf(0).contains(QStringLiteral("Group Acid")));
    EXPECT_TRUE(summaryOf(2).contains(QStringLiteral("Group Acid (sum of shares of MAC)")));
    EXPECT_FALSE(summaryOf(2).contains(QStringLiteral("Substance SO2")));
    EXPECT_TRUE(summaryOf(2).startsWith(QStringLiteral("Grid: ")));
    // Each layer its own speeds, the method set by default.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nAcid: speeds 0.5, [0-9., ]+ m/s \\(method\\)\n"))
                    .match(summaryOf(2))
                    .hasMatch())
        << summaryOf(2).toStdString();

    // Queues the save path, then calls the given command through the member pointer; each command
    // takes one queued choice.
    const auto save = [&](void (SiteWindow::*command)(), const QString &name) {
        dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{dir + name, 1});
        (window.get()->*command)();
    };
    // Each save writes one file per layer, with "_" and the layer's name before the extension:
    // window.tif gives window_SO2.tif, window_NO2.tif and window_Acid.tif.
    save(&SiteWindow::saveField, QStringLiteral("window.tif"));
    save(&SiteWindow::saveIsolines, QStringLiteral("window.gpkg"));
    save(&SiteWindow::savePicture, QStringLiteral("window.png"));
    // The report asks for its title block first: the site, the author and the notes, not a
    // single stack's source or substance.
    testing::WhenShown<report::ReportDetailsDialog>([](report::ReportDetailsDialog &dialog) {
        // The handler runs when the title-block dialog appears during saveReport; for a site the
        // fields for a single stack are hidden.
        EXPECT_FALSE(dialog.findChild<QLineEdit *>(QStringLiteral("sourceEdit"))->isVisible());
        EXPECT_FALSE(dialog.findChild<QLineEdit *>(QStringLiteral("substanceEdit"))->isVisible());
        dialog.findChild<QLineEdit *>(QStringLiteral("siteEdit"))->setText(QStringLiteral("North plant"));
        dialog.findChild<QLineEdit *>(QStringLiteral("authorEdit"))->setText(QStringLiteral("A. Engineer"));
        dialog.accept();
    });
    save(&SiteWindow::saveReport, QStringLiteral("window.pdf"));
    // No message box after all four saves.
    EXPECT_EQ(lastError(), QString());
    // Saving again asks before the first file is replaced; without a Yes nothing is written.
    const QString first = dir + QStringLiteral("window_SO2.png");
    // window_SO2.png is emptied so a rewrite shows as a non-zero size. No answer is queued for the
    // confirm naming it, so nothing is written.
    QFile::resize(first, 0);
    save(&SiteWindow::savePicture, QStringLiteral("window.png"));
    EXPECT_EQ(dialogs::testing::shown().back().kind, ShownBox::Kind::Confirm);
    EXPECT_TRUE(dialogs::testing::shown().back().text.startsWith(QDir::toNativeSeparators(first)));
    EXPECT_EQ(QFileInfo(first).size(), 0);
    // Three Yes answers, one for each layer's existing picture, so all three are replaced.
    dialogs::testing::queueAnswer(dialogs::Answer::Yes);
    dialogs::testing::queueAnswer(dialogs::Answer::Yes);
    dialogs::testing::queueAnswer(dialogs::Answer::Yes);
    save(&SiteWindow::savePicture, QStringLiteral("window.png"));
    EXPECT_GT(QFileInfo(first).size(), 0);

    // The site saved with its settings is what talvex-batch is given: it takes them from the file.
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{dir + QStringLiteral("plant.gpkg"), 1});
    // Only the site file and the output paths go to the batch tool, so step, direction step, group
    // and levels must come from the file; the title-block values are passed so that both reports
    // carry them.
    ASSERT_TRUE(window->saveSiteAs()) << lastError().toStdString();
    const auto batch = testing::RunBatchProgram(
        QStringLiteral(TALVEX_BATCH_EXE),
        {QStringLiteral("--site"), dir + QStringLiteral("plant.gpkg"), QStringLiteral("--field"),
         dir + QStringLiteral("batch.tif"), QStringLiteral("--isolines"), dir + QStringLiteral("batch.gpkg"),
         QStringLiteral("--site-map"), dir + QStringLiteral("batch.png"), QStringLiteral("--site-report"),
         dir + QStringLiteral("batch.pdf"), QStringLiteral("--report-site"), QStringLiteral("North plant"),
         QStringLiteral("--report-author"), QStringLiteral("A. Engineer")});
    ASSERT_EQ(batch.status, 0) << batch.err.toStdString();

    // Each layer's field, isolines and picture are compared with the batch tool's.
    for (const char *layer : {"SO2", "NO2", "Acid"}) {
        SCOPED_TRACE(layer);
        const auto file = [&](const char *stem, const char *extension) -> QString {
            return dir + QLatin1String(stem) + QLatin1Char('_') + QLatin1String(layer) + QLatin1Char('.')
                   + QLatin1String(extension);
        };
        const std::vector<double> ours = RasterValues(file("window", "tif"));
        const std::vector<double> theirs = RasterValues(file("batch", "tif"));
        ASSERT_EQ(ours.size(), theirs.size());
        ASSERT_FALSE(ours.empty());
        for (std::size_t i = 0; i < ours.size(); ++i)
            ASSERT_NEAR(ours[i], theirs[i], 1e-6 * std::abs(theirs[i])) << i;
        const QStringList levels = IsolineLevels(file("window", "gpkg"));
        EXPECT_FALSE(levels.isEmpty());
        EXPECT_EQ(levels, IsolineLevels(file("batch", "gpkg")));
        const QImage picture(file("window", "png"));
        ASSERT_FALSE(picture.isNull());
        // The pictures must be equal pixel for pixel.
        EXPECT_EQ(picture, QImage(file("batch", "png")));
    }
    // The report holds the same text but for when it was made.
    const auto reportText = [](const QString &pdf) {
        QString text = testing::pdfText(pdf);
        // Removes timestamps of four digits, two and two joined by dashes, then a space or T and
        // hours and minutes with optional seconds, the only text expected to differ.
        text.remove(QRegularExpression(QStringLiteral("\\d{4}-\\d{2}-\\d{2}[ T]\\d{2}:\\d{2}(:\\d{2})?")));
        return text;
    };
    const QString report = reportText(dir + QStringLiteral("window.pdf"));
    EXPECT_TRUE(report.contains(QStringLiteral("Kiln")));
    EXPECT_TRUE(report.contains(QStringLiteral("Site: North plant")));
    EXPECT_EQ(report, reportText(dir + QStringLiteral("batch.pdf")));
}

using SiteWindowPrintTest = testing::WithPrivateCups<SiteWindowTest>;

TEST_F(SiteWindowPrintTest, PrintsTheSiteReportOnTheChosenPrinter)
{
    testing::ScratchFolder folder;
    const std::string sources = folder.file("placed.csv");
    testing::writeFile(sources, PlacedSiteCsv);
    dialogs::testing::queueOpenFile(QString::fromStdString(sources));
    window->importSources();
    child<QCheckBox>("stepGiven")->setChecked(true);
    child<QLineEdit>("stepEdit")->setText(QStringLiteral("50"));
    child<QLineEdit>("directionStepEdit")->setText(QStringLiteral("30"));
    ASSERT_TRUE(window->calculate()) << lastError().toStdString();
    // The files and jobs already in the private queue, so the new print can be told apart.
    const QStringList before = cups->pdfs();
    const int jobsBefore = cups->jobCount();

    // Cancelled in the title block or in the print dialog: no job.
    testing::WhenShown<report::ReportDetailsDialog>([](report::ReportDetailsDialog &dialog) { dialog.reject(); });
    window->printReport();
    testing::WhenShown<report::ReportDetailsDialog>([](report::ReportDetailsDialog &dialog) { dialog.accept(); });
    dialogs::testing::queuePrinterChoice(std::nullopt);
    window->printReport();
    EXPECT_EQ(cups->jobCount(), jobsBefore);
    ASSERT_EQ(dialogs::testing::shown().back().kind, ShownBox::Kind::Print);

    testing::WhenShown<report::ReportDetailsDialog>([](report::ReportDetailsDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("siteEdit"))->setText(QStringLiteral("Prague works"));
        dialog.accept();
    });
    // The private queue is chosen, so the job arrives as a PDF the queue writes.
    dialogs::testing::queuePrinterChoice(dialogs::testing::PrinterChoice{cups->queue()});
    window->printReport();
    EXPECT_EQ(lastError(), QString());
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Printed the site report on ") + cups->queue());
    // Waits for a PDF not in `before`; the result is empty if none came.
    const QString printed = cups->waitForPdf(before);
    ASSERT_FALSE(printed.isEmpty()) << "cups-pdf wrote nothing";
    const testing::PdfInfo info = testing::pdfInfo(printed);
    EXPECT_GT(info.pageSize.height(), info.pageSize.width()); // portrait
    // The queue's PDF printer turns text into glyph drawings no reader takes back to text,
    // so the pages are compared as pictures with the report saved by the window.
    const QString saved = QString::fromStdString(folder.file("saved.pdf"));
    testing::WhenShown<report::ReportDetailsDialog>([](report::ReportDetailsDialog &dialog) {
        // The title block proposes the site name typed for the print.
        EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("siteEdit"))->text(), u"Prague works");
        dialog.accept();
    });
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{saved, 1});
    window->saveReport();
    // The saved report must have as many pages as the printed one.
    ASSERT_EQ(testing::pdfInfo(saved).pages, info.pages);
    for (int page = 1; page <= info.pages; ++page) {
        // Both pages are rendered alike and turned grey. Ink counts pixels darker than 128 and
        // differing counts pixels whose greys differ by more than 128; on a 400 by 600 render of
        // 240000 pixels a page needs over 1200 inked and under 4800 differing.
        const QImage paper = testing::pdfPage(printed, page, 50).convertToFormat(QImage::Format_Grayscale8);
        const QImage file = testing::pdfPage(saved, page, 50).convertToFormat(QImage::Format_Grayscale8);
        ASSERT_EQ(paper.size(), file.size());
        int differing = 0, ink = 0;
        for (int y = 0; y < paper.height(); ++y) {
            for (int x = 0; x < paper.width(); ++x) {
                const int a = qGray(paper.pixel(x, y));
                const int b = qGray(file.pixel(x, y));
                ink += a < 128 ? 1 : 0;
                differing += std::abs(a - b) > 128 ? 1 : 0;
            }
        }
        EXPECT_GT(ink, paper.width() * paper.height() / 200) << "page " << page;
        EXPECT_LT(differing, paper.width() * paper.height() / 50) << "page " << page;
    }
    // A map per layer: SO2, NO2.
    EXPECT_EQ(testing::pdfImageList(printed).size(), 2u);
}

// A calculated site saved and opened again shows its field without a calculation, while
// its inputs are those it was calculated from.
TEST_F(SiteWindowTest, ASavedResultIsShownWhenTheSiteIsOpenedAgainUntilItsInputsChange)
{
    testing::ScratchFolder folder;
    const std::string sources = folder.file("placed.csv");
    testing::writeFile(sources, PlacedSiteCsv);
    dialogs::testing::queueOpenFile(QString::fromStdString(sources));
    window->importSources();
    child<QCheckBox>("stepGiven")->setChecked(true);
    child<QLineEdit>("stepEdit")->setText(QStringLiteral("50"));
    child<QLineEdit>("directionStepEdit")->setText(QStringLiteral("30"));
    ASSERT_TRUE(window->calculate()) << lastError().toStdString();
    // The result calculated here is kept to compare with what a second window reads back.
    const std::shared_ptr<const site::CalculatedSite> calculated = window->calculated();
    const QString path = QString::fromStdString(folder.file("plant.gpkg"));
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{path, 1});
    ASSERT_TRUE(window->saveSiteAs()) << lastError().toStdString();
    // Still a file Save may replace whole, and a GIS sees the results' table.
    EXPECT_TRUE(site::IsSiteFile(path.toStdString()));
    QString tables;
    ASSERT_TRUE(testing::runTool(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-q"), path}, 60000,
                                 &tables));
    EXPECT_TRUE(tables.contains(QStringLiteral("site_results"))) << tables.toStdString();

    // Another window opens it: the field is there, bit for bit, and nothing was calculated.
    const auto opened = [&] {
        auto other = std::make_unique<SiteWindow>([this] { return inputs; });
        other->show();
        dialogs::testing::queueOpenFile(path);
        other->openSite();
        return other;
    };
    std::unique_ptr<SiteWindow> again = opened();
    // A result with no layer computed means it was read from the file; the status message is
    // printed on failure.
    ASSERT_NE(again->calculated(), nullptr) << again->statusBar()->currentMessage().toStdString();
    EXPECT_EQ(again->layersComputed(), 0u);
    EXPECT_TRUE(again->statusBar()->currentMessage().endsWith(QStringLiteral("its field as it was saved")))
        << again->statusBar()->currentMessage().toStdString();
    // Values, worst speed, worst direction and largest value are compared exactly for each layer.
    ASSERT_EQ(again->calculated()->fields.size(), calculated->fields.size());
    for (std::size_t k = 0; k < calculated->fields.size(); ++k) {
        EXPECT_EQ(again->calculated()->fields[k].value, calculated->fields[k].value);
        EXPECT_EQ(again->calculated()->fields[k].worstSpeed, calculated->fields[k].worstSpeed);
        EXPECT_EQ(again->calculated()->fields[k].worstDirection, calculated->fields[k].worstDirection);
        EXPECT_EQ(again->calculated()->summaries[k].largest, calculated->summaries[k].largest);
    }

    // A source's mass flow changed in the file since: the saved field is not shown.
    site::SiteDocument changed = site::ReadSiteDocument(path.toStdString());
    ASSERT_FALSE(changed.results.empty());
    changed.sources[0].stack.M *= 2;
    site::WriteSiteDocument(path.toStdString(), changed);
    again = opened();
    EXPECT_EQ(again->calculated(), nullptr);
    EXPECT_TRUE(again->statusBar()->currentMessage().contains(QStringLiteral("no longer matches its inputs")))
        << again->statusBar()->currentMessage().toStdString();
}

// A backdrop named on the Settings page lies under the view and under the picture the
// window saves, as talvex-batch lays it under its own for the saved site.
TEST_F(SiteWindowTest, TheBackdropLiesUnderTheViewAndThePictureAsTheBatchToolLaysIt)
{
    testing::ScratchFolder folder;
    const std::string sources = folder.file("placed.csv");
    testing::writeFile(sources, PlacedSiteCsv);
    // One grey cell of 20 km over the whole site, in the sources' UTM zone.
    const std::string grid = folder.file("plan.asc");
    // One cell of value 60 with its lower-left corner at 445000, 5535000 and a size of 25000 m, so
    // it covers east 445000 to 470000 and north 5535000 to 5560000.
    testing::writeFile(grid, "ncols 1\nnrows 1\nxllcorner 445000\nyllcorner 5535000\ncellsize 25000\n60\n");
    const QString tif = QString::fromStdString(folder.file("plan.tif"));
    // Made into a one-byte GeoTIFF in EPSG:32633, the UTM zone the sources fall in.
    ASSERT_TRUE(testing::runTool(QStringLiteral("gdal_translate"),
                                 {QStringLiteral("-q"), QStringLiteral("-a_srs"), QStringLiteral("EPSG:32633"),
                                  QStringLiteral("-ot"), QStringLiteral("Byte"), QString::fromStdString(grid), tif},
                                 60000));
    dialogs::testing::queueOpenFile(QString::fromStdString(sources));
    window->importSources();
    child<QCheckBox>("stepGiven")->setChecked(true);
    child<QLineEdit>("stepEdit")->setText(QStringLiteral("50"));
    child<QLineEdit>("directionStepEdit")->setText(QStringLiteral("30"));
    child<QLineEdit>("backdropEdit")->setText(tif);
    ASSERT_TRUE(window->calculate()) << lastError().toStdString();

    // Most of the view is the backdrop's grey, 60 two thirds of the way to white.
    window->fieldView().field()->setCoordinatesShown(false);
    QTRY_VERIFY_WITH_TIMEOUT(window->fieldView().field()->isComplete(), 20000);
    const QImage view = window->fieldView().field()->viewport()->grab().toImage();
    // Counts pixels of exactly grey 190 with alpha masked off: 60 + (255 − 60)·2/3 = 190. More
    // than a quarter of the viewport must be that grey.
    int grey = 0;
    for (int y = 0; y < view.height(); ++y) {
        for (int x = 0; x < view.width(); ++x)
            grey += (view.pixel(x, y) & 0xffffff) == (qRgb(190, 190, 190) & 0xffffff);
    }
    EXPECT_GT(grey, view.width() * view.height() / 4);

    const QString dir = QString::fromStdString(folder.path()) + QLatin1Char('/');
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{dir + QStringLiteral("window.png"), 1});
    window->savePicture();
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{dir + QStringLiteral("plant.gpkg"), 1});
    ASSERT_TRUE(window->saveSiteAs()) << lastError().toStdString();
    const auto batch = testing::RunBatchProgram(QStringLiteral(TALVEX_BATCH_EXE),
                                                {QStringLiteral("--site"), dir + QStringLiteral("plant.gpkg"),
                                                 QStringLiteral("--site-map"), dir + QStringLiteral("batch.png")});
    ASSERT_EQ(batch.status, 0) << batch.err.toStdString();
    // For each layer the window's picture equals the batch tool's, and the pixel at 40, 40 shows
    // the backdrop.
    for (const char *layer : {"SO2", "NO2"}) {
        const QImage ours(dir + QStringLiteral("window_") + QLatin1String(layer) + QStringLiteral(".png"));
        ASSERT_FALSE(ours.isNull());
        EXPECT_EQ(ours, QImage(dir + QStringLiteral("batch_") + QLatin1String(layer) + QStringLiteral(".png")))
            << layer;
        EXPECT_EQ(ours.pixel(40, 40) & 0xffffff, qRgb(190, 190, 190) & 0xffffff) << "under the field";
    }
}

TEST_F(SiteWindowTest, ASiteIsSavedReopenedAndRememberedAndChangesAreAskedAbout)
{
    testing::ScratchFolder folder;
    const QString path = QString::fromStdString(folder.file("my site.gpkg"));
    addStack();
    setCell(0, SourceColumn::X, QStringLiteral("-120.25"));
    setCell(0, SourceColumn::Substance, QStringLiteral("SO2"));
    child<QCheckBox>("stepGiven")->setChecked(true);
    child<QLineEdit>("stepEdit")->setText(QStringLiteral("12.5"));
    // Directions are listed rather than stepped; comma and space both separate them, so "0, 90
    // 270" reads as 0, 90 and 270.
    child<QRadioButton>("directionsListed")->setChecked(true);
    child<QLineEdit>("directionsEdit")->setText(QStringLiteral("0, 90 270"));
    auto *substances = child<QTableWidget>("substancesTable");
    ASSERT_EQ(substances->rowCount(), 1);
    // The one substance row; its third column is the background, which reads back as 0.01 for SO2
    // after reopening.
    substances->item(0, 2)->setText(QStringLiteral("0.01"));
    // "[*]" is Qt's placeholder for the window's modified mark.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled[*] - Site"));
    EXPECT_TRUE(window->isWindowModified());

    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{path, 1});
    ASSERT_TRUE(window->saveSite()) << lastError().toStdString();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("my site.gpkg[*] - Site"));
    EXPECT_FALSE(window->isWindowModified());
    QStringList problems;
    // settings returns the settings, or nothing with reasons in `problems`; kept to compare the
    // levels after reopening.
    const std::optional<site::SiteSettings> saved = window->settings(problems);
    ASSERT_TRUE(saved) << problems.join(u'\n').toStdString();

    // The sources alone go out as GeoPackage; GeoJSON needs sources placed on the earth.
    const QString exported = QString::fromStdString(folder.file("sources.gpkg"));
    // A GeoPackage export reads back one source; the second choice, for GeoJSON, is refused
    // because these sources lie in local metres, not on the earth.
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{exported, 1});
    window->exportSources();
    EXPECT_EQ(site::ReadSiteSources(exported.toStdString()).sources.size(), 1u);
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{QString::fromStdString(folder.file("sources.geojson")), 2});
    window->exportSources();
    EXPECT_TRUE(lastError().contains(QStringLiteral("local metres"))) << lastError().toStdString();

    // New asks first: Cancel keeps the site, Don't Save drops the change.
    setCell(0, SourceColumn::Name, QStringLiteral("Renamed"));
    // The name was changed, so the site has a change. No answer is queued for this first newSite
    // and the row stays; a queued No then drops the change and empties the table.
    window->newSite();
    EXPECT_EQ(model().rowCount(), 1);
    dialogs::testing::queueAnswer(dialogs::Answer::No);
    window->newSite();
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled[*] - Site"));
    EXPECT_EQ(child<QStatusBar>("statusBar")->currentMessage(),
              QStringLiteral("New site: add its sources, or import them."));

    // A window opened again offers the site saved last, by name, in one command.
    {
        // Made inside a block so it is destroyed before the test goes on. It is made after the
        // site was saved and offers that file in its Open Last action, named in the action's text
        // and the status line.
        SiteWindow again([this] { return inputs; });
        auto *last = again.findChild<QAction *>(QStringLiteral("actionOpenLast"));
        ASSERT_NE(last, nullptr);
        EXPECT_TRUE(last->isEnabled());
        EXPECT_TRUE(last->text().endsWith(QStringLiteral("my site.gpkg"))) << last->text().toStdString();
        EXPECT_TRUE(again.statusBar()->currentMessage().contains(QStringLiteral("my site.gpkg")));
        last->trigger();
        EXPECT_EQ(again.sitePath(), path);
        EXPECT_EQ(again.sourcesModel().rowCount(), 1);
    }

    // Open proposes the site saved last, and brings back its sources and settings.
    dialogs::testing::queueOpenFile(path);
    window->openSite();
    // The open dialog is recorded with the path it proposed, the one saved last.
    const auto &shown = dialogs::testing::shown();
    ASSERT_EQ(shown.back().kind, ShownBox::Kind::OpenFile);
    EXPECT_EQ(shown.back().text, path);
    ASSERT_EQ(model().rowCount(), 1);
    // The view's vertical header counts rows, so the table shows the row, not only the model holds
    // it.
    EXPECT_EQ(child<QTableView>("sourcesTable")->verticalHeader()->count(), 1) << "the table shows the rows";
    EXPECT_EQ(model().rows()[0][SourceColumn::Name], QStringLiteral("Stack 1"));
    EXPECT_EQ(model().rows()[0][SourceColumn::X], QStringLiteral("-120.25"));
    EXPECT_EQ(window->sitePath(), path);
    EXPECT_FALSE(window->isWindowModified());
    const std::optional<site::SiteSettings> reopened = window->settings(problems);
    ASSERT_TRUE(reopened);
    // Step, listed directions, background and levels come back as they were saved.
    EXPECT_EQ(reopened->step, std::optional<double>(12.5));
    EXPECT_EQ(reopened->directions, (std::optional<std::vector<double>>{{0, 90, 270}}));
    EXPECT_EQ(reopened->background, (std::map<std::string, double>{{"SO2", 0.01}}));
    EXPECT_EQ(reopened->levels, saved->levels);
}

TEST_F(SiteWindowTest, CancelDuringACalculationKeepsThePreviousResultAndTheWindowUsable)
{
    testing::ScratchFolder folder;
    const std::string sources = folder.file("placed.csv");
    testing::writeFile(sources, PlacedSiteCsv);
    // A CSV opened as a site, not imported.
    ASSERT_TRUE(window->openSiteFile(QString::fromStdString(sources))) << lastError().toStdString();
    child<QCheckBox>("stepGiven")->setChecked(true);
    child<QLineEdit>("stepEdit")->setText(QStringLiteral("50"));
    child<QLineEdit>("directionStepEdit")->setText(QStringLiteral("30"));
    ASSERT_TRUE(window->calculate()) << lastError().toStdString();
    const std::shared_ptr<const site::CalculatedSite> previous = window->calculated();
    const QString summary = window->summary();

    // A grid and wind fine enough that the progress box appears; its Cancel is pressed
    // as soon as it does.
    child<QCheckBox>("extentGiven")->setChecked(true);
    // A 2000 m square at a 2 m step, about a million receptors, with a direction step of 1, so the
    // calculation lasts long enough for its progress box to show.
    const std::pair<const char *, const char *> corners[] = {
        {"xMinEdit", "458000"}, {"yMinEdit", "5547700"}, {"xMaxEdit", "460000"}, {"yMaxEdit", "5549700"}};
    for (const auto &[edit, text] : corners)
        child<QLineEdit>(edit)->setText(QString::fromLatin1(text));
    child<QLineEdit>("stepEdit")->setText(QStringLiteral("2"));
    child<QLineEdit>("directionStepEdit")->setText(QStringLiteral("1"));
    bool pressed = false;
    QTimer poll;
    // The timer fires every 20 ms while calculate runs its events. Once the progress box is
    // visible it clicks Cancel, and `pressed` keeps it from clicking again.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = window->findChild<QProgressDialog *>();
        if (pressed || !box || !box->isVisible())
            return;
        QPushButton *cancel = box->findChild<QPushButton *>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
        pressed = true;
        cancel->click();
    });
    poll.start(20);
    // The box count before, so the cancel may add no message box.
    const std::size_t boxes = dialogs::testing::shown().size();
    EXPECT_FALSE(window->calculate());
    poll.stop();
    ASSERT_TRUE(pressed) << "the calculation ended before its progress box appeared";

    // Nothing new is shown as calculated, and no error: the previous result stays.
    EXPECT_EQ(dialogs::testing::shown().size(), boxes);
    // The same shared result as before, its summary unchanged, the status saying the run was
    // cancelled, and the view still reading the old largest value.
    EXPECT_EQ(window->calculated(), previous);
    EXPECT_EQ(window->summary(), summary);
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Calculation cancelled"));
    const site::LayerSummary &largest = previous->summaries.at(window->fieldView().layer());
    const std::optional<siteview::PointValues> there = window->fieldView().valuesAt(largest.x, largest.y);
    ASSERT_TRUE(there);
    EXPECT_EQ(there->value, largest.largest);

    // The window is usable: its controls are on again and the next calculation runs.
    EXPECT_TRUE(child<QPushButton>("calculateButton")->isEnabled());
    EXPECT_TRUE(child<QTableView>("sourcesTable")->isEnabled());
    child<QCheckBox>("extentGiven")->setChecked(false);
    child<QLineEdit>("stepEdit")->setText(QStringLiteral("40"));
    child<QLineEdit>("directionStepEdit")->setText(QStringLiteral("30"));
    ASSERT_TRUE(window->calculate()) << lastError().toStdString();
    EXPECT_NE(window->calculated(), previous);
    EXPECT_EQ(window->calculated()->prepared.grid.step, 40);
}

TEST_F(SiteWindowTest, ACloseDuringACalculationAsksStopsItAndCloses)
{
    testing::ScratchFolder folder;
    const std::string sources = folder.file("placed.csv");
    testing::writeFile(sources, PlacedSiteCsv);
    ASSERT_TRUE(window->openSiteFile(QString::fromStdString(sources))) << lastError().toStdString();
    // A grid and wind that take many seconds.
    giveGrid({"458000", "5547700", "460000", "5549700"}, "2", "1");

    // No keeps the calculation; then Yes stops it, and "Don't Save" lets the window go.
    int closes = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = window->findChild<QProgressDialog *>();
        if (closes >= 2 || !box || !box->isVisible())
            return;
        ++closes;
        dialogs::testing::queueAnswer(closes == 1 ? dialogs::Answer::No : dialogs::Answer::Yes);
        if (closes == 2)
            dialogs::testing::queueAnswer(dialogs::Answer::No);
        window->close();
        if (closes == 1) {
            EXPECT_TRUE(window->isVisible());
        }
    });
    poll.start(20);
    EXPECT_FALSE(window->calculate());
    poll.stop();
    ASSERT_EQ(closes, 2) << "the calculation ended before its progress box appeared";
    const auto &shown = dialogs::testing::shown();
    // The stop question was asked once per close, twice in all.
    const auto asked = std::count_if(shown.begin(), shown.end(), [](const ShownBox &box) {
        return box.kind == ShownBox::Kind::Confirm
               && box.text == QStringLiteral("A calculation is running. Stop it and close?");
    });
    EXPECT_EQ(asked, 2);
    // The stopped calculation leaves no result.
    EXPECT_EQ(window->calculated(), nullptr);
    // The close held back is carried out once the stopped calculation has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
}

TEST_F(SiteWindowTest, SaveNeverWritesOverAFileThatIsNotOneOfOurSiteFiles)
{
    testing::ScratchFolder folder;
    const std::string csv = folder.file("plant.csv");
    testing::writeFile(csv, PlacedSiteCsv);
    // A GeoPackage of the user's: the sources beside a layer of wells, made by GDAL's own tool.
    const std::string gpkg = folder.file("plant.gpkg");
    const std::string wells = folder.file("wells.csv");
    testing::writeFile(wells, "name,depth\nNorth well,42\n");
    // Each command runs as an argument list, without a shell. The first makes the GeoPackage's
    // "stacks" layer from the CSV with points from lon and lat in EPSG:4326; the second adds a
    // "wells" layer beside it.
    for (const std::vector<std::string> &command :
         {std::vector<std::string>{"ogr2ogr", "-q", "-nln", "stacks", "-oo", "X_POSSIBLE_NAMES=lon", "-oo",
                                   "Y_POSSIBLE_NAMES=lat", "-a_srs", "EPSG:4326", gpkg, csv},
          std::vector<std::string>{"ogr2ogr", "-q", "-update", "-nln", "wells", gpkg, wells}}) {
        const testing::CommandRun run = testing::runCommand(command);
        ASSERT_EQ(run.status, 0) << run.output;
    }

    // Each is opened, edited and saved: Save asks for a new site file beside it, and the
    // file opened keeps every byte.
    const struct
    {
        std::string source;
        QString title;
        QString proposed;
    } cases[] = {
        {gpkg, QStringLiteral("plant.gpkg (imported)[*] - Site"), QStringLiteral("plant-site.gpkg")},
        {csv, QStringLiteral("plant.csv (imported)[*] - Site"), QStringLiteral("plant-site-2.gpkg")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        // The file's whole bytes before any save, to compare after each one.
        const std::string before = testing::fileContents(c.source);
        ASSERT_FALSE(before.empty());
        ASSERT_TRUE(window->openSiteFile(QString::fromStdString(c.source))) << lastError().toStdString();
        ASSERT_EQ(model().rowCount(), 3);
        EXPECT_EQ(window->windowTitle(), c.title);
        // An imported file gives no site path, so Save must ask where to write.
        EXPECT_TRUE(window->sitePath().isEmpty());
        setCell(0, SourceColumn::Name, QStringLiteral("Boiler 1 renamed"));

        // A cancelled save dialog: saveSite fails, the proposal lies in the file's own folder, the
        // file is untouched and the change is still unsaved.
        dialogs::testing::queueSaveFile(std::nullopt);
        EXPECT_FALSE(window->saveSite());
        const ShownBox &asked = dialogs::testing::shown().back();
        ASSERT_EQ(asked.kind, ShownBox::Kind::SaveFile);
        EXPECT_EQ(QDir(asked.saveRequest.directory), QDir(QString::fromStdString(folder.path())));
        EXPECT_EQ(asked.saveRequest.proposedName, c.proposed);
        EXPECT_TRUE(testing::fileContents(c.source) == before) << "the file opened was changed";
        EXPECT_TRUE(window->isWindowModified());

        // Accepting the proposed name writes a new site file; it becomes the site path, the opened
        // file is untouched and the renamed source is in the new one.
        const QString target = QDir(asked.saveRequest.directory).filePath(asked.saveRequest.proposedName);
        dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{target, 1});
        ASSERT_TRUE(window->saveSite()) << lastError().toStdString();
        EXPECT_EQ(window->sitePath(), target);
        EXPECT_TRUE(testing::fileContents(c.source) == before) << "the file opened was changed";
        EXPECT_EQ(site::ReadSiteSources(target.toStdString()).sources.at(0).name, "Boiler 1 renamed");
    }

    // The site file written is ours: opened again, Save writes over it without asking.
    const QString ours = QString::fromStdString(folder.file("plant-site.gpkg"));
    // Opened again, the file the window wrote is its own: Save adds no box and the new name is
    // written into it.
    ASSERT_TRUE(window->openSiteFile(ours));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("plant-site.gpkg[*] - Site"));
    setCell(1, SourceColumn::Name, QStringLiteral("Boiler 2 renamed"));
    const std::size_t boxes = dialogs::testing::shown().size();
    ASSERT_TRUE(window->saveSite()) << lastError().toStdString();
    EXPECT_EQ(dialogs::testing::shown().size(), boxes);
    EXPECT_EQ(site::ReadSiteSources(ours.toStdString()).sources.at(1).name, "Boiler 2 renamed");

    // A grid a GIS put into that file makes it the user's again: Save asks.
    const std::string dem = folder.file("dem.tif");
    // A 4 by 4 raster is made and appended to the site file as a raster table named dem, so the
    // file holds more than the window wrote.
    for (const std::vector<std::string> &command :
         {std::vector<std::string>{"gdal_create", "-q", "-of", "GTiff", "-outsize", "4", "4", "-bands", "1", "-a_srs",
                                   "EPSG:32633", "-a_ullr", "458000", "5549000", "458100", "5548900", dem},
          std::vector<std::string>{"gdal_translate", "-q", "-of", "GPKG", "-co", "APPEND_SUBDATASET=YES", "-co",
                                   "RASTER_TABLE=dem", dem, ours.toStdString()}}) {
        const testing::CommandRun run = testing::runCommand(command);
        ASSERT_EQ(run.status, 0) << run.output;
    }
    // Reopened with the grid in it, Save asks for a file again; the dialog is cancelled and the
    // file keeps every byte.
    ASSERT_TRUE(window->openSiteFile(ours));
    const std::string withGrid = testing::fileContents(ours.toStdString());
    setCell(1, SourceColumn::Name, QStringLiteral("Boiler 2"));
    dialogs::testing::queueSaveFile(std::nullopt);
    EXPECT_FALSE(window->saveSite());
    EXPECT_EQ(dialogs::testing::shown().back().kind, ShownBox::Kind::SaveFile);
    EXPECT_TRUE(testing::fileContents(ours.toStdString()) == withGrid) << "the file opened was changed";
}

} // namespace
} // namespace talvex::sitewindow
