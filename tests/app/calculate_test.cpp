// From typed keys to a filled results page: the key filters, the three validation
// messages, Calculate and the error box. Suites whose names begin with "Locale" run
// once with '.' and once with ',' as the decimal separator (see CMakeLists.txt).
#include "tests/support/mainwindowfixture.h"

#include "app/profiletablemodel.h"
#include "platform/locale/numberseparators.h"

#include <QClipboard>
#include <QMenu>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <string>

namespace talvex::testing {
namespace {

// The exact texts of the validation error box. BothMessage joins the other two with "AND" when
// zero and non-number fields occur together.
const QString ZeroMessage = QStringLiteral("Invalid input value(s)!\n\nGive values not equal zero (X<>0).");
const QString NumberMessage = QStringLiteral("Invalid input value(s)!\n\nGive float/real numbers.");
const QString BothMessage =
    QStringLiteral("Invalid input value(s)!\n\nGive values not equal zero (X<>0).\nAND\nGive float/real numbers.");

using CalculateTest = MainWindowTest;
using LocaleCalculateTest = MainWindowTest;

// Returns the separator the current locale does not use, for building numbers that validation must
// refuse.
QString otherSeparator()
{
    return QLocale::system().decimalPoint() == u"," ? QStringLiteral(".") : QStringLiteral(",");
}

// Every locale this suite runs in has its separator written down here, so the check
// never passes by finding nothing to compare.
TEST_F(LocaleCalculateTest, SeparatorFollowsTheLocale)
{
    // Only locales listed here can pass; any other stops the test through the ASSERT below.
    const struct
    {
        const char *locale;
        char separator;
    } known[] = {{"C", '.'}, {"en_US", '.'}, {"en_GB", '.'}, {"de_DE", ','}, {"fr_FR", ','}};
    const std::string name = QLocale::system().name().toStdString();
    const auto entry =
        std::find_if(std::begin(known), std::end(known), [&](const auto &k) { return name == k.locale; });
    ASSERT_NE(entry, std::end(known)) << "no separator written down for the locale " << name;
    EXPECT_EQ(DecimalSeparator(), entry->separator);
}

TEST_F(LocaleCalculateTest, EachValidationFailureShowsItsMessage)
{
    const struct
    {
        const char *name;
        QString mac;
        QString height;
        QString message;
    } cases[] = {
        {"all zero", QStringLiteral("0"), QStringLiteral("0"), ZeroMessage},
        {"empty field", localNumber("0.05"), QString(), NumberMessage},
        {"empty and zero", QStringLiteral("0"), QString(), BothMessage},
        {"other separator", QStringLiteral("1") + otherSeparator() + QStringLiteral("5"), QStringLiteral("50"),
         NumberMessage},
        {"two separators", localNumber("1.5.2"), QStringLiteral("50"), NumberMessage},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so shown() holds only the box this case produces.
        dialogs::testing::reset();
        typeFirstExample();
        // The key filter lets no empty text be typed over a selection; set them directly.
        edit("Edit1")->setText(c.mac);
        edit("Edit2")->setText(c.height);
        // Focus is moved away so the later check proves the failure itself puts focus on Edit1.
        edit("Edit9")->setFocus();
        // Compared after the click to show that a failed validation adds no log line.
        const int linesBefore = static_cast<int>(logLines().size());

        clickCalculate();

        ASSERT_EQ(dialogs::testing::shown().size(), 1u);
        const auto &box = dialogs::testing::shown().front();
        EXPECT_EQ(box.caption, u"Error");
        EXPECT_EQ(box.icon, dialogs::Icon::Error);
        EXPECT_TRUE(box.hadParent);
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(logLines().size(), linesBefore);
        // A failure keeps the input page showing and leaves the typed MAC text untouched.
        EXPECT_EQ(widget<QTabWidget>("PageControl1")->currentWidget(), widget("TabSheet1"));
        EXPECT_EQ(QApplication::focusWidget(), edit("Edit1"));
        EXPECT_EQ(edit("Edit1")->text(), c.mac);
        EXPECT_FALSE(form->hasResults());
    }
}

TEST_F(LocaleCalculateTest, GoodFieldsAreStoredWhenOthersFail)
{
    // Edit2 holds "x" and Edit9 holds "0", yet MAC and U are still stored from their good texts; H
    // and F read 0.
    typeFirstExample();
    edit("Edit2")->setText(QStringLiteral("x"));
    edit("Edit9")->setText(QStringLiteral("0"));
    clickCalculate();
    const SourceParameters &source = form->calculationData().source;
    // An exact float comparison holds because both sides come from converting the same decimal
    // literal to float.
    EXPECT_EQ(source.MAC, 0.05f);
    EXPECT_EQ(source.H, 0.0f);
    EXPECT_EQ(source.F, 0.0f);
    EXPECT_EQ(source.U, 3.0f);
}

TEST_F(LocaleCalculateTest, FirstWorkedExampleEndToEnd)
{
    typeFirstExample();
    // Enter in the wind velocity field calculates.
    QTest::keyClick(edit("Edit17"), Qt::Key_Return);

    EXPECT_TRUE(dialogs::testing::shown().empty());
    const QStringList expectedLog = {
        QStringLiteral("Started calculation"),
        QStringLiteral("Calculated -> V1 = 31.4159"),
        QStringLiteral("Calculated -> Vm = 2.5841"),
        QStringLiteral("Calculated -> n = 1.0000"),
        QStringLiteral("Calculated -> f2 = 0.8000"),
        QStringLiteral("Calculated -> m2 = 0.9302"),
        QStringLiteral("Calculated -> Cm = 0.1016"),
        QStringLiteral("Calculated -> d2 = 14.1774"),
        QStringLiteral("Calculated -> Xm = 708.8713"),
        QStringLiteral("Calculated -> Um = 2.8719"),
        QStringLiteral("Calculated -> r = 0.9987"),
        QStringLiteral("Calculated -> Cmn = 0.1015"),
        QStringLiteral("Calculated -> p = 1.0143"),
        QStringLiteral("Calculated -> Xmn = 718.9857"),
        QStringLiteral("Calculated -> Hm = 71.2801"),
        QStringLiteral("Calculated -> MTO = 9.8409"),
        QStringLiteral("Finished calculation (2270 records found)"),
        QStringLiteral("Started to fill the table"),
        QStringLiteral("Table filled"),
    };
    QStringList localLog;
    // localNumber rewrites each expected line with the locale's separator; mid(1) skips the log
    // line written before the calculation.
    for (const QString &line : expectedLog)
        localLog << localNumber(line.toLatin1().constData());
    EXPECT_EQ(logTexts().mid(1), localLog);
    const auto *list = widget<QListWidget>("ListBox1");
    // The log list ends selected on its newest line.
    EXPECT_EQ(list->currentRow(), list->count() - 1);

    const struct
    {
        const char *edit;
        const char *value;
    } results[] = {
        {"Edit10", "0.101616986095905"}, {"Edit11", "0.101488217711449"}, {"Edit12", "708.871337890625"},
        {"Edit13", "718.985656738281"},  {"Edit14", "2.58408403396606"},  {"Edit15", "31.4159259796143"},
        {"Edit16", "71.2800750732422"},  {"Edit20", "9.84087467193604"},  {"Edit21", "2.87194609642029"},
        {"Edit22", "0.800000011920929"}, {"Edit23", "0.930171310901642"}, {"Edit24", "1"},
    };
    for (const auto &result : results)
        EXPECT_EQ(edit(result.edit)->text(), localNumber(result.value)) << result.edit;

    auto *grid = widget<QTableView>("StringGrid1");
    auto *model = qobject_cast<ProfileTableModel *>(grid->model());
    ASSERT_NE(model, nullptr);
    // One row per metre: row 0 is "1 m" and row 2268 is "2269 m".
    EXPECT_EQ(model->gridRowCount(), 2270);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), u"Distance : Concentration");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), u"C in mg/(m^3)");
    EXPECT_EQ(model->index(0, 0).data().toString(), u"1 m");
    EXPECT_EQ(model->index(0, 1).data().toString(), localNumber("1.17576553293475E-6"));
    EXPECT_EQ(model->index(2268, 0).data().toString(), u"2269 m");
    EXPECT_EQ(grid->columnWidth(0), 128);
    EXPECT_EQ(grid->columnWidth(1), 200);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);

    auto *pages = widget<QTabWidget>("PageControl1");
    EXPECT_TRUE(pages->isTabVisible(pages->indexOf(widget("TabSheet2"))));
    EXPECT_EQ(pages->currentWidget(), widget("TabSheet2"));
    EXPECT_EQ(QApplication::focusWidget(), edit("Edit10"));
    EXPECT_TRUE(form->hasResults());
}

