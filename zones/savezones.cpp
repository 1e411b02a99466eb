/*
 * Saves the computed zones to a file chosen by the user. The placement dialog opens first, with
 * the texts remembered from the last save, and those texts are stored again once it is accepted.
 * The file dialog offers only formats that the placement allows, and the file's extension decides
 * the format. Zones are then computed and written while a busy cursor and delayed progress are
 * shown. A ZoneError becomes an error message and a false return.
 */
#include "zones/savezones.h"

#include "platform/dialogs/dialogs.h"
#include "platform/longwork/longwork.h"
#include "platform/longwork/windowwork.h"
#include "projects/rememberedsettings.h"
#include "zones/placementdialog.h"
#include "zones/zonefile.h"
#include "zones/zonegeometry.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace talvex::zones {

namespace {

// The formats the dialog offers: those without a position hold local metres.
std::vector<ZoneFormat> ChoicesFor(const Placement &placement)
{
    std::vector<ZoneFormat> choices;
    for (const ZoneFormatInfo &info : ZoneFormats) {
        // With a position every format is offered; without one, formats holding longitude and
        // latitude are left out.
        if (placement.origin || !info.longitudeLatitude)
            choices.push_back(info.format);
    }
    return choices;
}

} // namespace

bool SaveZones(QWidget *parent, const CalculationData &data, const std::function<void(const QString &)> &logLine)
{
    PlacementDialog dialog(parent);
    RememberedSettings settings;
    const RememberedPlacement remembered = settings.zonePlacement();
    dialog.setTexts(remembered.position, remembered.windFrom, remembered.noPosition);
    if (dialog.exec() != QDialog::Accepted || !dialog.valid())
        return false;
    const Placement placement = dialog.placement();
    // The raw texts are stored, not the parsed values. This happens before the file dialog, so
    // they are kept even if that dialog is cancelled.
    settings.setZonePlacement({dialog.positionText(), dialog.windText(), dialog.noPosition()});

    const std::vector<ZoneFormat> choices = ChoicesFor(placement);
    dialogs::SaveFileRequest request;
    request.title = QStringLiteral("Save zones");
    request.directory = QStringLiteral(".");
    // Proposed without an extension: the type chosen in the dialog supplies it, unless
    // the user types one, which then decides the format.
    request.proposedName = QStringLiteral("MAC_zones");
    for (const ZoneFormat choice : choices)
        request.filters << QString::fromStdString(zoneFileFilter(choice, placement.origin.has_value()));
    // The default suffix is the first choice's first extension without its leading character. A
    // name with no known extension gets the full extension string appended below.
    request.defaultSuffix = QString::fromLatin1(zoneFormatInfo(choices.front()).extensions.front() + 1);
    request.suffixFollowsFilter = true;
    const std::optional<dialogs::SaveFileChoice> chosen = dialogs::saveFile(parent, request);
    if (!chosen)
        return false;

    // The extension decides the format; a name without a known one gets the filter's.
    QString path = chosen->path;
    std::optional<ZoneFormat> format = ZoneFormatOfPath(path.toStdString());
    if (!format) {
        // selectedFilter is treated as 1-based and clamped: 0 gives the first choice, and 5 with
        // three choices gives the third.
        const std::size_t index =
            static_cast<std::size_t>(std::clamp<int>(chosen->selectedFilter, 1, static_cast<int>(choices.size())) - 1);
        path += QLatin1String(zoneFormatInfo(choices[index]).extensions.front());
        format = ZoneFormatOfPath(path.toStdString());
    }
    // A typed extension can name a format that was not offered, such as a geographic one when no
    // position was given.
    if (NeedsPosition(*format) && !placement.origin) {
        dialogs::error(parent, QStringLiteral("Error"),
                       QStringLiteral("GeoJSON and KML hold longitude and latitude, so they need the source's "
                                      "position. Give the position, or save the zones as GeoPackage or DXF."));
        return false;
    }
    if (QFileInfo::exists(path) && !confirmReplace(parent, path))
        return false;

    // Only ZoneError is caught here. The busy cursor and the progress window last until the work
    // returns or throws.
    try {
        const BusyCursor busy;
        const DelayedProgress progress(parent, QStringLiteral("Save zones"), QStringLiteral("Writing the zones..."));
        const std::string target = path.toStdString();
        runWhileServing([&] {
            const ZoneGeometry geometry = ComputeZones(data);
            WriteZoneFile(target, *format, geometry, data, placement);
        });
    } catch (const ZoneError &error) {
        dialogs::error(parent, QStringLiteral("Error"), QString::fromStdString(error.what()));
        return false;
    }
    // The line is logged only after the file has been written.
    logLine(QStringLiteral("Saved zones as ") + QDir::toNativeSeparators(path));
    return true;
}

} // namespace talvex::zones
