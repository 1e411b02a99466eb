/*
 * Turns report data into pages on a PDF writer or a printer. Both paths take a chart recorded
 * earlier, draw the map sized to the page's content area, and hand chart and map to PaintReport.
 * The PDF path goes through an atomic file write. The printer path turns a painting failure or a
 * failed job into an error naming the printer.
 */
#include "report/reportdocument.h"

#include "graph/chartprinting.h"
#include "platform/atomicfile/qtatomicfile.h"
#include "report/reportpages.h"

#include <QIODevice>
#include <QPdfWriter>
#include <QPrinter>

#include <stdexcept>

namespace talvex::report {
namespace {

QSizeF contentOf(const QPageLayout &layout)
{
    // The printable area inside the margins, in device pixels at ReportDpi, which is the size the
    // chart and map are fitted to.
    return QSizeF(layout.paintRectPixels(ReportDpi).size());
}

ReportFigures figuresFor(const ReportData &data, const QPageLayout &layout, const ChartFigure &chart)
{
    return {chart, DrawMap(data.data, MapRoomFor(contentOf(layout)))};
}

QString documentTitle(const ReportData &data)
{
    QString title = QStringLiteral("Calculation report");
    if (data.projectName)
        title += QStringLiteral(" - ") + ProjectNameOf(data);
    return title;
}

} // namespace

ChartFigure RecordReportChart(const ReportData &data, const QPageLayout &layout)
{
    return RecordChart(data.data, data.decimalSeparator, ChartSizeFor(contentOf(layout)));
}

void WriteReportPdf(QIODevice &device, const ReportData &data, const QPageLayout &layout, const ChartFigure &chart,
                    const ReportProgress &progress)
{
    const ReportFigures figures = figuresFor(data, layout, chart);
    QPdfWriter writer(&device);
    setUpReportPdf(writer, layout, documentTitle(data));
    PaintReport(writer, data, figures, progress);
}

void SaveReportPdf(const QString &path, const ReportData &data, const QPageLayout &layout, const ChartFigure &chart,
                   const ReportProgress &progress)
{
    // Returning true tells writeFileAtomically the content is complete; an exception from
    // WriteReportPdf passes through it.
    writeFileAtomically(path, [&](QIODevice &device) {
        WriteReportPdf(device, data, layout, chart, progress);
        return true;
    });
}

void SetUpReportPrinter(QPrinter &printer, const QString &jobName)
{
    printer.setDocName(jobName);
    // With full page off, the painter's origin is at the printable area, not at the paper's edge.
    printer.setFullPage(false);
    printer.setResolution(ReportDpi);
    printer.setPageOrientation(QPageLayout::Portrait);
    NameJobOrientation(printer);
    // A printer that needs wider margins keeps them.
    printer.setPageMargins(ReportMargins(), QPageLayout::Millimeter);
}

void PrintReportPages(QPrinter &printer, const ReportData &data, const ChartFigure &chart,
                      const ReportProgress &progress)
{
    // The name is taken before painting so that both error messages can use it.
    const QString name = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    const ReportFigures figures = figuresFor(data, printer.pageLayout(), chart);
    try {
        PaintReport(printer, data, figures, progress);
    } catch (const std::exception &error) {
        // The job is aborted before the error is passed on, with the printer's name put in front
        // of the reason.
        printer.abort();
        throw std::runtime_error(
            QStringLiteral("Cannot print on %1: %2").arg(name, QString::fromLocal8Bit(error.what())).toStdString());
    }
    // Painting can end without an exception while the print system reports an error; that case is
    // turned into the same kind of error.
    if (printer.printerState() == QPrinter::Error)
        throw std::runtime_error(QStringLiteral("Cannot print on %1: the print job failed").arg(name).toStdString());
}

void SaveReport(const QString &path, const ReportData &data)
{
    const QPageLayout layout = ReportPageLayout(LocalePaperSize());
    SaveReportPdf(path, data, layout, RecordReportChart(data, layout));
}

} // namespace talvex::report
