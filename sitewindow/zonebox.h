#pragma once

// The protection zone's part of the site window's Settings page: the plant's outline (its
// import the window does, since it knows the site's system), the required width by class
// or in metres, the rhumbs, the wind rose and the boundary's step.

#include "site/protectionzone.h"
#include "sitewindow/settingspanel.h"

#include <QGroupBox>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace Ui {
class ZoneBox;
}

namespace talvex::sitewindow {

class ZoneBox : public QGroupBox
{
    Q_OBJECT

public:
    explicit ZoneBox(QWidget *parent = nullptr);
    ~ZoneBox() override;

    const std::optional<site::Polygon> &outline() const { return m_outline; }
    // The outline and a few words on where it came from ("plant.geojson").
    void setOutline(std::optional<site::Polygon> outline, const QString &from = {});

    ZoneTexts texts() const;
    void setTexts(const ZoneTexts &texts);
    // The zone's settings; nullopt after adding each bad value to `problems`.
    std::optional<site::ProtectionZoneSettings> zone(QStringList &problems) const;

Q_SIGNALS:
    void changed();
    void importRequested();

private:
    void showWidthChoice();

    std::unique_ptr<Ui::ZoneBox> m_ui;
    std::optional<site::Polygon> m_outline;
};

} // namespace talvex::sitewindow