TEST_F(LocaleCalculateTest, SecondCalculateReplacesResultsAndShrinksTable)
{
    typeFirstExample();
    clickCalculate();
    auto *model = qobject_cast<ProfileTableModel *>(widget<QTableView>("StringGrid1")->model());
    // The first example fills 2270 rows; the second must leave fewer, with no stale rows kept.
    ASSERT_EQ(model->gridRowCount(), 2270);
    const QString firstCm = edit("Edit10")->text();

    // The second example of the chain: a tube of 30 m, F 2, wind 5 m/s.
    const struct
    {
        InputField field;
        const char *text;
    } second[] = {
        {InputField::MAC, "0.1"}, {InputField::H, "30"}, {InputField::D, "1"},  {InputField::dT, "20"},
        {InputField::M, "5"},     {InputField::W0, "5"}, {InputField::Xf, "1"}, {InputField::A, "200"},
        {InputField::F, "2"},     {InputField::U, "5"},
    };
    for (const auto &value : second)
        form->setInputText(value.field, localNumber(value.text));
    clickCalculate();

    ASSERT_TRUE(dialogs::testing::shown().empty());
    const std::size_t elements = form->calculationData().profile.size();
    EXPECT_LT(elements, 2270u);
    EXPECT_EQ(model->gridRowCount(), static_cast<int>(elements));
    EXPECT_EQ(model->index(model->rowCount() - 1, 0).data().toString(),
              QString::number(elements - 1) + QStringLiteral(" m"));
    // The index one past the last row is invalid, so the model really shrank rather than leaving
    // old rows behind.
    EXPECT_FALSE(model->index(model->rowCount(), 0).isValid());
    EXPECT_NE(edit("Edit10")->text(), firstCm);
    // Xm is checked only by its leading digits.
    EXPECT_TRUE(edit("Edit12")->text().startsWith(localNumber("130.945"))) << edit("Edit12")->text().toStdString();
}

