#pragma once

// The concentration map as a picture: a top view of the plume at ground level, distance to
// the right and the lateral offset up and down from the axis. Points at or above MAC are
// grey, darker the higher the concentration in per cent of MAC; the rest stays white.
// Crosses mark the source, Xm and Xmn; scales and a legend explain it.
//
// The picture is never held whole: any rectangle of it (a band of rows for a file, a tile
// for the zoomed view, the whole of a small map) is painted on request, from the map's
// function, and every pixel comes out the same whatever rectangle it is painted in. Needs
// QtGui only (no widgets), so the window, the batch tool and the report all draw it.

#include "calc/mathunit.h"
#include "map/mapclasses.h"
#include "map/mapgeometry.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>

namespace talvex::map {

// Colour of a class 99 .. 300: its ClassGrey (white for 99).
QRgb ClassColour(int colourClass);

// The fonts: the scale texts in the interface font, the legend in "Courier", both at
// 11 pixels (8 points at 96 dpi), without antialiasing so the picture holds only the
// map's own colours. They need the toolkit's application object.
QFont ScaleFont();
QFont LegendFont();

// The pieces drawn over the map, each into `target`, which holds the part of the picture
// whose top-left corner is `origin` (the whole picture when origin is 0, 0 and the sizes
// agree). Pixels outside the picture are left alone.
// - The three crosses (Xmn lime, Xm red, source blue) on the centre row, at the columns
//   of Xmn and Xm (truncated toward zero) at the geometry's scale.
void PaintMarks(QImage &target, const MapGeometry &geometry, float xm, float xmn, QPoint origin = {});
// - The distance scale along the top edge and the lateral scale along the left edge: a
//   tick every 50 pixels, labelled with its distance in metres.
void PaintScales(QImage &target, const MapGeometry &geometry, const QFont &font, QPoint origin = {});
// - The five legend boxes; at more than one metre per pixel a sixth box gives the scale.
void PaintLegend(QImage &target, const QFont &font, int metresPerPixel = 1, QPoint origin = {});

// The picture saved for a map that was never drawn: white, the designed size of the map's
// picture control (105 x 105), so the file is a valid bitmap any viewer opens.
QImage EmptyMapPicture();

// The text of the legend's scale box at K metres per pixel.
QString ScaleLegendText(int metresPerPixel);

class MapPicture
{
public:
    // The map of one calculation at the geometry's scale. The data must outlive the
    // picture; the geometry's profile length is the profile's. Needs the toolkit's
    // application object (for the fonts).
    MapPicture(const CalculationData &data, const MapGeometry &geometry);
    // The same with the classes referred to `mac` instead of the data's MAC.
    MapPicture(const CalculationData &data, float mac, const MapGeometry &geometry);

    const MapGeometry &geometry() const { return m_geometry; }
    const MapField &field() const { return m_field; }

    // Paints the part of the picture whose top-left corner is `origin` into `target`
    // (Format_RGB32, any size): map, crosses, scales, legend, in that order, and white
    // wherever the picture has nothing or ends. The map's points are evaluated on up to
    // `threads` threads. Safe to call from several threads at once.
    void render(QImage &target, QPoint origin, int threads = 1) const;

    // The whole picture (for small maps and tests).
    QImage renderWhole(int threads = 1) const;

private:
    // Paints the map's classes into the target and returns the rectangle of the target it
    // painted whole (empty when none).
    QRect paintClasses(QImage &target, QPoint origin, int threads) const;

    MapGeometry m_geometry;
    MapField m_field;
    float m_xm;
    float m_xmn;
    QFont m_scaleFont;
    QFont m_legendFont;
};

} // namespace talvex::map
