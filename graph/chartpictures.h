#pragma once

// Writing the graph window's chart to files: as a bitmap or PNG at its size on screen, or as
// vector graphics (metafile, SVG, PDF) drawn by the chart's own code. Every file is replaced
// atomically; a failure throws std::runtime_error with "Cannot write file <name>: <reason>"
// and leaves any previous file untouched.

#include "graph/qcustomplotinclude.h"
#include "platform/formats/pictureformats.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace talvex {

// The chart is written in every format of the picture table; its file name's extension
// is the format's, or not, as the caller chose.
void SaveChartPicture(QCustomPlot &chart, const QString &path, formats::PictureFormat format);

// Draws the chart as vector graphics, laid out afresh at `size` (pixels of a 96-dpi device:
// give the painter's device that resolution, as QPdfWriter::setResolution(96) does, and the
// fonts keep their size), with its top-left corner at the painter's origin. The chart is
// laid out for its own size again afterwards.
void DrawChart(QCustomPlot &chart, QCPPainter &painter, QSize size);

// The chart as the screen shows it, at its current size: what every raster picture of the
// chart holds.
QImage ChartImageAsShown(QCustomPlot &chart);

} // namespace talvex
