// "Save report..." and "Print report..." in the main window's File menu: enabled once a
// Calculate has completed, and the saved document holds every field of the results page
// exactly as the page shows it. Suites whose names begin with "Locale" run with '.' and ','.
#include "report/reportdetailsdialog.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/modaldialog.h"
#include "tests/support/pdfreaders.h"

#include <QAction>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

namespace talvex::testing {
namespace {

using ReportMenuTest = MainWindowTest;
using LocaleReportMenuTest = MainWindowTest;

// Looks the action up by its object name among the form's children and gives nullptr when none has
// that name, which is why the first test asserts both lookups before calling isEnabled on them.
QAction *action(const TForm1 &form, const char *name)
{
    return form.findChild<QAction *>(QString::fromLatin1(name));
}

TEST_F(ReportMenuTest, EnabledOnceACalculateHasCompleted)
{
    // A window that has run no Calculate yet must already have both actions, disabled.
    ASSERT_NE(action(*form, "SaveReport1"), nullptr);
    ASSERT_NE(action(*form, "PrintReport1"), nullptr);
    EXPECT_FALSE(action(*form, "SaveReport1")->isEnabled());
    EXPECT_FALSE(action(*form, "PrintReport1")->isEnabled());

    clickCalculate(); // all fields 0: refused
    EXPECT_FALSE(action(*form, "SaveReport1")->isEnabled());
    // A refused Calculate stores no report, so the two actions stay disabled.
    EXPECT_FALSE(form->lastCalculation().report().has_value());

    // Clears the dialog record left by the refused Calculate before the good inputs are typed.
    dialogs::testing::reset();
    typeFirstExample();
    clickCalculate();
    EXPECT_TRUE(action(*form, "SaveReport1")->isEnabled());
    EXPECT_TRUE(action(*form, "PrintReport1")->isEnabled());
    ASSERT_TRUE(form->lastCalculation().report().has_value());
    const report::ReportData &report = *form->lastCalculation().report();
    // localNumber writes "0.05" with the running locale's separator, so this holds under both '.'
    // and ','.
    EXPECT_EQ(QString::fromStdString(report.inputTexts[0]), localNumber("0.05"));
    // The calculation's own log lines, in the order the log list shows them.
    const QStringList log = logTexts();
    // The most recent start, so log lines from any earlier Calculate are not compared.
    const qsizetype started = log.lastIndexOf(QStringLiteral("Started calculation"));
    ASSERT_GE(started, 0);
    QStringList recorded;
    for (const std::string &line : report.logLines)
        recorded.push_back(QString::fromStdString(line));
    // The report's lines must be the block of the shown log that begins at that start, in the same
    // order and with the same count.
    EXPECT_EQ(recorded, log.mid(started, recorded.size()));
    // 2270 is the profile length of the first worked example, the same count the failed run below
    // must leave in the report.
    EXPECT_EQ(report.logLines.back(), "Finished calculation (2270 records found)");

    // A Calculate that fails part-way leaves the report of the last completed one.
    dialogs::testing::reset();
    // The ninth input becomes 5 and the next Calculate fails after one message box, yet the report
    // still holds the completed run's "1" in that field and its 2270 profile values.
    edit("Edit9")->setText(QStringLiteral("5"));
    clickCalculate();
    ASSERT_EQ(dialogs::testing::shown().size(), 1u);
    EXPECT_EQ(form->lastCalculation().report()->inputTexts[8], "1");
    EXPECT_EQ(form->lastCalculation().report()->data.profile.size(), 2270u);
}

TEST_F(LocaleReportMenuTest, SavedReportHoldsTheResultsPageAsShown)
{
    typeFirstExample();
    clickCalculate();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("from the window.pdf"));
    dialogs::testing::reset();
    // Pre-answers the file dialog with this path; the details dialog is accepted untouched through
    // WhenShown.
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{path, 1});
    WhenShown<report::ReportDetailsDialog>([](report::ReportDetailsDialog &dialog) { dialog.accept(); });
    action(*form, "SaveReport1")->trigger();
    ASSERT_TRUE(dialogs::testing::shown().size() == 1u) << "only the save dialog";
    EXPECT_TRUE(logTexts().last().startsWith(QStringLiteral("Saved report as ")));

