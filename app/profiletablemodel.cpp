/*
 * Shows a concentration profile as a read-only table of two columns. setProfile copies the profile
 * and the separator inside a model reset, so attached views query everything again. The element at
 * distance 0 gets no row: row r shows element r + 1. data forms each cell's text only when a view
 * asks for that cell.
 */
#include "app/profiletablemodel.h"

#include "calc/numbertext.h"

#include <QApplication>
#include <QPalette>

#include <limits>

namespace talvex {

ProfileTableModel::ProfileTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void ProfileTableModel::setProfile(const ConcentrationProfile &profile, char decimalSeparator)
{
    beginResetModel();
    m_profile = profile;
    m_decimalSeparator = decimalSeparator;
    endResetModel();
}

int ProfileTableModel::gridRowCount() const
{
    // One extra row for the header. A profile of 5 elements gives 4 model rows and 5 grid rows; an
    // empty or one-element profile gives 0 rows and 1.
    return rowCount() + 1;
}

int ProfileTableModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || m_profile.size() < 2)
        return 0;
    // The profile never exceeds 1,000,001 elements, far below the int range.
    const std::size_t rows = m_profile.size() - 1;
    // Clamps the count to the int range, which the model interface needs.
    return rows > static_cast<std::size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                            : static_cast<int>(rows);
}

int ProfileTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant ProfileTableModel::data(const QModelIndex &index, int role) const
{
    // Indices past the last row return an empty value before m_profile is indexed.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Row 0 is element 1 at 1 m; row 9 shows "10 m" and m_profile[10].
    const std::size_t distance = static_cast<std::size_t>(index.row()) + 1;
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0)
            return QString(QString::number(distance) + QStringLiteral(" m"));
        return QString::fromStdString(FormatGeneral(m_profile[distance], m_decimalSeparator));
    case Qt::BackgroundRole:
        // The distance column is the grid's fixed column and wears the face colour.
        if (index.column() == 0)
            return QApplication::palette().brush(QPalette::Button);
        return {};
    default:
        return {};
    }
}

QVariant ProfileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0)
        return QStringLiteral("Distance : Concentration");
    if (section == 1)
        return QStringLiteral("C in mg/(m^3)");
    return {};
}

Qt::ItemFlags ProfileTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells can be selected but never edited.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace talvex
