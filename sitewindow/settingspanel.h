#pragma once

// The site window's Settings page without its widgets: what its fields hold, as typed
// (numbers with the user's decimal separator), read into the site's settings with the
// limits of site/sitesettings.h and written back from them. Every bad value is named by
// its field ("Grid, step: must be above 0 metres"), all at once.

#include "site/sitesettings.h"
#include "sitewindow/sourcestablemodel.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace talvex::sitewindow {

// Lists of numbers are separated by blanks and by the list separator: ';' where the
// decimal separator is ',', else ','.
QChar ListSeparator(char decimalSeparator);
QString ListText(const std::vector<double> &values, char decimalSeparator);

struct GroupTexts
{
    QString name;
    QString substances; // "NO2+SO2"
};

// One row of the page's table of substances: a substance the sources emit, in the order
// they first name it, with the MAC of the first source of it.
struct SubstanceRow
{
    QString substance;
    QString mac;
};
std::vector<SubstanceRow> SubstancesOf(const std::vector<SourceRow> &sources);

struct SettingsTexts
{
    bool extentGiven = false;
    std::array<QString, 4> extent; // x min, y min, x max, y max
    bool stepGiven = false;
    QString step;
    bool directionsListed = false; // else every directionStep degrees
    QString directionStep;
    QString directions;
    site::SpeedRule speedRule = site::SpeedRule::Method;
    QString speeds; // read only for SpeedRule::List
    QString uStar;  // empty: none
    QString levels;
    QString backdrop; // a raster's path; empty: none
    std::vector<GroupTexts> groups;
    // Substance -> background as typed. A substance no source emits at the moment keeps
    // its text for when one does again, but is not read.
    std::map<QString, QString> backgrounds;
};

SettingsTexts TextsOf(const site::SiteSettings &settings, char decimalSeparator);

// Where the refused values of the page's tables are: the substances whose background and
// the groups (rows from 0) that a problem names.
struct SettingsMarks
{
    std::set<QString> backgrounds;
    std::set<int> groups;
};

// The settings the texts give for a site whose sources emit `substances`; nullopt after
// adding each bad value to `problems` (and, given `marks`, where it is). A number takes
// '.' or ',' as its decimal separator; `decimalSeparator` decides the list separator.
std::optional<site::SiteSettings> SettingsOf(const SettingsTexts &texts, const std::vector<SubstanceRow> &substances,
                                             char decimalSeparator, QStringList &problems,
                                             SettingsMarks *marks = nullptr);

// The protection zone's part of the Settings page, as typed. The required width comes from
// the plant's class or is typed in metres; a site without either is checked against its
// outline itself.
struct ZoneTexts
{
    // 0: no class nor width; 1 to 5: the class; ZoneWidthChoice: the width typed.
    int widthChoice = 0;
    QString width;
    int rhumbs = 8;
    QString windRose; // empty: none
    QString boundaryStep;

    bool operator==(const ZoneTexts &) const = default;
};
inline constexpr int ZoneWidthChoice = 6;

ZoneTexts ZoneTextsOf(const site::ProtectionZoneSettings &zone, char decimalSeparator);

// The zone's settings the texts give; nullopt after adding each bad value to `problems`.
std::optional<site::ProtectionZoneSettings> ZoneSettingsOf(const ZoneTexts &texts, char decimalSeparator,
                                                           QStringList &problems);

} // namespace talvex::sitewindow