TEST_F(CalculateTest, EnterMovesToTheNextFieldAndCalculatesInTheLast)
{
    // The Enter order: Edit1 to Edit9, then Edit17, where Enter calculates.
    const char *order[] = {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7", "Edit8", "Edit9", "Edit17"};
    edit("Edit1")->setFocus();
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(QApplication::focusWidget(), edit(order[i]));
        // Ctrl+Enter (a line feed) moves on like Enter.
        QTest::keyClick(edit(order[i]), Qt::Key_Return, i % 2 ? Qt::ControlModifier : Qt::NoModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(edit(order[i])->text(), u"0");
    }
    EXPECT_EQ(QApplication::focusWidget(), edit("Edit17"));
    EXPECT_TRUE(dialogs::testing::shown().empty());

    // All fields read "0", so the calculation stops at the zero message and focus returns to
    // Edit1.
    QTest::keyClick(edit("Edit17"), Qt::Key_Enter);
    ASSERT_EQ(dialogs::testing::shown().size(), 1u);
    EXPECT_EQ(dialogs::testing::shown().front().text, ZeroMessage);
    EXPECT_EQ(QApplication::focusWidget(), edit("Edit1"));
}

TEST_F(CalculateTest, OnlyDigitsSeparatorsAndBackspaceCanBeTyped)
{
    QLineEdit *field = edit("Edit3");
    field->setFocus();
    field->selectAll();
    // Only digits and both separators pass: "1a2-3 e+4,5.6;x" keeps 1, 2, 3, 4, ',', 5, '.', 6,
    // giving "1234,5.6".
    QTest::keyClicks(field, QStringLiteral("1a2-3 e+4,5.6;x"));
    EXPECT_EQ(field->text(), u"1234,5.6");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), u"1234,5.");

    // Keys that move the cursor or delete forward keep working.
    QTest::keyClick(field, Qt::Key_Home);
    // Delete at the start removes '1', Right moves past '2', and '9' is inserted there: "234,5."
    // becomes "2934,5.".
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClick(field, Qt::Key_Right);
    QTest::keyClick(field, Qt::Key_9);
    EXPECT_EQ(field->text(), u"2934,5.");

    // The keyboard's clipboard and editing shortcuts do nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("777"));
    field->selectAll();
    for (const QKeySequence::StandardKey key :
         {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::Undo}) {
        QTest::keySequence(field, QKeySequence(key));
    }
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // Ctrl+Backspace would delete a word; it is blocked like the clipboard keys.
    QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(field->text(), u"2934,5.");
    // The clipboard still holding "777" shows that Copy and Cut wrote nothing.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"777");
}

