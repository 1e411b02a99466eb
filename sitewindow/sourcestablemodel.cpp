/*
 * Holds the site window's sources as rows of editable texts in a Qt table model, and converts
 * between those texts and site::Source values. rowOf writes a source out with the user's decimal
 * separator. sources() reads every row back: name and substance must not be empty, stack columns
 * are checked by StackValueProblem, and x and y go through PositionIn. It collects one message per
 * bad cell instead of stopping at the first. Row changes go through setData and the insert, remove
 * and duplicate methods, each inside the matching begin/end notifications so views stay in step. A
 * row's xf is never shown and is copied back into the source unchanged.
 */
#include "sitewindow/sourcestablemodel.h"

#include "calc/fpfault.h"
#include "calc/numbertext.h"
#include "site/sourcecheck.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace talvex::sitewindow {
namespace {

// The entries follow the order of SourceColumn; columnName reads this array with at(), so a column
// outside 0 to 11 throws std::out_of_range.
constexpr std::array<const char *, SourceColumnCount> ColumnNames = {"name", "substance", "MAC", "x",  "y", "H",
                                                                     "D",    "dT",        "M",   "W0", "A", "F"};

// What each column holds, for the header's tooltip.
constexpr std::array<const char *, SourceColumnCount> ColumnMeanings = {
    "The source's name",
    "The substance it emits",
    "Maximum acceptable concentration, mg/m\u00B3",
    "East, m",
    "North, m",
    "Height of the stack, m",
    "Diameter of the mouth, m",
    "Temperature difference between the gas and the air, K",
    "Mass flow of the substance, g/s",
    "Exit velocity, m/s",
    "Dispersion coefficient",
    "Settling coefficient"};

// Lets stack cells reuse the main window's per-field rules through FieldOf. Any column not listed
// falls to InputField::F, so callers pass only columns for which isStackColumn is true.
InputField StackFieldOf(int column)
{
    switch (static_cast<SourceColumn>(column)) {
    case SourceColumn::MAC:
        return InputField::MAC;
    case SourceColumn::H:
        return InputField::H;
    case SourceColumn::D:
        return InputField::D;
    case SourceColumn::dT:
        return InputField::dT;
    case SourceColumn::M:
        return InputField::M;
    case SourceColumn::W0:
        return InputField::W0;
    case SourceColumn::A:
        return InputField::A;
    default:
        return InputField::F;
    }
}

} // namespace

// Without a format, std::to_chars writes the shortest text that reads back as the same double, for
// example 12.5 gives "12.5" and 1e20 gives "1e+20". The '.' is then swapped for the user's
// separator, so with ',' the first becomes "12,5".
QString PositionText(double value, char decimalSeparator)
{
    // 64 characters are more than the shortest form of any double needs.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    QString text = QString::fromLatin1(buffer, end - buffer);
    text.replace(QLatin1Char('.'), QLatin1Char(decimalSeparator));
    return text;
}

// A FloatingPointFault thrown while parsing, a text ParseNumber rejects, and an infinite or NaN
// result all end as nullopt. sources() reports each of them as "is not a number".
std::optional<double> PositionIn(const std::string &text, char decimalSeparator)
{
    try {
        const std::optional<double> value = ParseNumber(text, decimalSeparator);
        if (value && std::isfinite(*value))
            return value;
    } catch (const FloatingPointFault &) {
    }
    return std::nullopt;
}

QString SourcesTableModel::columnName(int column)
{
    return QString::fromLatin1(ColumnNames.at(static_cast<std::size_t>(column)));
}

bool SourcesTableModel::isPositionColumn(int column)
{
    return column == static_cast<int>(SourceColumn::X) || column == static_cast<int>(SourceColumn::Y);
}

bool SourcesTableModel::isStackColumn(int column)
{
    // From MAC on, minus x and y, this covers eight columns: MAC, H, D, dT, M, W0, A and F.
    return column >= static_cast<int>(SourceColumn::MAC) && !isPositionColumn(column);
}

int SourcesTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int SourcesTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : SourceColumnCount;
}

QVariant SourcesTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // Display and edit return the same stored text, so an editor opens on exactly what was typed,
    // not on a reformatted number.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_rows[static_cast<std::size_t>(index.row())].cells[static_cast<std::size_t>(index.column())];
    // Right-aligns every numeric column, from MAC on.
    if (role == Qt::TextAlignmentRole && index.column() >= static_cast<int>(SourceColumn::MAC))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

bool SourcesTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    QString &cell = m_rows[static_cast<std::size_t>(index.row())].cells[static_cast<std::size_t>(index.column())];
    const QString text = value.toString();
    // Returns false with no dataChanged when the text is the same, so committing an untouched
    // editor sends no signal.
    if (cell == text)
        return false;
    cell = text;
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags SourcesTableModel::flags(const QModelIndex &index) const
{
    // Every valid cell can be edited.
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant SourcesTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < SourceColumnCount) {
        if (role == Qt::DisplayRole)
            return columnName(section);
        if (role == Qt::ToolTipRole)
            return QString::fromUtf8(ColumnMeanings[static_cast<std::size_t>(section)]);
    }
    // Rows are numbered from 1, the same numbering the messages of sources() use.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return {};
}

