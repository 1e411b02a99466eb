// talvex-batch --report as a user runs it: no display and no toolkit settings in the
// environment, the locale's separator and paper, the exit status for a report that cannot
// be written. The document is the one the window writes.
#include "batchoutput/batchstatus.h"
#include "report/reportdocument.h"
#include "tests/report/testlocales.h"
#include "tests/support/batchprogram.h"
#include "tests/support/pdfreaders.h"
#include "tests/support/reportexample.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvex::testing {
namespace {

// The arguments that select the first worked example, built once and shared by every test, each of
// which appends its own report options.
const QStringList FirstExampleArguments = BatchArguments(FirstExample);

// The tool as a user runs it (tests/support/batchprogram.h), in the C locale unless
// `extra` names another.
BatchProgramRun runBatch(const QStringList &arguments, const QList<std::pair<QString, QString>> &extra = {})
{
    // QStringLiteral needs a string literal, so TALVEX_BATCH_EXE must expand to one; the `extra`
    // variables are passed after the C-locale ones.
    return RunBatchProgram(QStringLiteral(TALVEX_BATCH_EXE), arguments, {LocaleVariables(), extra});
}

// The document's text without the line that carries the time of the calculation.
QString withoutTime(QString text)
{
    // Static so the pattern is compiled once; MultilineOption makes ^ and $ match at each line, so
    // only the line beginning "Calculated: " goes, not the whole text from there on.
    static const QRegularExpression calculated(QStringLiteral("^Calculated: .*$"), QRegularExpression::MultilineOption);
    // `text` is a copy taken by value, so remove() changes and returns it; the line's newline
    // stays, so both documents keep the same number of lines.
    return text.remove(calculated);
}

TEST(ReportBatch, WritesTheWindowsReportWithoutADisplay)
{
    QTemporaryDir dir;
    const QString batchPdf = dir.filePath(QStringLiteral("batch.pdf"));
    // The tool runs as a separate process with the report written next to the window's copy in the
    // same temporary folder.
    const BatchProgramRun run = runBatch(FirstExampleArguments + QStringList{QStringLiteral("--report"), batchPdf});
    ASSERT_EQ(run.status, BatchOk) << run.err.toStdString();

    // The window's document of the same calculation, with no project named.
    const QString windowPdf = dir.filePath(QStringLiteral("window.pdf"));
    // No project name, because the batch run names none; with one, the "Project:" line would
    // differ between the two documents.
    report::SaveReport(windowPdf, ReportOf(FirstExample, QString()));
    const QString batchText = pdfText(batchPdf);
    // A result of the first example with the C locale's decimal point, proving the calculation
    // reached the document.
    EXPECT_TRUE(batchText.contains(QStringLiteral("0.101488217711449")));
    // The times differ (ReportOf fixes one, the tool uses its own), so that line is dropped from
    // both before the whole texts are compared.
    EXPECT_EQ(withoutTime(batchText), withoutTime(pdfText(windowPdf)));
    EXPECT_EQ(pdfInfo(batchPdf).pages, 3);
    // Text and chart are vector drawing, so the map is the one image.
    EXPECT_EQ(pdfImageList(batchPdf).size(), 1u);
}

TEST(ReportBatch, TheTitleBlockComesFromItsOptions)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("described.pdf"));
    // "\\n" passes a backslash and an n to the tool; the expected separate lines "Notes: Variant
    // B." and "Wind from the west." show it becomes a line break.
    const BatchProgramRun run =
        runBatch(FirstExampleArguments
                 + QStringList{QStringLiteral("--report"), pdf, QStringLiteral("--report-site"),
                               QStringLiteral("Brick works"), QStringLiteral("--report-source"),
                               QStringLiteral("Kiln K2"), QStringLiteral("--report-substance"), QStringLiteral("SO₂"),
                               QStringLiteral("--report-author"), QStringLiteral("J. Novák"),
                               QStringLiteral("--report-notes"), QStringLiteral("Variant B.\\nWind from the west.")});
    ASSERT_EQ(run.status, BatchOk) << run.err.toStdString();
    // Split into lines so each title entry must be a whole line, not merely a substring.
    const QStringList lines = pdfText(pdf).split(u'\n');
    for (const char *line : {"Site: Brick works", "Source: Kiln K2", "Substance: SO₂", "Author: J. Novák",
                             "Notes: Variant B.", "Wind from the west."})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    // A title option alone asks for no report.
    EXPECT_EQ(
        runBatch(FirstExampleArguments + QStringList{QStringLiteral("--report-site"), QStringLiteral("X")}).status,
        BatchUsageError);
}

