#pragma once

// What the program remembers for the user between runs, in one place: the project opened
// last, what the last report was about, where the zones were placed last and the site
// opened or saved last. Every value lives below one key of the per-user registry store,
// under the names the stores users already have hold, and is read and written through
// TRegistry. A value that is missing comes back empty; a store that cannot be opened is
// left as it was: remembering is a convenience, so no caller has a failure to handle.

#include "calc/calculationrecord.h"

#include <QString>

#include <string>

namespace talvex {

// The key every remembered value lives under, below the current user's root.
inline constexpr char RememberedSettingsKey[] = "\\Software\\Morvanek";

// The names of the values below it.
inline constexpr char LastProjectValueName[] = "talvex.prj";
inline constexpr char LastSiteValueName[] = "site.last";
inline constexpr char ZonePositionValueName[] = "zones.position";
inline constexpr char ZoneWindValueName[] = "zones.wind_from";
inline constexpr char ZoneNoPositionValueName[] = "zones.no_position";

// The texts of the zones' placement dialog as they were accepted last.
struct RememberedPlacement
{
    QString position; // as typed, "50.0875, 14.4213"; empty when never given
    QString windFrom; // "225"
    bool noPosition = false;
};

class RememberedSettings
{
public:
    // The section name of the project opened last, 8-bit as the project file has it.
    std::string lastProject() const;
    void setLastProject(const std::string &section);

    // What the last report was about (site, source, substance, author, notes).
    CaseDescription reportDetails() const;
    void setReportDetails(const CaseDescription &about);

    RememberedPlacement zonePlacement() const;
    // The position and the wind are kept without the blanks around them.
    void setZonePlacement(const RememberedPlacement &placement);

    // The site file opened or saved last.
    QString lastSite() const;
    void setLastSite(const QString &path);
};

} // namespace talvex