void SourcesTableModel::setRows(std::vector<SourceRow> rows)
{
    // A reset, because the whole vector is replaced and per-row signals would not describe the
    // change.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void SourcesTableModel::insertSourceRow(int at, SourceRow row)
{
    // Out-of-range positions become a prepend or an append: with 4 rows, at = -3 becomes 0 and at
    // = 99 becomes 4.
    at = std::clamp(at, 0, static_cast<int>(m_rows.size()));
    beginInsertRows({}, at, at);
    m_rows.insert(m_rows.begin() + at, std::move(row));
    endInsertRows();
}

void SourcesTableModel::removeSourceRows(std::vector<int> rows)
{
    // Sorting and dropping repeats means a repeated index cannot remove a second row that slid
    // into its place.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the last, so the earlier rows keep their numbers.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        // Indices outside the table are skipped without a message.
        if (*row < 0 || *row >= static_cast<int>(m_rows.size()))
            continue;
        beginRemoveRows({}, *row, *row);
        m_rows.erase(m_rows.begin() + *row);
        endRemoveRows();
    }
}

void SourcesTableModel::duplicateSourceRows(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Invalid indices are dropped first, so the insertion point below comes from a real row.
    const auto outside = [this](int row) { return row < 0 || row >= static_cast<int>(m_rows.size()); };
    rows.erase(std::remove_if(rows.begin(), rows.end(), outside), rows.end());
    // Each copy comes after the last row copied, in the order of the originals.
    int at = rows.empty() ? 0 : rows.back() + 1;
    // With 5 rows and rows {3, 1, 1}, the list becomes {1, 3} and `at` is 4. The copy of row 1
    // goes to 4 and the copy of row 3 to 5. Inserting after every original leaves their indices
    // unchanged, so m_rows[row] still names the original.
    for (int row : rows) {
        // Copied by value before the insert, since inserting may reallocate m_rows and invalidate
        // any reference into it.
        SourceRow copy = m_rows[static_cast<std::size_t>(row)];
        copy[SourceColumn::Name] += QStringLiteral(" (copy)");
        insertSourceRow(at++, std::move(copy));
    }
}

// Names are copied as they are, x and y go through PositionText, and each stack column gets
// FormatShortest of the stack field StackFieldOf picks for it.
SourceRow SourcesTableModel::rowOf(const site::Source &source, char decimalSeparator)
{
    SourceRow row;
    row[SourceColumn::Name] = QString::fromStdString(source.name);
    row[SourceColumn::Substance] = QString::fromStdString(source.substance);
    row[SourceColumn::X] = PositionText(source.x, decimalSeparator);
    row[SourceColumn::Y] = PositionText(source.y, decimalSeparator);
    for (int column = 0; column < SourceColumnCount; ++column) {
        if (isStackColumn(column)) {
            row.cells[static_cast<std::size_t>(column)] =
                QString::fromStdString(FormatShortest(FieldOf(source.stack, StackFieldOf(column)), decimalSeparator));
        }
    }
    row.xf = source.stack.Xf;
    return row;
}

// Keeps going past bad cells. A bad cell leaves its field at the Source default, so the result is
// usable only when `problems` gained no lines.
std::vector<site::Source> SourcesTableModel::sources(char decimalSeparator, QStringList &problems) const
{
    std::vector<site::Source> sources;
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        const SourceRow &row = m_rows[r];
        const auto problem = [&](int column, const QString &reason) {
            // r counts from 0, so the first row's message reads "row 1".
            problems << QStringLiteral("row %1, %2: %3").arg(r + 1).arg(columnName(column), reason);
        };
        site::Source source;
        for (const SourceColumn column : {SourceColumn::Name, SourceColumn::Substance}) {
            // The trimmed text is both checked and stored, so surrounding spaces never reach the
            // source's name or substance.
            const QString text = row[column].trimmed();
            if (text.isEmpty())
                problem(static_cast<int>(column), QStringLiteral("is missing"));
            (column == SourceColumn::Name ? source.name : source.substance) = text.toStdString();
        }
        for (int column = static_cast<int>(SourceColumn::MAC); column < SourceColumnCount; ++column) {
            const std::string text = row.cells[static_cast<std::size_t>(column)].toStdString();
            if (isStackColumn(column)) {
                // Passes the cell text with the matching field of source.stack; any reason
                // returned becomes that cell's message.
                if (const std::optional<std::string> reason =
                        site::StackValueProblem(text, FieldOf(source.stack, StackFieldOf(column)), decimalSeparator))
                    problem(column, QString::fromStdString(*reason));
                continue;
            }
            // x and y take any finite number, 0 and negatives included, unlike the stack columns.
            const std::optional<double> value = PositionIn(text, decimalSeparator);
            if (!value)
                problem(column, QStringLiteral("is not a number ") + QString::fromStdString(site::QuotedValue(text)));
            else
                (column == static_cast<int>(SourceColumn::X) ? source.x : source.y) = *value;
        }
        // xf goes back into the stack as rowOf took it out.
        source.stack.Xf = row.xf;
        sources.push_back(std::move(source));
    }
    return sources;
}

} // namespace talvex::sitewindow
