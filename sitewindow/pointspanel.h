#pragma once

// The site window's Points page: the control points in a table whose kind is chosen from
// a list, with Import, Add and Delete. The window reads the files (it knows the site's
// system); the page edits the rows and says when they change.

#include "site/controlpoints.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class PointsPanel;
}

namespace talvex::sitewindow {

class PointsTableModel;

class PointsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit PointsPanel(QWidget *parent = nullptr);
    ~PointsPanel() override;

    PointsTableModel &model() { return *m_model; }
    void setPoints(const std::vector<site::ControlPoint> &points);
    void appendPoints(const std::vector<site::ControlPoint> &points);
    // Where a new point starts while the table has none (the sources' middle, say);
    // without it, or when it gives none, at 0, 0.
    void setFirstPointPlace(std::function<std::optional<QPointF>()> place) { m_firstPointPlace = std::move(place); }
    // The points of the table; each bad cell is added to `problems`, and the points are
    // then incomplete.
    std::vector<site::ControlPoint> points(QStringList &problems) const;

Q_SIGNALS:
    void changed();
    void importRequested();

private:
    void addPoint();
    void deletePoints();

    std::unique_ptr<Ui::PointsPanel> m_ui;
    PointsTableModel *m_model = nullptr;
    std::function<std::optional<QPointF>()> m_firstPointPlace;
};

} // namespace talvex::sitewindow
