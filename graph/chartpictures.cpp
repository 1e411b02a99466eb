#include "graph/chartpictures.h"

#include "graph/vectorpicturemodule.h"
#include "platform/atomicfile/qtatomicfile.h"
#include "platform/longwork/windowwork.h"

#include <QGuiApplication>
#include <QIODevice>
#include <QPageLayout>
#include <QPdfWriter>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace talvex {
namespace {

void saveBitmap(const QImage &image, const QString &path)
{
    // RGB32 makes Qt's encoder write a plain 24-bit BMP that every program reads.
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    writeFileAtomically(path, [&opaque](QIODevice &device) { return opaque.save(&device, "BMP"); });
}

QSize pictureSize(const QCustomPlot &chart)
{
    return chart.size().expandedTo(QSize(1, 1));
}

// The module that writes metafiles and SVG; loading it the first time shows the busy
// pointer.
const VectorPictureModule &loadVectorPictureModule()
{
    std::optional<BusyCursor> busy;
    if (!modules::IsLoaded(VectorPictureModuleName))
        busy.emplace();
    return modules::ModuleTable<VectorPictureModule>(VectorPictureModuleName, VectorPictureModuleEntry);
}

// Metafiles and SVG are written by the module talvex-vectorpictures, loaded on first use;
// the chart draws itself on the device it gives.
void saveVectorPicture(QCustomPlot &chart, const QString &path, VectorPictureFormat format)
{
    const QSize size = pictureSize(chart);
    // Four metafile units per screen pixel keep the curve smooth when the picture is
    // enlarged in a document; WMF coordinates are 16-bit, which bounds the factor.
    const int unitsPerPixel = std::clamp(32767 / std::max(size.width(), size.height()), 1, 4);
    const VectorPictureTexts texts{QStringLiteral("Concentration chart"),
                                   QStringLiteral("Ground-level concentration along the plume axis, drawn by Talvex")};
    QString error;
    try {
        const VectorPictureModule &module = loadVectorPictureModule();
        error = module.write(format, size, unitsPerPixel, texts, path, [&](QPaintDevice &device) {
            QCPPainter painter;
            if (!painter.begin(&device))
                return false;
            DrawChart(chart, painter, size);
            return painter.end();
        });
    } catch (const modules::ModuleError &failure) {
        error = QStringLiteral("Cannot write file %1: %2").arg(path, QString::fromStdString(failure.what()));
    }
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

void savePdf(QCustomPlot &chart, const QString &path)
{
    const QSize size = pictureSize(chart);
    writeFileAtomically(path, [&](QIODevice &device) {
        QPdfWriter pdf(&device);
        pdf.setCreator(QStringLiteral("Talvex"));
        pdf.setTitle(QStringLiteral("Concentration chart"));
        // One page the chart's size: a pixel of the screen is 1/96 inch, 0.75 point.
        pdf.setResolution(96);
        pdf.setPageLayout(
            QPageLayout(QPageSize(QSizeF(size) * 0.75, QPageSize::Point, QString(), QPageSize::ExactMatch),
                        QPageLayout::Portrait, QMarginsF()));
        QCPPainter painter;
        if (!painter.begin(&pdf))
            return false;
        DrawChart(chart, painter, size);
        return painter.end();
    });
}

} // namespace

void DrawChart(QCustomPlot &chart, QCPPainter &painter, QSize size)
{
    painter.save();
    painter.setMode(QCPPainter::pmVectorized);
    chart.toPainter(&painter, size.width(), size.height());
    painter.restore();
    // Drawing laid the chart out for `size`; lay it out for its own size again.
    if (size != chart.size())
        chart.replot();
}

void SaveChartPicture(QCustomPlot &chart, const QString &path, formats::PictureFormat format)
{
    switch (format) {
    case formats::PictureFormat::WindowsMetafile:
        saveVectorPicture(chart, path, VectorPictureFormat::Wmf);
        return;
    case formats::PictureFormat::EnhancedMetafile:
        saveVectorPicture(chart, path, VectorPictureFormat::Emf);
        return;
    case formats::PictureFormat::Svg:
        saveVectorPicture(chart, path, VectorPictureFormat::Svg);
        return;
    case formats::PictureFormat::Pdf:
        savePdf(chart, path);
        return;
    case formats::PictureFormat::Bitmap:
    case formats::PictureFormat::Png:
        break;
    }
    const QImage image = ChartImageAsShown(chart);
    if (format == formats::PictureFormat::Png)
        writeFileAtomically(path, [&image](QIODevice &device) { return image.save(&device, "PNG"); });
    else
        saveBitmap(image, path);
}

QImage ChartImageAsShown(QCustomPlot &chart)
{
    // The layers are drawn into the chart's buffers and put together by its own paint, as on
    // screen: the same smoothing, the same cached labels, pixel for pixel. A chart that is
    // not shown (never laid out) gets its area from its size first.
    if (chart.viewport() != chart.rect())
        chart.setViewport(chart.rect());
    chart.replot(QCustomPlot::rpImmediateRefresh);
    return chart.grab().toImage();
}

} // namespace talvex
