#pragma once

// The site window's Points page: the control points in a table whose kind is chosen from
// a list, with Import, Add and Delete. The window reads the files (it knows the site's
// system); the page edits the rows and says when they change.

#include "site/controlpoints.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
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
};

} // namespace talvex::sitewindow