TEST(ReportBatch, NamesTheProjectItCalculated)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("project.pdf"));
    // No worked-example arguments here: the inputs come from the .PRJ file and --project names
    // "Stack A", which the report must show.
    const BatchProgramRun run = runBatch(
        {QStringLiteral("--project"), QStringLiteral("Stack A"), QStringLiteral("--file"),
         QStringLiteral(TALVEX_TEST_DATA_DIR "/projects/original_style.PRJ"), QStringLiteral("--report"), pdf});
    ASSERT_EQ(run.status, BatchOk) << run.err.toStdString();
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Project: Stack A")));
}

TEST(ReportBatch, DecimalCommaAndLetterPaperFromTheLocale)
{
    const TestLocales &locales = TestLocales::instance();
    // The locales are built for the test; without them the run is skipped, not failed.
    if (!locales.available())
        GTEST_SKIP() << locales.whyNot().toStdString();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("comma.pdf"));
    QStringList arguments = FirstExampleArguments;
    // Every '.' becomes ',', so the numbers are typed with the German separator that LC_NUMERIC
    // below selects.
    arguments.replaceInStrings(QStringLiteral("."), QStringLiteral(","));
    // LOCPATH points the C library at the test's locales; the number category is German and the
    // paper category American, so the tool must read each category on its own.
    const BatchProgramRun run = runBatch(arguments + QStringList{QStringLiteral("--report"), pdf},
                                         {{QStringLiteral("LOCPATH"), locales.path()},
                                          {QStringLiteral("LC_NUMERIC"), QStringLiteral("de_DE.UTF-8")},
                                          {QStringLiteral("LC_PAPER"), QStringLiteral("en_US.UTF-8")}});
    ASSERT_EQ(run.status, BatchOk) << run.err.toStdString();
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("0,101488217711449"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Calculated -> Xmn = 718,9857")));
    // No value may keep the point form once the separator is a comma.
    EXPECT_FALSE(text.contains(QStringLiteral("0.101488217711449")));
    const PdfInfo info = pdfInfo(pdf);
    // 612 x 792 points is 8.5 x 11 inches at 72 points an inch.
    EXPECT_NEAR(info.pageSize.width(), 612, 0.5); // Letter, portrait
    EXPECT_NEAR(info.pageSize.height(), 792, 0.5);
}

TEST(ReportBatch, AReportThatCannotBeWrittenEndsWithStatusSeven)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("a folder"));
    // A real directory at the target path, so opening it as the report file fails.
    ASSERT_TRUE(QDir().mkdir(folder));
    const struct
    {
        const char *name;
        QString target;
    } cases[] = {
        {"missing folder", dir.filePath(QStringLiteral("missing/report.pdf"))},
        {"a folder in the way", folder},
    };
    for (const auto &c : cases) {
        const BatchProgramRun run = runBatch(FirstExampleArguments + QStringList{QStringLiteral("--report"), c.target});
        // BatchReportError is the status seven of the test's name; the message on standard error
        // names the failure.
        EXPECT_EQ(run.status, BatchReportError) << c.name;
        EXPECT_TRUE(run.err.contains(QStringLiteral("Cannot write file"))) << c.name << ": " << run.err.toStdString();
    }
    // The failed write must leave the directory in its place.
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // --report with no path after it, and with an empty path, are usage errors rather than write
    // errors.
    EXPECT_EQ(runBatch(FirstExampleArguments + QStringList{QStringLiteral("--report")}).status, BatchUsageError);
    EXPECT_EQ(runBatch(FirstExampleArguments + QStringList{QStringLiteral("--report"), QString()}).status,
              BatchUsageError);
    // An input the calculation refuses writes no report.
    const QString refused = dir.filePath(QStringLiteral("refused.pdf"));
    // MAC=0 alone is refused by the calculation: the status says invalid input and no file appears
    // at the report path.
    EXPECT_EQ(runBatch({QStringLiteral("MAC=0"), QStringLiteral("--report"), refused}).status, BatchInvalidInput);
    EXPECT_FALSE(QFileInfo::exists(refused));
}

} // namespace
} // namespace talvex::testing
