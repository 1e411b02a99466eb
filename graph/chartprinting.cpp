#include "chartprinting.h"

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

void PrintChart(QCustomPlot &chart, const QString &printerName, bool landscape)
{
    const QPrinterInfo info =
        printerName.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(printerName);
    const QString name = printerName.isEmpty() ? QStringLiteral("the default printer") : printerName;
    if (info.isNull())
        fail(name, QStringLiteral("no such printer"));
    if (info.state() == QPrinter::Error || info.state() == QPrinter::Aborted)
        fail(info.printerName(), QStringLiteral("the printer is stopped"));

    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Chart1"));
    // A setting of this job; the queue's own default orientation is not touched.
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setFullPage(true);

    QCPPainter painter;
    if (!painter.begin(&printer))
        fail(info.printerName(), QStringLiteral("the print job could not be started"));
    try {
        const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
        const QRectF target = paper.adjusted(paper.width() * kMargin, paper.height() * kMargin,
                                             -paper.width() * kMargin, -paper.height() * kMargin);
        // Lay the chart out anew for the target at screen scale, so lines and labels keep
        // their usual physical size and the chart fills the page area.
        const double dotsPerPixel = printer.resolution() / 96.0;
        painter.setMode(QCPPainter::pmVectorized);
        painter.translate(target.topLeft());
        painter.scale(dotsPerPixel, dotsPerPixel);
        chart.toPainter(&painter, qRound(target.width() / dotsPerPixel), qRound(target.height() / dotsPerPixel));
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
    if (!finished || printer.printerState() == QPrinter::Error)
        fail(info.printerName(), QStringLiteral("the print job failed"));
}

} // namespace talvex
