#include "graph/chartpictures.h"

#include "platform/atomicfile/qtatomicfile.h"
#include "platform/metafile/metafiledevice.h"

#include <QIODevice>

#include <algorithm>

namespace talvex {
namespace {

void saveBitmap(const QImage &image, const QString &path)
{
    // RGB32 makes Qt's encoder write a plain 24-bit BMP that every program reads.
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    writeFileAtomically(path, [&opaque](QIODevice &device) { return opaque.save(&device, "BMP"); });
}

void saveMetafile(QCustomPlot &chart, const QString &path, metafile::Format format)
{
    const QSize size = chart.size().expandedTo(QSize(1, 1));
    // Four metafile units per screen pixel keep the curve smooth when the picture is
    // enlarged in a document; WMF coordinates are 16-bit, which bounds the factor.
    const int unitsPerPixel = std::clamp(32767 / std::max(size.width(), size.height()), 1, 4);
    metafile::MetafileDevice device(format, size, unitsPerPixel);
    QCPPainter painter(&device);
    painter.setMode(QCPPainter::pmVectorized);
    chart.toPainter(&painter, size.width(), size.height());
    painter.end();
    device.save(path);
}

} // namespace

void SaveChartPicture(QCustomPlot &chart, const QString &path, ChartPictureFormat format)
{
    switch (format) {
    case ChartPictureFormat::WindowsMetafile:
        saveMetafile(chart, path, metafile::Format::Wmf);
        return;
    case ChartPictureFormat::EnhancedMetafile:
        saveMetafile(chart, path, metafile::Format::Emf);
        return;
    case ChartPictureFormat::Bitmap:
        break;
    }
    // The chart as shown, at its current size on screen.
    saveBitmap(chart.toPixmap(chart.width(), chart.height(), 1.0).toImage(), path);
}

QImage EmptyMapPicture()
{
    QImage picture(105, 105, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

void SaveMapPicture(const QImage &map, const QString &path)
{
    saveBitmap(map.isNull() ? EmptyMapPicture() : map, path);
}

} // namespace talvex
