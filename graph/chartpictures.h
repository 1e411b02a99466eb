#pragma once

// Writing the graph window's pictures to files: the chart as a bitmap at its size on
// screen or as a vector metafile drawn by the chart's own code, and the map as a bitmap of
// its full size. Every file is replaced atomically; a failure throws std::runtime_error
// with "Cannot write file <name>: <reason>" and leaves any previous file untouched.

#include "graph/qcustomplotinclude.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace talvex {

// The chart save dialog's filter index decides the format, whatever the file's extension.
enum class ChartPictureFormat {
    Bitmap = 1,
    WindowsMetafile = 2,
    EnhancedMetafile = 3,
};

void SaveChartPicture(QCustomPlot &chart, const QString &path, ChartPictureFormat format);

// The picture saved for a map that was never drawn: white, the designed size of the map's
// picture control (105 x 105), so the file is a valid bitmap any viewer opens.
QImage EmptyMapPicture();

// Saves `map` as a 24-bit Windows bitmap; a null map saves EmptyMapPicture().
void SaveMapPicture(const QImage &map, const QString &path);

} // namespace talvex
