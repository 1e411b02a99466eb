#pragma once

// The field of a calculated site as the site window shows it: a selector of the substance
// or group shown, the zoomable field (SiteFieldCanvas), a readout of the receptor under the
// pointer and, after a click, that receptor's contributions in a table whose cells can be
// selected and copied. Laid out by its Designer form.

#include "site/siteoutputs.h"

#include <QPointF>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>

namespace Ui {
class SiteFieldView;
}

namespace talvex::siteview {

class ContributionModel;
class SiteFieldCanvas;

// The nearest receptor's numbers at a point of the field.
struct PointValues
{
    int column = 0;
    int row = 0;
    double x = 0; // the receptor's position, m
    double y = 0;
    double value = 0; // the layer's unit: mg/m^3, or the share of MAC for a group
    double share = 0; // share of MAC
    double windFrom = 0;
    float windSpeed = 0;
};

class SiteFieldView : public QWidget
{
    Q_OBJECT

public:
    explicit SiteFieldView(QWidget *parent = nullptr);
    ~SiteFieldView() override;

    // Shows a calculated site (nullptr: empty view saying "Calculate the site to see its field.").
    void setSite(std::shared_ptr<const site::CalculatedSite> site);
    // The substance or group shown (index into the site's layers); the view has its own selector too.
    void setLayer(std::size_t layer);
    std::size_t layer() const;

    // The receptor nearest to a point of the field (x east, y north, m) in the layer shown;
    // nothing outside the grid (more than half a step beyond its edge) or without a site.
    std::optional<PointValues> valuesAt(double x, double y) const;
    // The readout's text for a point of the field, as the pointer there shows it.
    QString readoutAt(double x, double y) const;
    // Shows the contributions at the receptor nearest to a point, as a click there does.
    void showContributionsAt(double x, double y);
    // The contributions shown as ContributionsCsv gives them; empty when none are shown.
    QString contributionsCsv() const;
    // Shows a control point's contributions, as a click on its mark does.
    void showPointContributions(std::size_t point);

    SiteFieldCanvas *field() const;

Q_SIGNALS:
    void layerChanged(std::size_t layer);

private:
    void selectorChanged(int index);
    void refreshContributions();
    // Where a click in the viewport hits a control point's mark, that point's rows.
    void fieldClicked(QPointF field);
    bool showClickedPoint();
    void copyContributions();

    std::unique_ptr<Ui::SiteFieldView> m_ui;
    std::shared_ptr<const site::CalculatedSite> m_site;
    std::size_t m_layer = 0;
    ContributionModel *m_contributions = nullptr;
    std::optional<QPointF> m_clicked;
    std::optional<std::size_t> m_clickedPoint; // a control point clicked, in place of m_clicked
};

} // namespace talvex::siteview
