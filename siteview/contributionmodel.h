#pragma once

// What one receptor's value is made of: each source's contribution at the receptor's worst
// wind, largest first, and the background last when the layer has one; as a table model
// whose texts are in the user's locale. The values share the decimals the largest needs
// for four significant digits, so they line up and a source that gives nothing worth
// telling at that precision reads 0 (in the locale's digits) rather than a long tail of
// zeros or an empty cell.

#include "site/siteoutputs.h"

#include <QAbstractTableModel>
#include <QString>

#include <vector>

namespace talvex::siteview {

struct ContributionRow
{
    QString name;
    double value = 0;   // in the layer's unit
    double percent = 0; // of the receptor's value
    bool background = false;
};

// The rows for receptor (column, row) of one layer: the sources' contributions (every
// source of the layer, those that give nothing included) sorted from the largest, ties in
// the sources' order, then the background if it is above 0.
std::vector<ContributionRow> ContributionRows(const site::CalculatedSite &site, std::size_t layer, int column, int row);

// The rows as CSV for a spreadsheet or a script: a header line, then one line a row and
// the total last, each with the layer, the point (x_m, y_m), the source, the value with
// its unit and the share in percent; numbers with '.' and every digit they have, names in
// quotes where they hold a comma or a quote.
QString ContributionsCsv(const std::vector<ContributionRow> &rows, const QString &layer, const QString &unit, double x,
                         double y);

class ContributionModel : public QAbstractTableModel
{
public:
    enum Column { Name, Value, Percent, ColumnCount };
    // The number behind a value's text.
    static constexpr int NumberRole = Qt::UserRole;

    explicit ContributionModel(QObject *parent = nullptr);

    void setRows(std::vector<ContributionRow> rows, const QString &unit);
    const std::vector<ContributionRow> &rows() const { return m_rows; }
    const QString &unit() const { return m_unit; }
    // The sum of the rows, the receptor's value, and a value as the table shows it.
    double total() const;
    QString valueText(double value) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<ContributionRow> m_rows;
    QString m_unit;
    int m_decimals = 0;
};

} // namespace talvex::siteview
