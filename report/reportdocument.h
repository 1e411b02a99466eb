#pragma once

// Writing the report to a PDF file and printing it. Each takes the chart recorded before
// (on the GUI thread, RecordReportChart) and does the rest without touching a widget, so
// the window runs it on a worker thread while it serves its events.

#include "report/pagesetup.h"
#include "report/reportdata.h"
#include "report/reportfigures.h"

#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include <functional>

class QIODevice;
class QPrinter;

namespace talvex::report {

// (blocks painted, blocks in all)
using ReportProgress = std::function<void(int, int)>;

// The chart for a report laid out on `layout`. GUI thread only.
ChartFigure RecordReportChart(const ReportData &data, const QPageLayout &layout);

// Draws the map and writes the report as PDF to `device`.
void WriteReportPdf(QIODevice &device, const ReportData &data, const QPageLayout &layout, const ChartFigure &chart,
                    const ReportProgress &progress = {});

// Writes the report to `path`, replacing any file there in one step. Throws
// std::runtime_error "Cannot write file <path>: <reason>"; a previous file then stays.
void SaveReportPdf(const QString &path, const ReportData &data, const QPageLayout &layout, const ChartFigure &chart,
                   const ReportProgress &progress = {});

// Prepares a printer the print dialog has chosen: the job's name, portrait pages with the
// report's margins on the chosen paper, the report's resolution. GUI thread.
void SetUpReportPrinter(QPrinter &printer, const QString &jobName = QStringLiteral("Calculation report"));

// Draws the map and prints the report as one job. Throws std::runtime_error
// "Cannot print on <printer>: <reason>"; a job that fails while printing is aborted.
void PrintReportPages(QPrinter &printer, const ReportData &data, const ChartFigure &chart,
                      const ReportProgress &progress = {});

// The whole report in one call, for the batch tool: chart, map and file, on paper of the
// user's locale. GUI thread (the chart is drawn by a widget).
void SaveReport(const QString &path, const ReportData &data);

} // namespace talvex::report
