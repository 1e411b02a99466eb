#pragma once

// The concentration map: a top view of the plume at ground level, one pixel per metre,
// distance to the right and the lateral offset up and down from the axis. Points at or
// above MAC are grey, darker the higher the concentration in per cent of MAC; the rest
// stays white. Crosses mark the source, Xm and Xmn; scales and a legend explain it.
//
// This unit knows nothing of windows: it measures, checks and paints into a QImage, so
// the graph window can interleave the painting with serving its events and the tests
// and benchmarks can paint without a window.

#include "calc/mathunit.h"
#include "graph/mapclasses.h"

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace talvex::map {

// Colour of a class 99 .. 300: white for 99, then the grey 310 - class.
QRgb ClassColour(int colourClass);

// Picture size of a profile of n entries with lateral half-width ymax.
struct MapGeometry
{
    int profileLength = 0; // N
    int halfWidth = 0;     // Ymax
    int width() const { return profileLength + Margin; }
    int height() const { return 2 * halfWidth + Margin; }
    int centre() const { return halfWidth + Margin; }
    QSize size() const { return {width(), height()}; }
};

// Size of the preview for a picture of the given size in a scroll box scrollWidth wide:
// q = W div S, w2 = W div q, h2 = w2 / (W / H) truncated, then doubled. A picture
// narrower than the scroll box (q = 0) is shown at twice its size, as one wider than
// the box but narrower than twice it is (q = 1): every preview is at least the
// picture's own size scaled by an integer of two or, for wider pictures, shrunk so that
// it spans two to four widths of the box.
QSize PreviewSize(QSize picture, int scrollWidth);

// Why a map of this size is not drawn, with what would make it fit; nullopt when it
// fits.
std::optional<QString> SizeRefusal(QSize picture, QSize preview);
// The same before the half-width is known: the search already ran past the largest
// half-width the budget allows at this length.
QString HalfWidthRefusal(int profileLength, int largestHalfWidth);

// Paints offset y (1 .. Ymax) of the map, both its rows, for the distances firstColumn
// .. endColumn - 1 (each 1 .. N - 1). The picture must have the geometry's size.
void PaintOffset(QImage &picture, const MapGeometry &geometry, const ConcentrationProfile &profile, float windVelocity,
                 double macPer100, int y, int firstDistance, int endDistance, WorkingValues &working);

// The three crosses (Xmn lime, Xm red, source blue) on the centre row.
void PaintMarks(QImage &picture, const MapGeometry &geometry, float xm, float xmn);

// The distance scale along the top edge and the lateral scale along the left edge.
void PaintScales(QImage &picture, const MapGeometry &geometry, const QFont &font);

// The five legend boxes.
void PaintLegend(QImage &picture, const QFont &font);

// The fonts: the scale texts in the interface font, the legend in "Courier", both at
// 11 pixels (8 points at 96 dpi), without antialiasing so the picture holds only the
// map's own colours.
QFont ScaleFont();
QFont LegendFont();

// A whole drawing without serving events, in the window's order: map, marks, scales,
// legend. picture is created white at the geometry's size when it is null. For tests,
// the benchmark and the batch-like uses; the window runs the same steps in slices.
void PaintWholeMap(QImage &picture, const MapGeometry &geometry, const CalculationData &data);

} // namespace talvex::map
