#include "report/reportcommands.h"

#include "platform/dialogs/dialogs.h"
#include "platform/longwork/longwork.h"
#include "report/reportdocument.h"
#include "report/reportpages.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>

namespace talvex::report {
namespace {

// The progress box appears only for work that takes longer than this.
constexpr int ProgressDelayMs = 300;
constexpr int ProgressSteps = 1000;

class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace

ReportCommands::ReportCommands(QWidget *window, std::function<void(const QString &)> logLine)
    : m_window(window)
    , m_logLine(std::move(logLine))
{
}

void ReportCommands::runWithProgress(const QString &label,
                                     const std::function<void(const std::function<void(int, int)> &)> &work)
{
    m_running = true;
    const BusyCursor busy;
    std::atomic<int> done{0};
    QProgressDialog box(label, QString(), 0, ProgressSteps, m_window);
    box.setWindowModality(Qt::WindowModal);
    box.setMinimumDuration(0);
    box.setAutoClose(false);
    box.setAutoReset(false);
    box.setCancelButton(nullptr);
    box.hide();
    QTimer show;
    show.setSingleShot(true);
    QObject::connect(&show, &QTimer::timeout, &box, [&box] { box.show(); });
    show.start(ProgressDelayMs);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &box, [&box, &done] { box.setValue(done.load()); });
    tick.start(50);
    try {
        runWhileServing([&] {
            work([&done](int painted, int total) {
                if (total > 0)
                    done.store(static_cast<int>(qint64(painted) * ProgressSteps / total));
            });
        });
    } catch (...) {
        m_running = false;
        throw;
    }
    m_running = false;
}

void ReportCommands::saveReport(ReportData data)
{
    if (m_running)
        return;
    dialogs::SaveFileRequest request;
    request.title = QStringLiteral("Save report");
    request.directory = QStringLiteral(".");
    request.filters = {QStringLiteral("PDF documents (*.pdf)")};
    request.proposedName = QStringLiteral("report.pdf");
    request.defaultSuffix = QStringLiteral("pdf");
    const std::optional<dialogs::SaveFileChoice> choice = dialogs::saveFile(m_window, request);
    if (!choice)
        return;
    if (QFileInfo::exists(choice->path)
        && dialogs::confirm(m_window, QStringLiteral("File exists. Overwrite?")) != dialogs::Answer::Yes)
        return;

    const QPageLayout layout = ReportPageLayout(LocalePaperSize());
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
    SetUpReportPrinter(printer);
    const ChartFigure chart = RecordReportChart(data, printer.pageLayout());
    runWithProgress(QStringLiteral("Printing the report..."),
                    [&](const ReportProgress &progress) { PrintReportPages(printer, data, chart, progress); });
    const QString target =
        printer.outputFileName().isEmpty() ? printer.printerName() : QDir::toNativeSeparators(printer.outputFileName());
    m_logLine(QStringLiteral("Printed report on ") + target);
}

} // namespace talvex::report
