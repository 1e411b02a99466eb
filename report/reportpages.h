#pragma once

// The pages of the calculation report: a title block (what the calculation is about, the
// project, the time of the calculation); the inputs and the fifteen quantities with their
// units; the plausibility checks; the profile summary and the calculation's log; the chart
// and the map with their legend and scale; the values at full precision in an appendix;
// page numbers and the program's name and version in every footer. Text and chart stay vector drawing; the
// map is embedded losslessly with its own pixels.
//
// The pages are laid out by the reports' page flow (report/pageflow.h), on the paper and
// at the resolution of report/pagesetup.h.

#include "report/pagesetup.h"
#include "report/reportdata.h"
#include "report/reportfigures.h"

#include <QSize>
#include <QSizeF>

#include <functional>

class QPagedPaintDevice;

namespace talvex::report {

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
