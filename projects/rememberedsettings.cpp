/*
 * Reads and writes each remembered value through a fresh TRegistry that lives for one call only.
 * readKey opens the settings key read-only and never creates it; writeKey creates the key when it
 * is missing. When the key cannot be opened, the callback never runs: reads return the
 * default-constructed result and writes store nothing. Report texts go through a table of names
 * and member pointers, so reading and writing walk the same five entries in the same order.
 */
#include "projects/rememberedsettings.h"

#include "projects/registryaccess.h"

#include <array>
#include <functional>

namespace talvex {
namespace {

// The report's texts and the names they are kept under.
struct ReportValue
{
    const char *name;
    // A pointer to a string member of CaseDescription, applied with .* to read or assign that
    // field.
    std::string CaseDescription::*member;
};

constexpr std::array<ReportValue, 5> ReportValues = {{
    {"report.site", &CaseDescription::site},
    {"report.source", &CaseDescription::source},
    {"report.substance", &CaseDescription::substance},
    {"report.author", &CaseDescription::author},
    {"report.notes", &CaseDescription::notes},
}};

// One registry object a read or a write, closed straight after, as TRegistry wants it.
void readKey(const std::function<void(TRegistry &)> &read)
{
    TRegistry registry;
    if (registry.OpenPath(RememberedSettingsKey, false, KeyRead))
        read(registry);
}

void writeKey(const std::function<void(TRegistry &)> &write)
{
    TRegistry registry;
    if (registry.OpenPath(RememberedSettingsKey, true, KeyReadWrite))
        write(registry);
}

} // namespace

std::string RememberedSettings::lastProject() const
{
    std::string section;
    // Empty when the key or the value is missing, and also when the value holds no data.
    readKey([&](TRegistry &registry) { section = registry.ReadText(LastProjectValueName); });
    return section;
}

void RememberedSettings::setLastProject(const std::string &section)
{
    writeKey([&](TRegistry &registry) { registry.WriteText(LastProjectValueName, section); });
}

CaseDescription RememberedSettings::reportDetails() const
{
    CaseDescription about;
    readKey([&](TRegistry &registry) {
        for (const ReportValue &value : ReportValues)
            about.*value.member = registry.ReadText(value.name);
    });
    return about;
}

void RememberedSettings::setReportDetails(const CaseDescription &about)
{
    writeKey([&](TRegistry &registry) {
        for (const ReportValue &value : ReportValues)
            registry.WriteText(value.name, about.*value.member);
    });
}

RememberedPlacement RememberedSettings::zonePlacement() const
{
    RememberedPlacement placement;
    readKey([&](TRegistry &registry) {
        placement.position = QString::fromStdString(registry.ReadText(ZonePositionValueName));
        placement.windFrom = QString::fromStdString(registry.ReadText(ZoneWindValueName));
        // Only the exact text "1" means true; a missing value or any other text reads as false.
        placement.noPosition = registry.ReadText(ZoneNoPositionValueName) == "1";
    });
    return placement;
}

void RememberedSettings::setZonePlacement(const RememberedPlacement &placement)
{
    writeKey([&](TRegistry &registry) {
        // trimmed() drops blanks at both ends, so " 225 " is stored as "225".
        registry.WriteText(ZonePositionValueName, placement.position.trimmed().toStdString());
        registry.WriteText(ZoneWindValueName, placement.windFrom.trimmed().toStdString());
        // Stored as the text "1" or "0", matching the comparison in zonePlacement.
        registry.WriteText(ZoneNoPositionValueName, placement.noPosition ? "1" : "0");
    });
}

QString RememberedSettings::lastSite() const
{
    QString path;
    // toStdString and fromStdString use UTF-8, unlike the local 8-bit section names of the project
    // file.
    readKey([&](TRegistry &registry) { path = QString::fromStdString(registry.ReadText(LastSiteValueName)); });
    return path;
}

void RememberedSettings::setLastSite(const QString &path)
{
    writeKey([&](TRegistry &registry) { registry.WriteText(LastSiteValueName, path.toStdString()); });
}

} // namespace talvex
