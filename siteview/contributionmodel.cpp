/*
 * ContributionRows turns one receptor of a calculated layer into table rows. It asks for each
 * source's part at the receptor's worst speed and direction, takes each part as a percent of the
 * receptor's field value, sorts the parts from the largest and then adds the background row.
 * ContributionModel holds such rows and sets one decimal count for all of them from the largest
 * value when they are set. It serves locale text, the raw numbers through NumberRole, alignment,
 * and italics for the background row. ContributionsCsv writes the same rows followed by a total
 * line.
 */
#include "siteview/contributionmodel.h"

#include "siteview/fieldtexts.h"

#include <QFont>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace talvex::siteview {

std::vector<ContributionRow> ContributionRows(const site::CalculatedSite &calculated, std::size_t layerIndex,
                                              int column, int row)
{
    const site::PreparedSite &prepared = calculated.prepared;
    const site::Layer &layer = prepared.layers[layerIndex];
    const site::LayerField &field = calculated.fields[layerIndex];
    // The field is row-major, so with 10 columns, column 3 of row 2 is receptor 2 * 10 + 3 = 23.
    const std::size_t receptor = static_cast<std::size_t>(row) * prepared.grid.columns + column;
    const double value = field.value[receptor];
    // The parts come back in the order of layer.sources, which is why parts[t] is named after
    // sources[layer.sources[t]] below.
    const std::vector<double> parts =
        site::ContributionsAt(prepared.site, layer, prepared.wind, prepared.grid.x(column), prepared.grid.y(row),
                              field.worstSpeed[receptor], field.worstDirection[receptor]);
    // A receptor value of 0 or below gives every share 0 instead of dividing by it; a part of 2 in
    // a value of 8 gives 25.
    const auto percentOf = [value](double part) { return value > 0 ? 100 * part / value : 0.0; };
    std::vector<ContributionRow> rows;
    for (std::size_t t = 0; t < parts.size(); ++t)
        rows.push_back({QString::fromStdString(prepared.site.sources[layer.sources[t]].name), parts[t],
                        percentOf(parts[t]), false});
    // Sorting descending, stable_sort keeps equal parts in the sources' order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ContributionRow &a, const ContributionRow &b) { return a.value > b.value; });
    // The background is appended after the sort, so it stays last whatever its size, and its
    // percent is taken of the same receptor value.
    if (layer.background > 0)
        rows.push_back({QStringLiteral("Background"), layer.background, percentOf(layer.background), true});
    return rows;
}

ContributionModel::ContributionModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void ContributionModel::setRows(std::vector<ContributionRow> rows, const QString &unit)
{
    // The reset brackets the swap so that attached views drop every index into the old rows.
    beginResetModel();
    m_rows = std::move(rows);
    m_unit = unit;
    // With no rows, largest stays 0 and gives 0 decimals. A largest of 0.01234 has magnitude -2
    // and gives 4 - 1 + 2 = 5 decimals.
    double largest = 0;
    for (const ContributionRow &row : m_rows)
        largest = std::max(largest, row.value);
    m_decimals = SignificantDecimals(largest);
    endResetModel();
    // The Value header shows m_unit, so the headers are announced as changed along with the rows.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

namespace {

QString CsvField(const QString &text)
{
    // Text without a comma, quote or newline is written as it is; a"b,c becomes "a""b,c".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The shortest text that reads back as the same double, with '.'.
QString CsvNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString ContributionsCsv(const std::vector<ContributionRow> &rows, const QString &layer, const QString &unit, double x,
                         double y)
{
    QString csv = QStringLiteral("layer,x_m,y_m,source,value,unit,percent\n");
    // The layer and point are the same on every line, so they are built once.
    const QString where = CsvField(layer) + QLatin1Char(',') + CsvNumber(x) + QLatin1Char(',') + CsvNumber(y);
    const auto line = [&](const QString &source, double value, double percent) {
        csv += where + QLatin1Char(',') + CsvField(source) + QLatin1Char(',') + CsvNumber(value) + QLatin1Char(',')
               + CsvField(unit) + QLatin1Char(',') + CsvNumber(percent) + QLatin1Char('\n');
    };
    // The total adds every row, the background included, and is written as 100 percent without
    // summing the rows' percents.
    double total = 0;
    for (const ContributionRow &row : rows) {
        line(row.name, row.value, row.percent);
        total += row.value;
    }
    line(QStringLiteral("total"), total, 100);
    return csv;
}

// The background row, when present, is part of the sum.
double ContributionModel::total() const
{
    double sum = 0;
    for (const ContributionRow &row : m_rows)
        sum += row.value;
    return sum;
}

QString ContributionModel::valueText(double value) const
{
    // Exactly 0, or below what the shared decimals show: the locale's plain 0.
    const QString text = QLocale::system().toString(value, 'f', m_decimals);
    // With 2 decimals, 0.004 gives round(0.4) == 0 and so reads as the locale's 0 rather than
    // 0.00; a tiny negative value also avoids -0.00.
    return std::round(value * std::pow(10.0, m_decimals)) == 0 ? QLocale::system().toString(0) : text;
}

int ContributionModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat, so any valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ContributionModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ContributionModel::data(const QModelIndex &index, int role) const
{
    // A row past the end gets an empty variant instead of reading beyond m_rows.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ContributionRow &row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Name:
            return row.name;
        case Value:
            return valueText(row.value);
        case Percent:
            return QLocale::system().toString(row.percent, 'f', 1);
        default:
            return {};
        }
    // This role gives the double behind the Value or Percent text, and the name itself for the
    // Name column.
    case NumberRole:
        return index.column() == Value     ? QVariant(row.value)
               : index.column() == Percent ? QVariant(row.percent)
                                           : QVariant(row.name);
    case Qt::TextAlignmentRole:
        return index.column() == Name ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter))
                                      : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    case Qt::FontRole:
        // Only the background row gets a font, in italics; the others use the view's default.
        if (row.background) {
            QFont italic;
            italic.setItalic(true);
            return italic;
        }
        return {};
    default:
        return {};
    }
}

QVariant ContributionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and roles other than display are left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Name:
        return QStringLiteral("Source");
    case Value:
        // With no unit set, the heading falls back to "Value".
        return m_unit.isEmpty() ? QStringLiteral("Value") : m_unit;
    case Percent:
        return QStringLiteral("%");
    default:
        return {};
    }
}

} // namespace talvex::siteview
