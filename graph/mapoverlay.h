#pragma once

// What stays in place over the map while it scrolls and zooms: a legend whose grey bar runs
// from 100 % to 300 % of MAC, a scale bar for the scale shown, and a readout of the point
// under the pointer (distance, lateral offset, concentration and its share of MAC). It is
// drawn at the window's own size, so it stays readable however small the map is shown;
// the pictures saved from the map are not touched by it.

#include <QPoint>
#include <QString>
#include <QWidget>

class QFontMetrics;
class QPainter;

namespace talvex {

// A scale bar's length in metres: the longest of 1, 2 or 5 times a power of ten that
// spans at most `maxPixels` screen pixels at `metresPerPixel`.
double ScaleBarMetres(double metresPerPixel, int maxPixels);

// The pieces the overlay is made of, for every view that shows the map's classes. Each
// paints at `topLeft` within `width` pixels in the painter's font (`metrics`) and returns
// the height it took.
// - The legend: its caption and the grey bar from 100 % to 300 % of MAC with its ticks.
int PaintClassLegend(QPainter &painter, QPoint topLeft, int width, const QFontMetrics &metrics);
// The width the legend needs, with the padding the overlay keeps around it.
int ClassLegendWidth(const QFontMetrics &metrics);
// - A scale bar for `metresPerPixel`, labelled with its length (nothing when the scale
//   is unknown).
int PaintScaleBar(QPainter &painter, QPoint topLeft, int width, double metresPerPixel, const QFontMetrics &metrics);

class MapOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit MapOverlay(QWidget *parent = nullptr);

    // Metres of the ground per pixel of the screen, as the map is shown now.
    void setScale(double metresPerScreenPixel);
    // The readout's text; empty when the pointer is not over the map.
    void setReadout(const QString &text);
    const QString &readout() const { return m_readout; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_metresPerPixel = 0;
    QString m_readout;
};

} // namespace talvex
