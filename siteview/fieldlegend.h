#pragma once

// The legend that stays in the corner of the site's field whatever the zoom: the layer,
// the classes' greys, the isolines' levels, the marks and a scale bar for the scale shown.
// In a view too small for it, it is drawn smaller as a whole rather than cut off.

#include "site/sitefield.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace talvex::siteview {

class FieldLegend : public QWidget
{
public:
    explicit FieldLegend(QWidget *parent = nullptr);

    void setLayer(const site::Layer &layer);
    // The isoline levels drawn (shares of MAC), or what is said instead of them while
    // they are traced or when they could not be.
    void setLevels(const std::vector<double> &levels, const QString &instead = {});
    void setMetresPerPixel(double metresPerPixel);
    // Whether the field is shaded below MAC (site::FieldColour), which the legend then shows.
    void setShades(bool shades);

    // The legend's natural size: what it takes drawn at full size.
    QSize sizeHint() const override;
    // The size it takes in `room`: its natural size, or that size scaled down evenly where
    // the room is smaller, so the legend is always drawn whole.
    QSize sizeIn(QSize room) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Paints at `width`, `scale` screen pixels to one of the painter's; returns the height used.
    int paint(QPainter &painter, int width, double scale = 1) const;

    QString m_title;
    std::vector<double> m_levels;
    QString m_instead;
    double m_metresPerPixel = 0;
    bool m_shades = false;
};

} // namespace talvex::siteview
