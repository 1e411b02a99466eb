#include "graph/chartprinting.h"

#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>

#include <stdexcept>

namespace talvex {
namespace {

constexpr double kMargin = 0.15; // of the page's width or height, on each side

[[noreturn]] void fail(const QString &printer, const QString &reason)
{
    throw std::runtime_error(QStringLiteral("Cannot print on %1: %2").arg(printer, reason).toStdString());
}

} // namespace

void NameJobOrientation(QPrinter &printer)
{
    if (printer.outputFormat() != QPrinter::NativeFormat)
        return;
    const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    const auto cupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);
    QStringList options = printer.printEngine()->property(cupsOptions).toStringList();
    options << QStringLiteral("orientation-requested") << (landscape ? QStringLiteral("4") : QStringLiteral("3"));
    printer.printEngine()->setProperty(cupsOptions, options);
}

bool DrawChartPage(QPrinter &printer, QCustomPlot &chart)
{
    // The chart lays itself out in screen pixels with fonts in points; a device of 96 dots
    // per inch keeps both at their usual physical size (the page stays vector graphics).
    printer.setResolution(96);
    QCPPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error(QStringLiteral("Cannot print on %1: the print job could not be started")
                                     .arg(printer.printerName())
                                     .toStdString());
    try {
        const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
        const QRectF target = paper.adjusted(paper.width() * kMargin, paper.height() * kMargin,
                                             -paper.width() * kMargin, -paper.height() * kMargin);
        // The chart lays itself out anew to fill the page area.
        painter.setMode(QCPPainter::pmVectorized);
        painter.translate(target.topLeft());
        chart.toPainter(&painter, qRound(target.width()), qRound(target.height()));
    } catch (...) {
        printer.abort();
        painter.end();
        chart.replot();
        throw;
    }
    const bool finished = painter.end();
    // Drawing for the page laid the chart out for the page's size; lay it out for the
    // screen again.
    chart.replot();
    return finished && printer.printerState() != QPrinter::Error;
}

void PrintChart(QCustomPlot &chart, const QString &printerName, bool landscape)
{
    const QPrinterInfo info =
        printerName.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(printerName);
    const QString name = printerName.isEmpty() ? QStringLiteral("the default printer") : printerName;
    if (info.isNull())
        fail(name, QStringLiteral("no such printer"));
    if (info.state() == QPrinter::Error || info.state() == QPrinter::Aborted)
        fail(info.printerName(), QStringLiteral("the printer is stopped"));

    QPrinter printer(info);
    printer.setDocName(QStringLiteral("Chart1"));
    // A setting of this job; the queue's own default orientation is not touched.
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setFullPage(true);
    NameJobOrientation(printer);

    if (!DrawChartPage(printer, chart))
        fail(info.printerName(), QStringLiteral("the print job failed"));
}

} // namespace talvex
