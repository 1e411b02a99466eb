#include "sitewindow/sourcestablemodel.h"

#include "calc/numbertext.h"
#include "calc/quantities.h"
#include "site/sourcecheck.h"

#include <QColor>

#include <algorithm>
#include <charconv>

namespace talvex::sitewindow {
namespace {

constexpr std::array<const char *, SourceColumnCount> ColumnNames = {"name", "substance", "MAC", "x",  "y", "H",
                                                                     "D",    "dT",        "M",   "W0", "A", "F"};

// How far a copy is placed from its original, east and north, so that it is not hidden
// under it on the field.
constexpr double CopyOffset = 10; // m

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

QString PositionText(double value, char decimalSeparator)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    QString text = QString::fromLatin1(buffer, end - buffer);
    text.replace(QLatin1Char('.'), QLatin1Char(decimalSeparator));
    return text;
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
    return column >= static_cast<int>(SourceColumn::MAC) && !isPositionColumn(column);
}

int SourcesTableModel::rowCount(const QModelIndex &parent) const
{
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
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_rows[static_cast<std::size_t>(index.row())].cells[static_cast<std::size_t>(index.column())];
    if (role == Qt::TextAlignmentRole && index.column() >= static_cast<int>(SourceColumn::MAC))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::BackgroundRole || role == Qt::ToolTipRole) {
        const auto mark = m_marks.find({index.row(), index.column()});
        if (mark == m_marks.end())
            return {};
        if (role == Qt::ToolTipRole)
            return QString(columnName(index.column()) + QStringLiteral(": ") + mark->second);
        return QColor(255, 200, 200); // light red: readable under the text in any style
    }
    return {};
}

bool SourcesTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    QString &cell = m_rows[static_cast<std::size_t>(index.row())].cells[static_cast<std::size_t>(index.column())];
    const QString text = value.toString();
    if (cell == text)
        return false;
    cell = text;
    // What was typed stays as it is; a value the check refuses is marked at once and said.
    site::Source scratch;
    const std::optional<QString> reason =
        text.trimmed().isEmpty() ? std::nullopt
                                 : readCell(m_rows[static_cast<std::size_t>(index.row())], index.column(), scratch);
    if (reason)
        m_marks[{index.row(), index.column()}] = *reason;
    else
        m_marks.erase({index.row(), index.column()});
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole, Qt::BackgroundRole, Qt::ToolTipRole});
    if (reason)
        Q_EMIT cellRefused(problemLine({index.row(), index.column(), *reason}));
    return true;
}

Qt::ItemFlags SourcesTableModel::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant SourcesTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < SourceColumnCount) {
        if (role == Qt::DisplayRole) {
            // The units as every output types them; a position is in the site's metres.
            const std::string_view unit = isStackColumn(section)      ? InputOf(StackFieldOf(section)).unit
                                          : isPositionColumn(section) ? std::string_view("m")
                                                                      : std::string_view();
            if (unit.empty())
                return columnName(section);
            return QString(columnName(section) + QStringLiteral(", ")
                           + QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size())));
        }
        if (role == Qt::ToolTipRole)
            return QString::fromUtf8(ColumnMeanings[static_cast<std::size_t>(section)]);
    }
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return {};
}

void SourcesTableModel::setRows(std::vector<SourceRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_marks.clear();
    endResetModel();
}

void SourcesTableModel::insertSourceRow(int at, SourceRow row)
{
    at = std::clamp(at, 0, static_cast<int>(m_rows.size()));
    // The marks name rows by number, which the rows after `at` change.
    m_marks.clear();
    beginInsertRows({}, at, at);
    m_rows.insert(m_rows.begin() + at, std::move(row));
    endInsertRows();
}

void SourcesTableModel::removeSourceRows(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    m_marks.clear();
    // From the last, so the earlier rows keep their numbers.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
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
    const auto outside = [this](int row) { return row < 0 || row >= static_cast<int>(m_rows.size()); };
    rows.erase(std::remove_if(rows.begin(), rows.end(), outside), rows.end());
    // Each copy comes after the last row copied, in the order of the originals.
    int at = rows.empty() ? 0 : rows.back() + 1;
    for (int row : rows) {
        SourceRow copy = m_rows[static_cast<std::size_t>(row)];
        copy[SourceColumn::Name] += QStringLiteral(" (copy)");
        // A position that is a number moves; one that is not stays as typed, for the check.
        for (const SourceColumn column : {SourceColumn::X, SourceColumn::Y}) {
            const QString typed = copy[column].trimmed();
            if (const std::optional<double> value = site::SourceNumber(typed.toStdString())) {
                const char separator = typed.contains(QLatin1Char(',')) ? ',' : '.';
                copy[column] = PositionText(*value + CopyOffset, separator);
            }
        }
        insertSourceRow(at++, std::move(copy));
    }
}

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

std::vector<site::Source> SourcesTableModel::sources(std::vector<CellProblem> &problems) const
{
    std::vector<site::Source> sources;
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        site::Source source;
        for (int column = 0; column < SourceColumnCount; ++column) {
            if (std::optional<QString> reason = readCell(m_rows[r], column, source))
                problems.push_back({static_cast<int>(r), column, std::move(*reason)});
        }
        source.stack.Xf = m_rows[r].xf;
        sources.push_back(std::move(source));
    }
    return sources;
}

std::optional<QString> SourcesTableModel::readCell(const SourceRow &row, int column, site::Source &source)
{
    const QString &cell = row.cells.at(static_cast<std::size_t>(column));
    if (column == static_cast<int>(SourceColumn::Name) || column == static_cast<int>(SourceColumn::Substance)) {
        const QString text = cell.trimmed();
        (column == static_cast<int>(SourceColumn::Name) ? source.name : source.substance) = text.toStdString();
        if (text.isEmpty())
            return QStringLiteral("is missing");
        return std::nullopt;
    }
    const std::string text = cell.toStdString();
    if (isStackColumn(column)) {
        const InputField field = StackFieldOf(column);
        if (const std::optional<std::string> reason =
                site::StackValueProblem(text, field, FieldOf(source.stack, field)))
            return QString::fromStdString(*reason);
        return std::nullopt;
    }
    if (cell.trimmed().isEmpty())
        return QStringLiteral("is missing");
    const std::optional<double> value = site::SourceNumber(text);
    if (!value)
        return QStringLiteral("is not a number ") + QString::fromStdString(site::QuotedValue(text));
    (column == static_cast<int>(SourceColumn::X) ? source.x : source.y) = *value;
    return std::nullopt;
}

std::vector<site::Source> SourcesTableModel::sources(QStringList &problems) const
{
    std::vector<CellProblem> cells;
    std::vector<site::Source> read = sources(cells);
    for (const CellProblem &cell : cells)
        problems << problemLine(cell);
    return read;
}

QString SourcesTableModel::problemLine(const CellProblem &problem)
{
    return QStringLiteral("Row %1, %2: %3").arg(problem.row + 1).arg(columnName(problem.column), problem.reason);
}

void SourcesTableModel::markCells(const std::vector<CellProblem> &problems)
{
    std::map<std::pair<int, int>, QString> marks;
    for (const CellProblem &problem : problems)
        marks[{problem.row, problem.column}] = problem.reason;
    if (marks == m_marks)
        return;
    m_marks = std::move(marks);
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, SourceColumnCount - 1),
                           {Qt::BackgroundRole, Qt::ToolTipRole});
}

bool SourcesTableModel::isMarked(int row, int column) const
{
    return m_marks.count({row, column}) > 0;
}

} // namespace talvex::sitewindow
