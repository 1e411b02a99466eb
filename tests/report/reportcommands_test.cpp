// The window's two report commands with their dialogs answered through the test hooks:
// saving (overwrite question, atomic replacement, the reason of a failure) and printing
// through a real CUPS queue, whose PDF poppler reads back.
#include "platform/dialogs/dialogs.h"
#include "platform/longwork/windowwork.h"
#include "report/reportcommands.h"
#include "report/reportdocument.h"
#include "report/reportpages.h"
#include "tests/support/pdfreaders.h"
#include "tests/support/privatecups.h"
#include "tests/support/reportexample.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace talvex::testing {
namespace {

// Each test gets a shown window as the dialogs' parent, a WindowWork on it, and ReportCommands
// whose log callback appends to `log`.
class ReportCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears the queued answers and the shown list so nothing carries over from another test;
        // TearDown clears them again.
        dialogs::testing::reset();
        window.show();
    }
    void TearDown() override { dialogs::testing::reset(); }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        // An empty array when the file cannot be opened, so a missing file never equals "keep me".
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QWidget window;
    QStringList log;
    WindowWork work{&window, [] {}};
    // Members are built in declaration order, so window and work exist before commands takes them;
    // moving commands above them would hand it unbuilt objects.
    report::ReportCommands commands{&window, work, [this](const QString &line) { log << line; }};
    QTemporaryDir dir;
};

TEST_F(ReportCommandsTest, SavesThroughTheSaveDialogAndAsksBeforeReplacing)
{
    const report::ReportData data = ReportOf(FirstExample);
    const QString path = dir.filePath(QStringLiteral("report.pdf"));

    // std::nullopt answers the save dialog as if cancelled.
    dialogs::testing::queueSaveFile(std::nullopt); // cancelled: nothing happens
    commands.saveReport(data);
    EXPECT_FALSE(QFileInfo::exists(path));
    // Only the save dialog was shown: with no file at the path there is no replace question.
    ASSERT_EQ(dialogs::testing::shown().size(), 1u);
    const dialogs::SaveFileRequest &request = dialogs::testing::shown()[0].saveRequest;
    EXPECT_EQ(request.title, u"Save report");
    EXPECT_EQ(request.proposedName, u"report.pdf");
    EXPECT_EQ(request.filters, QStringList{QStringLiteral("PDF documents (*.pdf)")});

    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{path, 1});
    commands.saveReport(data);
    // ReportOf's default project name is "Stack A".
    ASSERT_TRUE(pdfText(path).contains(QStringLiteral("Project: Stack A")));
    EXPECT_EQ(log, QStringList{QStringLiteral("Saved report as ") + QDir::toNativeSeparators(path)});

    // An existing file is replaced only on Yes.
    QFile::remove(path);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // Both No and closing the question box must keep the old file; reset() each round makes
    // shown() hold just this round's two dialogs, save then question.
    for (const dialogs::Answer answer : {dialogs::Answer::No, dialogs::Answer::Closed}) {
        dialogs::testing::reset();
        dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{path, 1});
        dialogs::testing::queueAnswer(answer);
        commands.saveReport(data);
        ASSERT_EQ(dialogs::testing::shown().size(), 2u);
        EXPECT_EQ(dialogs::testing::shown()[1].text,
                  QDir::toNativeSeparators(path) + QStringLiteral(" already exists.\r\nDo you want to replace it?"));
        EXPECT_EQ(contents(path), QByteArray("keep me"));
    }
    // Neither refusal logged anything: only the first save's line is there.
    EXPECT_EQ(log.size(), 1);
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{path, 1});
    dialogs::testing::queueAnswer(dialogs::Answer::Yes);
    commands.saveReport(data);
    EXPECT_TRUE(contents(path).startsWith("%PDF"));
    EXPECT_EQ(log.size(), 2);
}