// A negative height, pasted: the calculation runs as specified, and after its own lines the
// log says what is doubtful; the results page is filled as always.
TEST_F(CalculateTest, PastedNegativeValuesCalculateWithAWarningInTheLog)
{
    typeFirstExample();
    QLineEdit *field = edit("Edit2");
    QGuiApplication::clipboard()->setText(QStringLiteral("-50"));
    field->setFocus();
    field->selectAll();
    // createStandardContextMenu hands ownership of the menu to the caller, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    for (QAction *action : menu->actions()) {
        // '&' marks a shortcut letter in menu texts, so it is removed before matching "Paste".
        if (action->text().remove(u'&').startsWith(QStringLiteral("Paste")))
            action->trigger();
    }
    ASSERT_EQ(field->text(), u"-50");
    edit("Edit17")->setText(QStringLiteral("0.3")); // and a calm: a note

    clickCalculate();
    EXPECT_TRUE(dialogs::testing::shown().empty());
    EXPECT_TRUE(form->hasResults());
    // The first example's Vm with its sign turned, since H is now -50.
    EXPECT_EQ(edit("Edit14")->text(), u"-2.58408403396606"); // Vm, as the formulas give it
    const QStringList log = logTexts();
    const qsizetype filled = log.lastIndexOf(QStringLiteral("Table filled"));
    ASSERT_GE(filled, 0);
    // Exactly two lines follow "Table filled": the warning on H, then the note on U.
    ASSERT_EQ(log.size(), filled + 3) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[filled + 1].startsWith(QStringLiteral("Warning: H = -50 m is negative")))
        << log[filled + 1].toStdString();
    EXPECT_TRUE(log[filled + 2].startsWith(QStringLiteral("Note: U = 0.3 m/s is below 0.5 m/s")))
        << log[filled + 2].toStdString();
}

TEST_F(CalculateTest, ContextMenuPasteIsNotFiltered)
{
    QLineEdit *field = edit("Edit5");
    QGuiApplication::clipboard()->setText(QStringLiteral("-2.5e1"));
    field->setFocus();
    field->selectAll();
    std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    QAction *paste = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text().remove(u'&').startsWith(QStringLiteral("Paste")))
            paste = action;
    }
    ASSERT_NE(paste, nullptr);
    ASSERT_TRUE(paste->isEnabled());
    paste->trigger();
    // Context-menu paste keeps the minus and the exponent that typing would refuse.
    EXPECT_EQ(field->text(), u"-2.5e1");
}

TEST_F(CalculateTest, NumbersTooLargeReachTheErrorBoxAsOverflow)
{
    // Forty digits overflow the single the input is stored in; 5,000 digits overflow even
    // the extended precision it is read in, and are not taken for a zero.
    typeFirstExample();
    for (const int digits : {40, 5000}) {
        SCOPED_TRACE(digits);
        dialogs::testing::reset();
        // The overflowing text goes into Edit4; Edit3 before it and Edit5 after it show how far
        // the reading got.
        edit("Edit4")->setText(QString(digits, u'9'));
        const int linesBefore = static_cast<int>(logLines().size());

        clickCalculate();

        ASSERT_EQ(dialogs::testing::shown().size(), 1u);
        const auto &box = dialogs::testing::shown().front();
        // Overflow reaches the general error box, captioned with the version line, not the
        // validation box captioned "Error".
        EXPECT_EQ(box.caption, form->versionLine());
        EXPECT_EQ(box.icon, dialogs::Icon::Error);
        EXPECT_EQ(box.text, u"Floating point overflow.");
        EXPECT_EQ(logLines().size(), linesBefore);
        EXPECT_FALSE(form->hasResults());
        // The fields before the failing one are stored, the later ones are not read.
        EXPECT_EQ(form->calculationData().source.D, 2.0f);
        EXPECT_EQ(form->calculationData().source.M, 0.0f);
    }

    // The program carries on: a corrected input calculates.
    dialogs::testing::reset();
    // Replaces the overflowing text with a normal value, so the same form calculates again.
    edit("Edit4")->setText(QStringLiteral("100"));
    clickCalculate();
    EXPECT_TRUE(dialogs::testing::shown().empty());
    EXPECT_TRUE(form->hasResults());
}

