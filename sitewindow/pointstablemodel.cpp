/*
 * Holds the Points table as rows of four texts and turns them back into control points. Points
 * enter through setPoints, which resets the model, or through appendPoints and appendNewPoint,
 * which insert rows; RowOf writes each point as name, kind name and two positions using the given
 * decimal separator. Edits arrive as plain text through setData and are not checked there. Only
 * points() parses the texts, so a bad cell stays in the table until a caller asks for the points
 * and gets one problem line per bad cell.
 */
#include "sitewindow/pointstablemodel.h"

#include "site/sourcecheck.h"
#include "sitewindow/sourcestablemodel.h"

#include <functional>
#include <set>

namespace talvex::sitewindow {
namespace {

// Header captions and the column names used in problem lines, indexed by PointColumn, so their
// order must stay Name, Kind, X, Y.
constexpr std::array<const char *, PointColumnCount> ColumnNames = {"name", "kind", "x", "y"};

// The kind is written as the name pointKindInfo gives it, and points() reads that name back
// through PointKindNamed.
PointRow RowOf(const site::ControlPoint &point, char decimalSeparator)
{
    return {QString::fromStdString(point.name), QString::fromLatin1(site::pointKindInfo(point.kind).name),
            PositionText(point.x, decimalSeparator), PositionText(point.y, decimalSeparator)};
}

} // namespace

int PointsTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows, and any valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int PointsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : PointColumnCount;
}

QVariant PointsTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // Display and edit return the same text, so an editor opens on exactly what is shown; there is
    // no bounds check, so the index must belong to the current rows.
    return m_rows[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
}

bool PointsTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    QString &cell = m_rows[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
    // An unchanged text returns false and emits no dataChanged, so retyping the same value signals
    // nothing.
    if (cell == value.toString())
        return false;
    cell = value.toString();
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags PointsTableModel::flags(const QModelIndex &index) const
{
    // Every cell is editable, the kind included, and whatever editor sets the kind stores its name
    // as text.
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant PointsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    // at() throws for a section outside the four columns instead of reading past the array.
    return QString::fromLatin1(ColumnNames.at(static_cast<std::size_t>(section)));
}

void PointsTableModel::setPoints(const std::vector<site::ControlPoint> &points, char decimalSeparator)
{
    // A reset rather than row inserts, since every existing row is replaced and attached views
    // must reload everything.
    beginResetModel();
    m_rows.clear();
    for (const site::ControlPoint &point : points)
        m_rows.push_back(RowOf(point, decimalSeparator));
    endResetModel();
}

void PointsTableModel::appendPoints(const std::vector<site::ControlPoint> &points, char decimalSeparator)
{
    // An empty vector would give the range first to first - 1, which is not a valid insert range,
    // so nothing is announced.
    if (points.empty())
        return;
    const int first = static_cast<int>(m_rows.size());
    // Example: with 3 rows and 2 new points, rows 3 to 4 are announced.
    beginInsertRows({}, first, first + static_cast<int>(points.size()) - 1);
    for (const site::ControlPoint &point : points)
        m_rows.push_back(RowOf(point, decimalSeparator));
    endInsertRows();
}

void PointsTableModel::appendNewPoint(double x, double y, char decimalSeparator)
{
    site::ControlPoint point;
    // The name comes from the row count plus one, so after a deletion it can repeat: with Point 1
    // and Point 2, delete the first and the next new point is again Point 2.
    point.name = "Point " + std::to_string(m_rows.size() + 1);
    point.x = x;
    point.y = y;
    appendPoints({point}, decimalSeparator);
}

void PointsTableModel::removePointRows(std::vector<int> rows)
{
    // From the last, so the earlier rows keep their numbers.
    const std::set<int, std::greater<>> chosen(rows.begin(), rows.end());
    // The set is sorted descending and drops repeats, so {1, 3, 1} removes row 3 and then row 1;
    // rows out of range are skipped without a problem.
    for (const int row : chosen) {
        if (row >= 0 && row < static_cast<int>(m_rows.size())) {
            // Each row is removed as its own range, because the chosen rows need not be adjacent.
            beginRemoveRows({}, row, row);
            m_rows.erase(m_rows.begin() + row);
            endRemoveRows();
        }
    }
}

std::vector<site::ControlPoint> PointsTableModel::points(QStringList &problems) const
{
    std::vector<site::ControlPoint> points;
    // Every row is checked in full and pushed even when it is bad, so one call reports all
    // problems; callers must look at `problems` before using the points.
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        const PointRow &row = m_rows[r];
        const auto problem = [&](PointColumn column, const QString &reason) {
            problems << QStringLiteral("Points, row %1, %2: %3")
                            .arg(r + 1)
                            .arg(QString::fromLatin1(ColumnNames[static_cast<std::size_t>(column)]), reason);
        };
        const auto cell = [&](PointColumn column) { return row[static_cast<std::size_t>(column)]; };
        site::ControlPoint point;
        point.name = cell(PointColumn::Name).trimmed().toStdString();
        if (point.name.empty())
            problem(PointColumn::Name, QStringLiteral("is missing"));
        const QString kind = cell(PointColumn::Kind).trimmed();
        // An empty kind is not a problem: the point keeps ControlPoint's default kind.
        if (!kind.isEmpty()) {
            if (const std::optional<site::PointKind> known = site::PointKindNamed(kind.toStdString()))
                point.kind = *known;
            else
                problem(PointColumn::Kind,
                        QStringLiteral("is none of ") + QString::fromStdString(site::pointKindList()));
        }
        // X and Y are parsed alike; when parsing fails, the coordinate keeps its default value.
        for (const PointColumn column : {PointColumn::X, PointColumn::Y}) {
            const std::string text = cell(column).toStdString();
            const std::optional<double> value = site::SourceNumber(text);
            if (!value)
                problem(column, QStringLiteral("is not a number ") + QString::fromStdString(site::QuotedValue(text)));
            else
                (column == PointColumn::X ? point.x : point.y) = *value;
        }
        points.push_back(std::move(point));
    }
    return points;
}

} // namespace talvex::sitewindow