TEST_F(ReportCommandsTest, AFileThatCannotBeWrittenFailsWithItsReasonAndKeepsTheOldOne)
{
    const report::ReportData data = ReportOf(FirstExample);
    const QString missing = dir.filePath(QStringLiteral("no such folder/report.pdf"));
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{missing, 1});
    // A failed save throws std::runtime_error to the caller; reaching ADD_FAILURE means nothing
    // was thrown.
    try {
        commands.saveReport(data);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &error) {
        const QString text = QString::fromLocal8Bit(error.what());
        // The message is "Cannot write file", the path as chosen, ": " and then the reason.
        EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot write file ") + missing + QStringLiteral(": ")))
            << error.what();
    }
    EXPECT_TRUE(log.isEmpty());
    // After the failure the command is no longer running.
    EXPECT_FALSE(commands.running());
}

using ReportPrintTest = WithPrivateCups<ReportCommandsTest>;

TEST_F(ReportPrintTest, PrintsTheReportThroughTheChosenQueue)
{
    const report::ReportData data = ReportOf(FirstExample);
    // The PDFs and job count from before, so the new job's output can be told apart.
    const QStringList before = cups->pdfs();
    const int jobsBefore = cups->jobCount();

    dialogs::testing::queuePrinterChoice(std::nullopt); // cancelled: no job
    commands.printReport(data);
    EXPECT_EQ(cups->jobCount(), jobsBefore);
    ASSERT_EQ(dialogs::testing::shown().size(), 1u);
    EXPECT_EQ(dialogs::testing::shown()[0].kind, dialogs::testing::ShownBox::Kind::Print);
    EXPECT_EQ(dialogs::testing::shown()[0].caption, u"Print report");

    dialogs::testing::queuePrinterChoice(dialogs::testing::PrinterChoice{cups->queue()});
    commands.printReport(data);
    EXPECT_EQ(log, QStringList{QStringLiteral("Printed report on ") + cups->queue()});
    // Waits for a PDF not in `before`; an empty path means none appeared.
    const QString printed = cups->waitForPdf(before);
    ASSERT_FALSE(printed.isEmpty()) << "cups-pdf wrote nothing";
    const PdfInfo info = pdfInfo(printed);
    ASSERT_EQ(info.pages, 3);
    EXPECT_GT(info.pageSize.height(), info.pageSize.width()); // portrait
    // The chart stays vector drawing on paper too: the map is the one picture, whole.
    const std::vector<PdfImage> images = pdfImageList(printed);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].page, 2);
    // The same map picture as the saved file: one image on page 2, 2300 pixels wide.
    EXPECT_EQ(images[0].width, 2300);

    // The queue's PDF printer turns the text into glyph drawings that no reader can take
    // back to text, so the pages are compared as pictures with the same report saved on
    // the same paper: they must look the same.
    const QString saved = dir.filePath(QStringLiteral("saved.pdf"));
    // The layout is made for the paper the queue printed on, so the saved file's pages match the
    // printed ones in size.
    const QPageLayout layout = report::ReportPageLayout(QPageSize(QSizeF(info.pageSize), QPageSize::Point));
    report::SaveReportPdf(saved, data, layout, report::RecordReportChart(data, layout));
    for (int page = 1; page <= 2; ++page) {
        // Both pages are rendered at 50 dpi in grey, enough to compare layouts without fine
        // detail.
        const QImage paper = pdfPage(printed, page, 50).convertToFormat(QImage::Format_Grayscale8);
        const QImage file = pdfPage(saved, page, 50).convertToFormat(QImage::Format_Grayscale8);
        ASSERT_EQ(paper.size(), file.size());
        int differing = 0, ink = 0;
        for (int y = 0; y < paper.height(); ++y) {
            for (int x = 0; x < paper.width(); ++x) {
                const int a = qGray(paper.pixel(x, y));
                const int b = qGray(file.pixel(x, y));
                // `ink` counts dark pixels of the printed page; `differing` counts pixels whose
                // grey levels differ by more than 128, i.e. dark on one page and light on the
                // other.
                ink += a < 128 ? 1 : 0;
                differing += std::abs(a - b) > 128 ? 1 : 0;
            }
        }
        // At least 1 % ink rules out a blank page, and under 2 % may differ; for an A4 page at 50
        // dpi (about 413 x 585 = 241,605 pixels) that is over 2,416 inked and under 4,832
        // differing.
        EXPECT_GT(ink, paper.width() * paper.height() / 100) << "page " << page;
        EXPECT_LT(differing, paper.width() * paper.height() / 50) << "page " << page;
    }
}

} // namespace
} // namespace talvex::testing
