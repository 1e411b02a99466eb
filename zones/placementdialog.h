#pragma once

// The small dialog of "Save zones…": the source's position (typed, or pasted from a map
// as "50.0875, 14.4213") and the direction the wind blows from, or no position at all.
// Each field says at once how it is read or what is wrong with it, and OK stays off
// until both can be used.

#include "zones/placement.h"

#include <QDialog>

#include <memory>

namespace Ui {
class PlacementDialog;
}

namespace talvex::zones {

class PlacementDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PlacementDialog(QWidget *parent = nullptr);
    ~PlacementDialog() override;

    // The texts to start from; an empty position text leaves the field empty.
    void setTexts(const QString &position, const QString &windFrom, bool noPosition);
    QString positionText() const;
    QString windText() const;
    bool noPosition() const;

    // What the fields say; only meaningful when they are valid (OK enabled).
    Placement placement() const;
    bool valid() const;

private:
    void update();

    std::unique_ptr<Ui::PlacementDialog> m_ui;
};

} // namespace talvex::zones
