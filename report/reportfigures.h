#pragma once

// The two pictures of the report, made before the pages are painted: the chart recorded
// as vector drawing at the size it takes on the page, and the map drawn by the map's own
// renderer with the pixels "Save plot" writes, at one metre per pixel or, where that
// picture holds more pixels than a printer can put into the map's place on the page (or
// more than viewers open), at the first coarser whole number of metres per pixel that fits.

#include "calc/mathunit.h"

#include <QImage>
#include <QPicture>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace talvex::report {

struct ChartFigure
{
    QPicture picture; // drawn at `size` in 96-dpi pixels, origin at the top left
    QSizeF size;
};

struct MapFigure
{
    QImage picture;         // the whole map at metresPerPixel
    int metresPerPixel = 1; // in both directions
    int halfWidth = 0;      // the lateral half-width Ymax of the map, m
    bool cut = false;       // the zone still exceeded MAC where the map ends
};

// Records the chart as the graph window draws it, laid out for `size` (96-dpi pixels),
// with the given decimal separator. Builds a chart widget: GUI thread only.
ChartFigure RecordChart(const CalculationData &data, char decimalSeparator, QSizeF size);

// The scale of the report's map for a place on the page of `room` printer pixels.
int ReportMetresPerPixel(int profileLength, int halfWidth, QSize room);

// Draws the map for a place on the page of `room` printer pixels. Touches no widget, so it
// may run on any thread.
MapFigure DrawMap(const CalculationData &data, QSize room);

} // namespace talvex::report
