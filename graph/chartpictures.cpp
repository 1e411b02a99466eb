#include "graph/chartpictures.h"

#include "platform/atomicfile/qtatomicfile.h"
#include "platform/metafile/metafiledevice.h"

#include <QFileInfo>
#include <QIODevice>
#include <QPageLayout>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <algorithm>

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

void saveMetafile(QCustomPlot &chart, const QString &path, metafile::Format format)
{
    const QSize size = pictureSize(chart);
    // Four metafile units per screen pixel keep the curve smooth when the picture is
    // enlarged in a document; WMF coordinates are 16-bit, which bounds the factor.
    const int unitsPerPixel = std::clamp(32767 / std::max(size.width(), size.height()), 1, 4);
    metafile::MetafileDevice device(format, size, unitsPerPixel);
    QCPPainter painter(&device);
    DrawChart(chart, painter, size);
    painter.end();
    device.save(path);
}

void saveSvg(QCustomPlot &chart, const QString &path)
{
    const QSize size = pictureSize(chart);
    writeFileAtomically(path, [&](QIODevice &device) {
        QSvgGenerator svg;
        svg.setOutputDevice(&device);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(96);
        svg.setTitle(QStringLiteral("Concentration chart"));
        svg.setDescription(QStringLiteral("Ground-level concentration along the plume axis, drawn by Talvex"));
        QCPPainter painter;
        if (!painter.begin(&svg))
            return false;
        DrawChart(chart, painter, size);
        return painter.end();
    });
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

std::optional<ChartPictureFormat> ChartFormatOfFileName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    const std::pair<const char *, ChartPictureFormat> formats[] = {
        {"bmp", ChartPictureFormat::Bitmap},
        {"wmf", ChartPictureFormat::WindowsMetafile},
        {"emf", ChartPictureFormat::EnhancedMetafile},
        {"png", ChartPictureFormat::Png},
        {"svg", ChartPictureFormat::Svg},
        {"pdf", ChartPictureFormat::Pdf},
    };
    for (const auto &[extension, format] : formats) {
        if (suffix == QLatin1String(extension))
            return format;
    }
    return std::nullopt;
}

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

void SaveChartPicture(QCustomPlot &chart, const QString &path, ChartPictureFormat format)
{
    switch (format) {
    case ChartPictureFormat::WindowsMetafile:
        saveMetafile(chart, path, metafile::Format::Wmf);
        return;
    case ChartPictureFormat::EnhancedMetafile:
        saveMetafile(chart, path, metafile::Format::Emf);
        return;
    case ChartPictureFormat::Svg:
        saveSvg(chart, path);
        return;
    case ChartPictureFormat::Pdf:
        savePdf(chart, path);
        return;
    case ChartPictureFormat::Bitmap:
    case ChartPictureFormat::Png:
        break;
    }
    const QImage image = ChartImageAsShown(chart);
    if (format == ChartPictureFormat::Png)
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
