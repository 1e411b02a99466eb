#pragma once

// The distance table of the results page: one row per metre from 1 m, the distance in
// the first column and the concentration in the general number format in the second.
// The texts are formed only for the rows the view asks for, so a profile of a million
// elements is shown at once.

#include "calc/mathunit.h"

#include <QAbstractTableModel>

namespace talvex {

class ProfileTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ProfileTableModel(QObject *parent = nullptr);

    // Replaces the whole table by the given profile. The model keeps its own copy: the
    // table shows the profile of the last completed Calculate even when a later one
    // stops half-way through a fault.
    void setProfile(const ConcentrationProfile &profile, char decimalSeparator);

    // Rows as the grid counts them: the header row plus one per profile element
    // beyond distance 0, i.e. the number of profile elements (1 before any Calculate).
    int gridRowCount() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    ConcentrationProfile m_profile;
    char m_decimalSeparator = '.';
};

} // namespace talvex
