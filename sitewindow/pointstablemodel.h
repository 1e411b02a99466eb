#pragma once

// The control points of the site window's Points page: one row a point, its cells the
// texts as typed (the kind by its name, positions with the user's decimal separator),
// checked when the site is calculated or saved so that every bad cell is named at once.

#include "site/controlpoints.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace talvex::sitewindow {

enum class PointColumn { Name, Kind, X, Y };
inline constexpr int PointColumnCount = 4;

using PointRow = std::array<QString, PointColumnCount>;

class PointsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const std::vector<PointRow> &rows() const { return m_rows; }
    void setPoints(const std::vector<site::ControlPoint> &points, char decimalSeparator);
    // Adds the points after the last row.
    void appendPoints(const std::vector<site::ControlPoint> &points, char decimalSeparator);
    // A new residential point "Point N" at (x, y).
    void appendNewPoint(double x, double y, char decimalSeparator);
    // Removes the rows (any order, repeats allowed).
    void removePointRows(std::vector<int> rows);

    // The points of the table (either decimal separator); every bad cell is added to `problems` as
    // "Points, row 3, x: is not a number (\"abc\")", and the points are then incomplete.
    std::vector<site::ControlPoint> points(QStringList &problems) const;

private:
    std::vector<PointRow> m_rows;
};

} // namespace talvex::sitewindow
