#pragma once

// The pages of the calculation report: a title block (what the calculation is about, the
// project, the time of the calculation); the inputs and the fifteen quantities with their
// units; the plausibility checks; the profile summary and the calculation's log; the chart
// and the map with their legend and scale; the values at full precision in an appendix;
// page numbers and the program's name and version in every footer. Text and chart stay vector drawing; the
// map is embedded losslessly with its own pixels.
//
// Everything is laid out on a device of 96 dots per inch (the chart lays itself out in
// screen pixels, with fonts in points), so the same painting serves a PDF file and a
// printer.

#include "report/reportdata.h"
#include "report/reportfigures.h"

#include <QPageLayout>
#include <QPageSize>
#include <QSize>
#include <QSizeF>

#include <functional>

class QPagedPaintDevice;

namespace talvex::report {

// The device resolution the report is laid out at.
inline constexpr int ReportDpi = 96;

// The page layout of the report on paper of this size: portrait, with its margins.
QPageLayout ReportPageLayout(const QPageSize &paper);

// The margins (mm) the report asks for; a printer may need wider ones.
QMarginsF ReportMargins();

// Where the figures go on a page whose printable area (inside the margins) is `content`
// 96-dpi pixels: the size the chart is recorded at, and the room for the map in pixels
// of a 600-dpi printer (more would be lost on paper).
QSizeF ChartSizeFor(QSizeF content);
QSize MapRoomFor(QSizeF content);

struct ReportFigures
{
    ChartFigure chart;
    MapFigure map;
};

// Paints the report onto a device set to ReportDpi, starting on its current page; returns
// the number of pages. `progress` is told (blocks painted, blocks in all) as it goes.
int PaintReport(QPagedPaintDevice &device, const ReportData &data, const ReportFigures &figures,
                const std::function<void(int, int)> &progress = {});

} // namespace talvex::report