TEST_F(CalculateTest, FaultInTheChainKeepsThePreviousResults)
{
    typeFirstExample();
    clickCalculate();
    ASSERT_TRUE(form->hasResults());
    const QString cm = edit("Edit10")->text();
    const int rows = qobject_cast<ProfileTableModel *>(widget<QTableView>("StringGrid1")->model())->gridRowCount();

    // F = 5 makes Xm and Xmn zero; the profile divides by zero at 1 m.
    edit("Edit9")->setText(QStringLiteral("5"));
    const int linesBefore = static_cast<int>(logLines().size());
    clickCalculate();

    ASSERT_EQ(dialogs::testing::shown().size(), 1u);
    EXPECT_EQ(dialogs::testing::shown().front().text, u"Floating point division by zero.");
    // Sixteen lines are the start line plus the fifteen "Calculated" lines of the chain, so every
    // value was computed and only the profile failed, before "Finished".
    const QStringList texts = logTexts().mid(linesBefore);
    EXPECT_EQ(texts.value(0), u"Started calculation");
    EXPECT_EQ(texts.size(), 16);
    EXPECT_FALSE(texts.join(u'|').contains(QStringLiteral("Finished")));
    // A failed chain leaves the earlier results and the table as they were.
    EXPECT_EQ(edit("Edit10")->text(), cm);
    EXPECT_EQ(qobject_cast<ProfileTableModel *>(widget<QTableView>("StringGrid1")->model())->gridRowCount(), rows);
}

TEST_F(CalculateTest, SwitchToGraphCalculatesFirstWhileThereAreNoResults)
{
    // Graph with empty fields calculates first, which fails with the zero message and opens no
    // graph.
    QTest::mouseClick(widget("SpeedButton8"), Qt::LeftButton);
    ASSERT_EQ(dialogs::testing::shown().size(), 1u);
    EXPECT_EQ(dialogs::testing::shown().front().text, ZeroMessage);
    EXPECT_FALSE(form->hasResults());

    // From here on the graph window opens (modally); close it as soon as it shows.
    QTimer closer;
    // The graph window is modal and would block the test, so a 10 ms timer closes whatever modal
    // widget is active.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(10);

    dialogs::testing::reset();
    typeFirstExample();
    QTest::mouseClick(widget("SpeedButton8"), Qt::LeftButton);
    EXPECT_TRUE(form->hasResults());
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Table filled")));

    // With results, it does not calculate again, whatever the fields hold: only the
    // graph window's own two lines are added.
    const int lines = static_cast<int>(logLines().size());
    // A zero in MAC would fail validation if the graph calculated again; no box shows, so it did
    // not.
    edit("Edit1")->setText(QStringLiteral("0"));
    QTest::mouseClick(widget("SpeedButton8"), Qt::LeftButton);
    EXPECT_TRUE(dialogs::testing::shown().empty());
    EXPECT_EQ(logLines().size(), lines + 2);
    EXPECT_EQ(logTexts().constLast(), QStringLiteral("Graph filled"));
}

TEST_F(CalculateTest, DisabledCommandsWaitUntilAnExportEnds)
{
    typeFirstExample();
    // Disables the four command buttons and the OpenProject1 action; SpeedButton10 stays enabled.
    form->setCommandsEnabled(false);
    for (const char *command : {"SpeedButton4", "SpeedButton5", "SpeedButton8", "SpeedButton9"})
        EXPECT_FALSE(widget(command)->isEnabled()) << command;
    EXPECT_FALSE(widget<QAction>("OpenProject1")->isEnabled());
    EXPECT_TRUE(widget("SpeedButton10")->isEnabled());

    const int lines = static_cast<int>(logLines().size());
    QTest::keyClick(edit("Edit17"), Qt::Key_Return);
    // Calling the slot directly also does nothing, so the refusal lies in the handler itself, not
    // only in the disabled button.
    form->SpeedButton8Click();
    EXPECT_EQ(logLines().size(), lines);
    EXPECT_FALSE(form->hasResults());

    // Once re-enabled, the same commands calculate as usual.
    form->setCommandsEnabled(true);
    EXPECT_TRUE(widget("SpeedButton5")->isEnabled());
    clickCalculate();
    EXPECT_TRUE(form->hasResults());
}

} // namespace
} // namespace talvex::testing
