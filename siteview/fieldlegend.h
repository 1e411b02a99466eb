#pragma once

// The legend that stays in the corner of the site's field whatever the zoom: the layer,
// the classes' greys, the isolines' levels, the marks and a scale bar for the scale shown.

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

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int paint(QPainter &painter) const; // returns the height used

    QString m_title;
    std::vector<double> m_levels;
    QString m_instead;
    double m_metresPerPixel = 0;
};

} // namespace talvex::siteview
