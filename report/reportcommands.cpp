/*
 * Runs the window's save and print commands for a report. Each returns at once while a report is
 * in progress, asks the user for a file or a printer, and records the chart on the calling thread.
 * It then hands the writing to runWithProgress, which runs it through WindowWork with a busy
 * cursor and a delayed progress box while events are served. The log line is written after
 * runWithProgress returns.
 */
#include "report/reportcommands.h"

#include "platform/dialogs/dialogs.h"
#include "platform/formats/pictureformats.h"
#include "platform/longwork/longwork.h"
#include "platform/longwork/windowwork.h"
#include "report/reportdocument.h"
#include "report/reportpages.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>

namespace talvex::report {

ReportCommands::ReportCommands(QWidget *window, WindowWork &work, std::function<void(const QString &)> logLine)
    : m_window(window)
    , m_work(work)
    , m_logLine(std::move(logLine))
{
}

void ReportCommands::runWithProgress(const QString &label,
                                     const std::function<void(const std::function<void(int, int)> &)> &work)
{
    m_work.run(m_running, [&] {
        const BusyCursor busy;
        DelayedProgress progress(m_window, QStringLiteral("Report"), label);
        // The work's (painted, total) reports are passed straight on to the progress box.
        runWhileServing([&] { work([&progress](int painted, int total) { progress.setProgress(painted, total); }); });
    });
}

void ReportCommands::saveReport(ReportData data)
{
    if (m_running)
        return;
    dialogs::SaveFileRequest request;
    request.title = QStringLiteral("Save report");
    request.directory = QStringLiteral(".");
    const formats::PictureFormatInfo &pdf = formats::pictureFormatInfo(formats::PictureFormat::Pdf);
    request.filters = {QString::fromStdString(formats::pictureFileFilter(pdf.format))};
    // The proposed name is report followed by the first extension the PDF format lists.
    request.proposedName = QStringLiteral("report") + QString::fromLatin1(pdf.extensions.front());
    request.defaultSuffix = QString::fromLatin1(formats::DefaultSuffix(pdf));
    const std::optional<dialogs::SaveFileChoice> choice = dialogs::saveFile(m_window, request);
    if (!choice)
        return;
    if (QFileInfo::exists(choice->path) && !confirmReplace(m_window, choice->path))
        return;

    const QPageLayout layout = ReportPageLayout(LocalePaperSize());
    // The chart is recorded here, before the work is handed off, because RecordReportChart needs
    // the GUI thread.
    const ChartFigure chart = RecordReportChart(data, layout);
    const QString path = choice->path;
    runWithProgress(QStringLiteral("Writing the report..."),
                    [&](const ReportProgress &progress) { SaveReportPdf(path, data, layout, chart, progress); });
    m_logLine(QStringLiteral("Saved report as ") + QDir::toNativeSeparators(path));
}

void ReportCommands::printReport(ReportData data)
{
    if (m_running)
        return;
    QPrinter printer(QPrinter::HighResolution);
    if (!dialogs::choosePrinter(m_window, printer, QStringLiteral("Print report")))
        return;
    // The printer is set up before the chart is recorded, so the chart is sized for the printer's
    // final page layout.
    SetUpReportPrinter(printer);
    const ChartFigure chart = RecordReportChart(data, printer.pageLayout());
    runWithProgress(QStringLiteral("Printing the report..."),
                    [&](const ReportProgress &progress) { PrintReportPages(printer, data, chart, progress); });
    const QString target =
        printer.outputFileName().isEmpty() ? printer.printerName() : QDir::toNativeSeparators(printer.outputFileName());
    m_logLine(QStringLiteral("Printed report on ") + target);
}

} // namespace talvex::report
