#pragma once

// The sources of the site window's table: one row a source, its cells the texts as typed
// (numbers with the user's decimal separator), checked when the site is calculated or
// saved so that every bad cell is named at once.

#include "site/sitefield.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace talvex::sitewindow {

enum class SourceColumn { Name, Substance, MAC, X, Y, H, D, dT, M, W0, A, F };
inline constexpr int SourceColumnCount = 12;

struct SourceRow
{
    std::array<QString, SourceColumnCount> cells;
    float xf = 1; // carried with the source (it enters no formula), not shown

    QString &operator[](SourceColumn column) { return cells[static_cast<std::size_t>(column)]; }
    const QString &operator[](SourceColumn column) const { return cells[static_cast<std::size_t>(column)]; }
};

// A source's position in the table's texts, to the last digit it holds.
QString PositionText(double value, char decimalSeparator);
// A position typed into a table: any finite number; nullopt for other texts.
std::optional<double> PositionIn(const std::string &text, char decimalSeparator);

class SourcesTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    // The column's name as headers and messages show it ("H").
    static QString columnName(int column);
    // x and y: any number, 0 and below too.
    static bool isPositionColumn(int column);
    // MAC and the stack values: a number other than 0, as in the main window.
    static bool isStackColumn(int column);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const std::vector<SourceRow> &rows() const { return m_rows; }
    void setRows(std::vector<SourceRow> rows);
    void insertSourceRow(int at, SourceRow row);
    // Removes the rows (any order, repeats allowed).
    void removeSourceRows(std::vector<int> rows);
    // Copies the rows (any order, repeats allowed), each named "... (copy)", after the last
    // of them.
    void duplicateSourceRows(std::vector<int> rows);

    static SourceRow rowOf(const site::Source &source, char decimalSeparator);
    // The sources of the table; every bad cell is added to `problems` as
    // "row 3, H: is not a number (\"abc\")", and the sources are then incomplete.
    std::vector<site::Source> sources(char decimalSeparator, QStringList &problems) const;

private:
    std::vector<SourceRow> m_rows;
};

} // namespace talvex::sitewindow
