// "Save report..." and "Print report..." in the main window's File menu: enabled once a
// Calculate has completed, and the saved document holds every field of the results page
// exactly as the page shows it. Suites whose names begin with "Locale" run with '.' and ','.
#include "tests/support/mainwindowfixture.h"
#include "tests/support/pdfreaders.h"

#include <QAction>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace talvex::testing {
namespace {

using ReportMenuTest = MainWindowTest;
using LocaleReportMenuTest = MainWindowTest;

QAction *action(const TForm1 &form, const char *name)
{
    return form.findChild<QAction *>(QString::fromLatin1(name));
}

TEST_F(ReportMenuTest, EnabledOnceACalculateHasCompleted)
{
    ASSERT_NE(action(*form, "SaveReport1"), nullptr);
    ASSERT_NE(action(*form, "PrintReport1"), nullptr);
    EXPECT_FALSE(action(*form, "SaveReport1")->isEnabled());
    EXPECT_FALSE(action(*form, "PrintReport1")->isEnabled());

    clickCalculate(); // all fields 0: refused
    EXPECT_FALSE(action(*form, "SaveReport1")->isEnabled());
    EXPECT_FALSE(form->lastCalculation().report().has_value());

    dialogs::testing::reset();
    typeFirstExample();
    clickCalculate();
    EXPECT_TRUE(action(*form, "SaveReport1")->isEnabled());
    EXPECT_TRUE(action(*form, "PrintReport1")->isEnabled());
    ASSERT_TRUE(form->lastCalculation().report().has_value());
    const report::ReportData &report = *form->lastCalculation().report();
    EXPECT_EQ(report.inputTexts[0], localNumber("0.05"));
    // The calculation's own log lines, in the order the log list shows them.
    const QStringList log = logTexts();
    const qsizetype started = log.lastIndexOf(QStringLiteral("Started calculation"));
    ASSERT_GE(started, 0);
    EXPECT_EQ(QStringList(report.logLines.begin(), report.logLines.end()),
              log.mid(started, static_cast<qsizetype>(report.logLines.size())));
    EXPECT_EQ(report.logLines.back(), QStringLiteral("Finished calculation (2270 records found)"));

    // A Calculate that fails part-way leaves the report of the last completed one.
    dialogs::testing::reset();
    edit("Edit9")->setText(QStringLiteral("5"));
    clickCalculate();
    ASSERT_EQ(dialogs::testing::shown().size(), 1u);
    EXPECT_EQ(form->lastCalculation().report()->inputTexts[8], QStringLiteral("1"));
    EXPECT_EQ(form->lastCalculation().report()->calculation.profile.size(), 2270u);
}

TEST_F(LocaleReportMenuTest, SavedReportHoldsTheResultsPageAsShown)
{
    typeFirstExample();
    clickCalculate();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("from the window.pdf"));
    dialogs::testing::reset();
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{path, 1});
    action(*form, "SaveReport1")->trigger();
    ASSERT_TRUE(dialogs::testing::shown().size() == 1u) << "only the save dialog";
    EXPECT_TRUE(logTexts().last().startsWith(QStringLiteral("Saved report as ")));

    const QString text = pdfText(path);
    ASSERT_FALSE(text.isEmpty());
    // Each field of the results page beside its symbol, character for character.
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
        const QRegularExpression row(QStringLiteral("^\\s*%1\\s+.*\\s%2\\s+\\S+\\s*$")
                                         .arg(QLatin1String(f.symbol), QRegularExpression::escape(shown)),
                                     QRegularExpression::MultilineOption);
        EXPECT_TRUE(row.match(text).hasMatch()) << f.symbol << " " << shown.toStdString();
    }
    // And every input as it stands in its field.
    for (std::size_t i = 0; i < InputFieldCount; ++i) {
        const QRegularExpression row(
            QStringLiteral("^\\s*%1\\s+.*\\s%2\\s+.*$")
                .arg(QLatin1String(InputFieldNames[i]), QRegularExpression::escape(form->inputText(InputField(i)))),
            QRegularExpression::MultilineOption);
        EXPECT_TRUE(row.match(text).hasMatch()) << InputFieldNames[i];
    }
}

} // namespace
} // namespace talvex::testing