    // An empty text means the file could not be read or holds no text.
    const QString text = pdfText(path);
    ASSERT_FALSE(text.isEmpty());
    // Each field of the results page beside its symbol, character for character (in the
    // appendix of full-precision values).
    const struct
    {
        const char *symbol;
        const char *field;
    } fields[] = {
        {"Cm", "Edit10"}, {"Cmn", "Edit11"}, {"Xm", "Edit12"}, {"Xmn", "Edit13"}, {"Vm", "Edit14"}, {"V1", "Edit15"},
        {"Hm", "Edit16"}, {"MTO", "Edit20"}, {"Um", "Edit21"}, {"f", "Edit22"},   {"m", "Edit23"},  {"n", "Edit24"},
    };
    for (const auto &f : fields) {
        const QString shown = edit(f.field)->text();
        // A row starts with the symbol, then anything, then the shown text as a whole
        // whitespace-bounded word, then exactly one more token at the end of the line. escape
        // keeps '.' and ',' literal, so the separator of the running locale must match exactly.
        const QRegularExpression row(QStringLiteral("^\\s*%1\\s+.*\\s%2\\s+\\S+\\s*$")
                                         .arg(QLatin1String(f.symbol), QRegularExpression::escape(shown)),
                                     QRegularExpression::MultilineOption);
        EXPECT_TRUE(row.match(text).hasMatch()) << f.symbol << " " << shown.toStdString();
    }
    // And every input as it stands in its field.
    for (std::size_t i = 0; i < InputFieldCount; ++i) {
        // Inputs need only the name at the start and the field's text as a whole word later in the
        // row; anything may follow it.
        const QRegularExpression row(
            QStringLiteral("^\\s*%1\\s+.*\\s%2\\s+.*$")
                .arg(QLatin1String(InputFieldNames[i]), QRegularExpression::escape(form->inputText(InputField(i)))),
            QRegularExpression::MultilineOption);
        EXPECT_TRUE(row.match(text).hasMatch()) << InputFieldNames[i];
    }
}

TEST_F(ReportMenuTest, TheTitleBlockIsAskedForAndRememberedForTheNextReport)
{
    typeFirstExample();
    clickCalculate();
    QTemporaryDir dir;
    // Each save resets the dialog record, queues the file choice, and registers the answer for the
    // details dialog before the action fires. It returns the path whether or not a file was
    // written.
    const auto save = [this, &dir](const QString &name,
                                   const std::function<void(report::ReportDetailsDialog &)> &answer) {
        dialogs::testing::reset();
        dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{dir.filePath(name), 1});
        WhenShown<report::ReportDetailsDialog>(answer);
        action(*form, "SaveReport1")->trigger();
        return dir.filePath(name);
    };
    // Entered as the user's input method would, which also brings characters no key has.
    const auto typeInto = [](report::ReportDetailsDialog &dialog, const char *name, const QString &text) {
        // Tries a one-line field first, then the notes field; a name that matches neither fails
        // the test instead of being skipped.
        if (auto *line = dialog.findChild<QLineEdit *>(QString::fromLatin1(name)))
            line->insert(text);
        else if (auto *notes = dialog.findChild<QPlainTextEdit *>(QString::fromLatin1(name)))
            notes->insertPlainText(text);
        else
            ADD_FAILURE() << name;
    };
    const QString first = save(QStringLiteral("first.pdf"), [&typeInto](report::ReportDetailsDialog &dialog) {
        typeInto(dialog, "siteEdit", QStringLiteral("Brick works Ostrov"));
        typeInto(dialog, "sourceEdit", QStringLiteral("Kiln stack K2"));
        typeInto(dialog, "substanceEdit", QStringLiteral("SO₂"));
        typeInto(dialog, "authorEdit", QStringLiteral("J. Novák"));
        typeInto(dialog, "notesEdit", QStringLiteral("Permit renewal, variant B."));
        dialog.accept();
    });
    // Each text appears as "Label: text" in the PDF, non-ASCII characters included.
    const QString text = pdfText(first);
    for (const QString &line : {QStringLiteral("Site: Brick works Ostrov"), QStringLiteral("Source: Kiln stack K2"),
                                QStringLiteral("Substance: SO₂"), QStringLiteral("Author: J. Novák"),
                                QStringLiteral("Notes: Permit renewal, variant B.")})
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();

    // The next report proposes the same texts; cancelling the dialog saves nothing.
    CaseDescription proposed;
    const QString second = save(QStringLiteral("second.pdf"), [&proposed](report::ReportDetailsDialog &dialog) {
        // Records what the dialog proposes on opening, before Cancel.
        proposed = dialog.description();
        dialog.reject();
    });
    EXPECT_EQ(proposed.site, "Brick works Ostrov");
    EXPECT_EQ(proposed.substance, "SO₂");
    EXPECT_EQ(proposed.notes, "Permit renewal, variant B.");
    // Rejecting the details dialog ends the save before any file dialog, so no file exists and no
    // dialog is recorded.
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_TRUE(dialogs::testing::shown().empty()) << "no file dialog after Cancel";
}

} // namespace
} // namespace talvex::testing
