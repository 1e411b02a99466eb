/*
 * Runs talvex-batch's --site mode, from the command line and the site file to the printed
 * summaries, the written files and the exit status. ParseOptions turns the arguments into Options,
 * refusing bad values and pairings as UsageError. The site file is read, command-line points and
 * outline replace the stored ones, and Merged lays each given option over the stored settings.
 * RunSiteCommand then prepares the grid, computes the fields or lets a caller's FieldComputer do
 * it, prints each layer's summary, evaluates points and the protection zone, and writes the
 * outputs. Each failure maps to its own status, and --strict changes the status only after every
 * output is written.
 */
#include "site/sitecommand.h"

#include "batchoutput/batchstatus.h"
#include "batchoutput/outputname.h"
#include "calc/fpfault.h"
#include "calc/numbertext.h"
#include "platform/memory/availablememory.h"
#include "platform/text/printabletext.h"
#include "site/checkfiles.h"
#include "site/checkinputs.h"
#include "site/checksummary.h"
#include "site/sitedocument.h"
#include "site/sitefiles.h"
#include "site/siteoutputs.h"
#include "site/sitereader.h"
#include "site/sitesettings.h"
#include "site/sitesummary.h"
#include "site/sourcecheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <locale>
#include <map>
#include <new>
#include <optional>
#include <ostream>
#include <utility>

namespace talvex::site {

namespace {

// The decimal separator of the user's locale (LC_NUMERIC), as talvex-batch writes one
// stack's numbers with; the C locale the tool keeps for reading numbers is left alone.
char UsersDecimalSeparator()
{
    // std::locale("") is the user's environment locale. It is built only to read its decimal
    // point, so the global locale is left unchanged.
    try {
        const std::locale users("");
        return DecimalSeparatorFrom(std::string(1, std::use_facet<std::numpunct<char>>(users).decimal_point()));
    } catch (const std::runtime_error &) {
        // A locale the system does not have: the C library's own.
        return '.';
    }
}

// A type of its own so that only argument problems end the run with the usage status. Other
// runtime errors pass by the handlers that catch it.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Empty parts are kept for the caller to judge: "1,,2" gives "1", "" and "2", and "" gives one
// empty part.
std::vector<std::string> Split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos)
            return parts;
        begin = end + 1;
    }
}

// The decimal separator is '.' whatever the locale. A floating-point fault while parsing is
// treated as not a number, and infinities and NaN are refused, so every number option holds a
// finite value.
double NumberOf(const std::string &text, const std::string &option)
{
    std::optional<double> value;
    try {
        value = ParseNumber(text, '.');
    } catch (const FloatingPointFault &) {
    }
    if (!value || !std::isfinite(*value))
        throw UsageError(option + ": \"" + text + "\" is not a number (use '.' as the decimal separator)");
    return *value;
}

std::vector<double> NumbersOf(const std::string &text, const std::string &option)
{
    std::vector<double> values;
    for (const std::string &part : Split(text, ','))
        values.push_back(NumberOf(part, option));
    return values;
}

// The option's values within the setting's limit; `subject` begins the message
// ("--step", "--wind-from:").
template <typename Values> void Require(Setting setting, const Values &values, const std::string &subject)
{
    // Every value must pass. One value out of range, for example one direction in a list, refuses
    // the whole option with the setting's rule.
    for (double value : values) {
        if (!Allows(setting, value))
            throw UsageError(subject + ' ' + RuleOf(setting));
    }
}

constexpr CornerNames GridCorners = {"XMIN", "YMIN", "XMAX", "YMAX"};

// Holds both the settings the command line gives and which options were given, because settings
// with defaults cannot show on their own whether they were set.
struct Options
{
    std::string sitePath;
    // What the command line gives; the rest comes from the site file (its stored settings or
    // the defaults).
    SiteSettings settings;
    // These flags record the options given whose settings cannot show it, so Merged replaces only
    // those stored settings.
    bool directionsGiven = false;
    bool directionStepGiven = false;
    bool speedsGiven = false;
    bool uStarGiven = false;
    std::optional<std::string> field;
    std::optional<std::string> isolines;
    bool levelsGiven = false;
    std::optional<std::string> picture;
    std::optional<std::string> report;
    // A warning (a source's plausibility, the grid's step or edge) ends the run with its
    // own status, once everything is written.
    bool strict = false;
    std::optional<std::string> points;
    std::optional<std::string> pointsOut;
    std::optional<std::string> contributionsOut;
    std::optional<std::string> outline;
    std::optional<std::string> protectionZone;
    // The options of the protection zone given, to refuse them without an outline.
    std::vector<std::string> zoneOptions;
    // The report's title block.
    CaseDescription about;
    bool shades = false;
    std::optional<std::string> backdrop;
};

Options ParseOptions(const std::vector<std::string> &args)
{
    Options options;
    // Flags taking no value are handled first. Every other flag takes the next argument as its
    // value, so a value flag at the end of the list is refused.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &flag = args[i];
        if (flag == "--strict") {
            options.strict = true;
            continue;
        }
        if (flag == "--below-mac-shades") {
            options.shades = true;
            continue;
        }
        // A last argument that does not start with "--" is not a flag at all, so it is called
        // unknown rather than short of a value.
        if (i + 1 >= args.size())
            throw UsageError(flag == "--site" ? "--site needs a file name"
                                              : (flag.rfind("--", 0) == 0
                                                     ? flag + " needs a value (see --help)"
                                                     : "unknown argument '" + flag + "' with --site (see --help)"));
        const std::string &value = args[++i];
        if (flag == "--site") {
            options.sitePath = value;
        } else if (flag == "--grid") {
            // The four corners are XMIN, YMIN, XMAX, YMAX. Each corner is checked against the
            // setting's limit first, then IsExtent checks how they relate to one another.
            const std::vector<double> corners = NumbersOf(value, flag);
            if (corners.size() != 4)
                throw UsageError("--grid needs " + ExtentCorners(GridCorners));
            const std::array<double, 4> extent = {corners[0], corners[1], corners[2], corners[3]};
            Require(Setting::Extent, extent, flag + ':');
            if (!IsExtent(extent))
                throw UsageError("--grid: " + ExtentRule(GridCorners));
            options.settings.extent = extent;
        } else if (flag == "--step") {
            options.settings.step = NumberOf(value, flag);
            // A one-element array lets the same Require serve single values and lists.
            Require(Setting::Step, std::array{*options.settings.step}, flag);
        } else if (flag == "--wind-from") {
            options.directionsGiven = true;
            // "all" clears the list. The directions then come from the whole circle at the
            // direction step.
            if (value == "all") {
                options.settings.directions.reset();
            } else {
                options.settings.directions = NumbersOf(value, flag);
                Require(Setting::Directions, *options.settings.directions, flag + ':');
            }
        } else if (flag == "--wind-step") {
            options.settings.directionStep = NumberOf(value, flag);
            options.directionStepGiven = true;
            Require(Setting::DirectionStep, std::array{options.settings.directionStep}, flag);
        } else if (flag == "--wind-speeds") {
            options.speedsGiven = true;
            // "auto" was the name of the `stacks` set before there was a choice.
            const std::optional<SpeedRule> rule = value == "auto" ? SpeedRule::Stacks : SpeedRuleNamed(value);
            // A named set other than the list chooses that set. Anything else, a name of the list
            // included, is read as numbers, checked, sorted without repeats and kept as floats.
            if (rule && rule != SpeedRule::List) {
                options.settings.speedRule = *rule;
            } else {
                const std::vector<double> given = NumbersOf(value, flag);
                Require(Setting::Speeds, given, flag + ':');
                std::vector<float> speeds(given.begin(), given.end());
                SortWithoutRepeats(speeds);
                options.settings.speedRule = SpeedRule::List;
                options.settings.speeds = speeds;
            }
        } else if (flag == "--u-star") {
            options.uStarGiven = true;
            const double uStar = NumberOf(value, flag);
            Require(Setting::UStar, std::array{uStar}, flag);
            options.settings.uStar = static_cast<float>(uStar);
        } else if (flag == "--background") {
            // Only the first '=' splits: the substance name is what comes before it and must not
            // be empty. A substance given twice keeps the last value.
            const auto equals = value.find('=');
            if (equals == std::string::npos || equals == 0)
                throw UsageError("--background needs SUBSTANCE=VALUE");
            const double level = NumberOf(value.substr(equals + 1), flag);
            Require(Setting::Background, std::array{level}, flag + ": the value");
            options.settings.background[value.substr(0, equals)] = level;
        } else if (flag == "--group") {
            const auto equals = value.find('=');
            // Both the name and the substance list must be non-empty. The list is split on '+'
            // with each part kept as written.
            if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
                throw UsageError("--group needs NAME=SUBSTANCE+SUBSTANCE...");
            options.settings.groups.push_back({value.substr(0, equals), Split(value.substr(equals + 1), '+')});
        } else if (flag == "--field") {
            // File extensions are checked here, so a bad output name is refused before anything is
            // read or calculated.
            if (!RasterFormatOfPath(value))
                throw UsageError("--field " + value + ": the file name must end in " + rasterExtensionList());
            options.field = value;
        } else if (flag == "--isolines") {
            if (!zones::ZoneFormatOfPath(value))
                throw UsageError("--isolines " + value + ": the file name must end in " + zones::zoneExtensionList());
            options.isolines = value;
        } else if (flag == "--levels") {
            options.settings.levels = NumbersOf(value, flag);
            options.levelsGiven = true;
            Require(Setting::Levels, options.settings.levels, flag + ':');
            SortWithoutRepeats(options.settings.levels);
        } else if (flag == "--site-map") {
            if (const std::optional<std::string> problem = outputNameProblem(flag, value))
                throw UsageError(*problem);
            options.picture = value;
        } else if (flag == "--site-report") {
            if (const std::optional<std::string> problem = outputNameProblem(flag, value))
                throw UsageError(*problem);
            options.report = value;
        } else if (flag == "--points") {
            // The points file is only named here; it is read once the site file's coordinate
            // system is known.
            options.points = value;
        } else if (flag == "--points-out") {
            if (!PointsFormatOfPath(value))
                throw UsageError("--points-out " + value + ": the file name must end in " + pointsExtensionList());
            options.pointsOut = value;
        } else if (flag == "--contributions-out") {
            if (!HasSourcesExtension(value, ContributionsFormat))
                throw UsageError("--contributions-out " + value + ": the file name must end in "
                                 + sourcesFormatInfo(ContributionsFormat).extensions.front());
            options.contributionsOut = value;
        } else if (flag == "--plant-outline") {
            options.outline = value;
        } else if (flag == "--zone-class") {
            const double zoneClass = NumberOf(value, flag);
            // A class must be a whole number that ZoneWidthOfClass knows. 2 passes, while 2.5 is
            // refused before the lookup.
            if (zoneClass != std::floor(zoneClass) || !ZoneWidthOfClass(static_cast<int>(zoneClass)))
                throw UsageError("--zone-class must be a class from 1 to 5");
            options.settings.zone.zoneClass = static_cast<int>(zoneClass);
            // Every zone option is recorded. CheckChecks refuses them without an outline, and
            // Merged replaces only the zone settings given.
            options.zoneOptions.push_back(flag);
        } else if (flag == "--zone-width") {
            options.settings.zone.width = NumberOf(value, flag);
            Require(Setting::ZoneWidth, std::array{*options.settings.zone.width}, flag);
            options.zoneOptions.push_back(flag);
        } else if (flag == "--rhumbs") {
            const double rhumbs = NumberOf(value, flag);
            // Only 8 and 16 pass: 12 and 8.5 are both refused.
            if (rhumbs != std::floor(rhumbs) || !IsRhumbCount(static_cast<int>(rhumbs)))
                throw UsageError("--rhumbs must be 8 or 16");
            options.settings.zone.rhumbs = static_cast<int>(rhumbs);
            options.zoneOptions.push_back(flag);
        } else if (flag == "--wind-rose") {
            // The rose's length is not checked here, because the rhumbs it must match may still
            // come from the site file. CheckChecks checks it after merging.
            options.settings.zone.windRose = NumbersOf(value, flag);
            Require(Setting::WindRose, options.settings.zone.windRose, flag + ':');
            options.zoneOptions.push_back(flag);
        } else if (flag == "--boundary-step") {
            options.settings.zone.boundaryStep = NumberOf(value, flag);
            Require(Setting::BoundaryStep, std::array{options.settings.zone.boundaryStep}, flag);
            options.zoneOptions.push_back(flag);
        } else if (flag == "--protection-zone") {
            if (!HasSourcesExtension(value, ProtectionZoneFormat))
                throw UsageError("--protection-zone " + value + ": the file name must end in "
                                 + sourcesFormatInfo(ProtectionZoneFormat).extensions.front());
            options.protectionZone = value;
            options.zoneOptions.push_back(flag);
        } else if (flag == "--backdrop") {
            options.backdrop = value;
        } else if (flag == "--report-site") {
            options.about.site = value;
        } else if (flag == "--report-author") {
            options.about.author = value;
        } else {
            throw UsageError("unknown argument '" + flag + "' with --site (see --help)");
        }
    }
    // Checked after the loop, so --site may appear anywhere among the arguments.
    if (options.sitePath.empty())
        throw UsageError("--site needs a file name");
    // Directions hold a list only when --wind-from gave one, and the step applies only to all
    // directions. This also makes sure a given --wind-step always comes with all directions.
    if (options.directionStepGiven && options.settings.directions)
        throw UsageError("--wind-step goes with --wind-from all, not with a list of directions");
    // Levels only shape the isolines, the picture and the report, so without one of them they
    // would do nothing.
    if (options.levelsGiven && !options.isolines && !options.picture && !options.report)
        throw UsageError("--levels needs --isolines, --site-map or --site-report");
    const ProtectionZoneSettings &zone = options.settings.zone;
    // Only the command line is checked here. A stored class with a given width does not clash,
    // because Merged lets either flag replace both.
    if (zone.zoneClass && zone.width)
        throw UsageError("give the plant's --zone-class or its --zone-width, not both");
    // The backdrop and the shades are drawn only on the picture's and the report's maps.
    if (options.backdrop && !options.picture && !options.report)
        throw UsageError("--backdrop needs --site-map or --site-report");
    if (options.shades && !options.picture && !options.report)
        throw UsageError("--below-mac-shades needs --site-map or --site-report");
    if ((!options.about.site.empty() || !options.about.author.empty()) && !options.report)
        throw UsageError("--report-site and --report-author need --site-report");
    return options;
}

bool Given(const Options &options, const char *flag)
{
    return std::find(options.zoneOptions.begin(), options.zoneOptions.end(), flag) != options.zoneOptions.end();
}

// What needs points or an outline has them, from the command line or the site file, and the
// rose fits the rhumbs it is used with.
void CheckChecks(const Options &options, const SiteDocument &site, const ProtectionZoneSettings &zone)
{
    // The points are checked in the site document, after command-line points replaced any stored
    // ones, so points stored in the site file count.
    if ((options.pointsOut || options.contributionsOut) && site.points.empty())
        throw UsageError(std::string(options.pointsOut ? "--points-out" : "--contributions-out")
                         + " needs --points (or points stored in the site file)");
    // The first zone option given is the one named in the message.
    if (!options.zoneOptions.empty() && !site.outline)
        throw UsageError(options.zoneOptions.front()
                         + " needs --plant-outline (or an outline stored in the site file)");
    // The rose is checked with the rhumbs in force after merging, so a rose given alone is checked
    // against the rhumbs stored in the site file.
    if (!zone.windRose.empty()) {
        if (const std::optional<std::string> problem = WindRoseProblem(zone.windRose, zone.rhumbs))
            throw UsageError("--wind-rose: " + *problem);
    }
}

// The backdrop stored with the site, a relative path taken from the site file's folder;
// empty when none is.
std::string StoredBackdropPath(const std::string &sitePath, const SiteSettings &settings)
{
    if (settings.backdrop.empty())
        return {};
    const std::filesystem::path stored(settings.backdrop);
    // A stored plan.tif beside /data/site.gpkg gives /data/plan.tif; an absolute path is kept as
    // it is.
    return stored.is_absolute() ? stored.string() : (std::filesystem::path(sitePath).parent_path() / stored).string();
}

// The site file's settings with what the command line gives in their place: each option
// given replaces its setting, a background or a group replaces the one of its name.
SiteSettings Merged(SiteSettings stored, const Options &options)
{
    const SiteSettings &given = options.settings;
    if (given.extent)
        stored.extent = given.extent;
    if (given.step)
        stored.step = given.step;
    // Given as "all", the directions are nullopt, and that replaces a stored list. --wind-step
    // alone does the same, since ParseOptions refused a step given with a list.
    if (options.directionsGiven || options.directionStepGiven)
        stored.directions = given.directions;
    if (options.directionStepGiven)
        stored.directionStep = given.directionStep;
    // The speed set and its list go together, so a named set given replaces a stored list as well.
    if (options.speedsGiven) {
        stored.speedRule = given.speedRule;
        stored.speeds = given.speeds;
    }
    if (options.uStarGiven)
        stored.uStar = given.uStar;
    for (const auto &[substance, value] : given.background)
        stored.background[substance] = value;
    // A stored group named again on the command line is dropped and the given one appended, so it
    // moves to the end. Stored groups of other names keep their order.
    const auto givenAgain = [&](const Group &stored) {
        return std::any_of(given.groups.begin(), given.groups.end(),
                           [&](const Group &group) { return group.name == stored.name; });
    };
    stored.groups.erase(std::remove_if(stored.groups.begin(), stored.groups.end(), givenAgain), stored.groups.end());
    stored.groups.insert(stored.groups.end(), given.groups.begin(), given.groups.end());
    if (options.levelsGiven)
        stored.levels = given.levels;
    // The class and the width replace each other.
    if (Given(options, "--zone-class") || Given(options, "--zone-width")) {
        stored.zone.zoneClass = given.zone.zoneClass;
        stored.zone.width = given.zone.width;
    }
    if (Given(options, "--rhumbs"))
        stored.zone.rhumbs = given.zone.rhumbs;
    if (Given(options, "--wind-rose"))
        stored.zone.windRose = given.zone.windRose;
    if (Given(options, "--boundary-step"))
        stored.zone.boundaryStep = given.zone.boundaryStep;
    return stored;
}

// The output that would write over the site file, losing the sources, as a message, or
// nothing. Throws SiteError when two layers would write one file (LayerFileNames).
std::optional<std::string> SiteFileOverwritten(const Options &options, const std::vector<Layer> &layers)
{
    // Each flag's name gives one file per layer, so every file an output would write is compared,
    // not only the name given.
    std::vector<std::pair<const char *, std::string>> written;
    for (const auto &[flag, output] : {std::pair{"--field", &options.field}, std::pair{"--isolines", &options.isolines},
                                       std::pair{"--site-map", &options.picture}}) {
        if (*output) {
            for (std::string &name : LayerFileNames(**output, layers))
                written.emplace_back(flag, std::move(name));
        }
    }
    if (options.report)
        written.emplace_back("--site-report", *options.report);
    for (const auto &[flag, name] : written) {
        // equivalent compares the files themselves, so another spelling of the site file's path is
        // caught too. The error_code form gives false, not an exception, when the output does not
        // exist yet.
        if (std::error_code unknown; std::filesystem::equivalent(name, options.sitePath, unknown))
            return flag + std::string(" would write ") + text::printable(name) + ", which is the site file "
                   + text::printable(options.sitePath) + "; give the output another name";
    }
    return std::nullopt;
}

} // namespace

// The text --help prints. Its statuses and defaults are the ones RunSiteCommand and ParseOptions
// use.
std::string SiteUsage()
{
    return "Site of many stacks:\n"
           "  talvex-batch --site FILE [--grid XMIN,YMIN,XMAX,YMAX] [--step M]\n"
           "      [--wind-from all|DEG[,DEG...]] [--wind-step DEG]\n"
           "      [--wind-speeds method|stacks|U[,U...]] [--u-star U]\n"
           "      [--background SUBSTANCE=VALUE]... [--group NAME=SUBSTANCE+SUBSTANCE...]...\n"
           "      [--field FILE] [--isolines FILE [--levels L[,L...]]] [--site-map FILE.png]\n"
           "      [--site-report FILE [--report-site TEXT] [--report-author TEXT]] [--strict]\n"
           "      [--below-mac-shades] [--backdrop FILE]\n"
           "      [--points FILE [--points-out FILE] [--contributions-out FILE.csv]]\n"
           "      [--plant-outline FILE [--zone-class 1-5 | --zone-width M] [--rhumbs 8|16]\n"
           "       [--wind-rose P,P,...] [--boundary-step M] [--protection-zone FILE.gpkg]]\n"
           "\n"
           "Sums the ground-level concentrations of every stack of a site and takes, at each\n"
           "receptor of a grid, the worst case over the wind directions and speeds. The\n"
           "sources are read through GDAL from GeoJSON, GeoPackage, Shapefile, KML or CSV\n"
           "(columns x, y in metres or lon, lat in degrees), one point a source with the\n"
           "attributes name, substance, MAC, H, D, dT, M, W0, A, F (Xf optional). Every\n"
           "bad row is named with its attribute and reason; nothing is calculated then.\n"
           "A site file saved by the site window (GeoPackage) gives its stored settings,\n"
           "control points and plant's outline as the defaults of the options below; each\n"
           "option given replaces its setting, a --background or --group the one of its\n"
           "name.\n"
           "Numbers of these options use '.' as the decimal separator.\n"
           "  --grid             the receptors' rectangle in the sources' metres (default:\n"
           "                     the sources and where every stack's axial value falls\n"
           "                     below 5 % of MAC, at most 4 million receptors)\n"
           "  --step M           metres between receptors\n"
           "  --wind-from        directions the wind blows from, degrees (default all)\n"
           "  --wind-step DEG    step of all directions, 0.01 to 360 (default 1)\n"
           "  --wind-speeds      the speeds, m/s: method (default), each substance's and\n"
           "                     group's own 0.5, 0.5 Umc, Umc, 1.5 Umc and U*, with Umc\n"
           "                     its sources' Um weighted by Cm; stacks, each stack's Um\n"
           "                     and each substance's weighted Um (the set of sites saved\n"
           "                     without a choice); or a list, for every layer\n"
           "  --u-star U         the speed exceeded in 5 % of the year at the place, m/s:\n"
           "                     the method set's highest speed (default none)\n"
           "  --background       a substance's background concentration, mg/m^3\n"
           "  --group            a summation group: the sum of C/MAC of its substances\n"
           "  --field FILE       the worst-case field: .tif (GeoTIFF, Float32: value, share\n"
           "                     of MAC, worst direction, worst speed) or .xyz\n"
           "  --isolines FILE    lines of equal share of MAC: .geojson, .json, .kml (WGS84;\n"
           "                     need placed sources), .gpkg, .dxf\n"
           "  --levels L,...     isoline levels as shares of MAC\n"
           "                     (default 0.05,0.1,0.5,0.8,1,1.5,2,3)\n"
           "  --site-map FILE    a picture of the field (PNG): grey above MAC, isolines,\n"
           "                     sources, scale bar, legend\n"
           "  --site-report FILE the site report (PDF): one file under the name given,\n"
           "                     holding every substance and group, its numbers with the\n"
           "                     decimal separator of the locale (LC_NUMERIC)\n"
           "  --below-mac-shades the picture's and the report's maps shaded below MAC by the\n"
           "                     share of MAC, as the isolines are coloured\n"
           "  --backdrop FILE    a raster GDAL reads (a site plan, an orthophoto; local\n"
           "                     files only) laid faded under the picture's and the\n"
           "                     report's maps, reprojected to the sources' system\n"
           "                     (default: the one stored with the site)\n"
           "  --report-site, --report-author TEXT\n"
           "                     the site and the author, for the report's title block\n"
           "  --strict           a warning (a source's plausibility check, the grid's step\n"
           "                     or edge) ends the run with status 9, once every file is\n"
           "                     written\n"
           "  --points FILE      control points, read as the sources are: a point or x, y\n"
           "                     or lon, lat, with name and kind (residential, the default;\n"
           "                     boundary, recreation, medical or other). The criterion is\n"
           "                     MAC, 0.8 MAC for recreation and medical. Each layer's worst\n"
           "                     point and every point that fails are printed\n"
           "  --points-out FILE  per point and layer: name, kind, x, y, layer, value, unit,\n"
           "                     share_of_mac, criterion, share_of_criterion, passes,\n"
           "                     direction, speed, background; .csv, .gpkg, .geojson, .kml\n"
           "  --contributions-out FILE.csv  per point, layer and source: value and share\n"
           "  --plant-outline FILE  the plant's outline, one polygon: the protection zone's\n"
           "                     rhumb table and its boundary's largest values are printed\n"
           "  --zone-class N     the plant's class 1-5: a required width of 1000, 500, 300,\n"
           "                     100 or 50 m\n"
           "  --zone-width M     the required width in metres instead\n"
           "  --rhumbs 8|16      the rays from the outline's centroid (default 8): L0 from\n"
           "                     the outline's edge to the farthest point on the ray where a\n"
           "                     layer reaches MAC\n"
           "  --wind-rose P,...  % of the year the wind blows from each rhumb, N first and\n"
           "                     clockwise: L = L0 P / P0 with P0 = 100/n and P the wind\n"
           "                     blowing towards the rhumb, the correction of the 1986 norm\n"
           "  --boundary-step M  metres between the points evaluated on the required zone's\n"
           "                     boundary (default 100)\n"
           "  --protection-zone FILE.gpkg  layers outline, required_zone, calculated_zone,\n"
           "                     rhumbs and boundary_points\n"
           "A source's stack values must be numbers other than 0, with H, D, W0, MAC and M\n"
           "not negative; they take '.' or ',' as the decimal separator. Each source's\n"
           "plausibility findings are printed as warning: and note: lines.\n"
           "The field, isolines and picture are written once per substance and group: the\n"
           "name gets '_' and the substance or group name before the extension (field.tif:\n"
           "field_SO2.tif); names that would give one file (\"S O2\", \"S_O2\") are refused.\n"
           "The largest value of each substance and group, where and at which wind it\n"
           "occurs, each source's contribution to it and the area at or above MAC are\n"
           "printed. A warning on standard error says when the step exceeds half of a\n"
           "stack's Xm (its largest value may fall between receptors) or the zone at or\n"
           "above MAC reaches the grid's edge; the automatic grid refuses a step that\n"
           "would miss a stack's largest value. Exit status: 0 done, 1 bad arguments, 2\n"
           "invalid sources, points or zone, 3 floating-point fault, 6 the picture, 7 the\n"
           "report, 9 a warning and --strict, 10 the site file, points or outline cannot be\n"
           "read, 11 an output file of the site could not be written, 14 not enough memory\n"
           "for the grid asked for.\n";
}

int RunSiteCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
                   const FieldComputer &compute, const std::string &program)
{
    // Each message to err begins with the program's name.
    const std::string Program = program + ": ";
    // --help anywhere wins over every other argument, even invalid ones, because it is looked for
    // before parsing.
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        out << SiteUsage();
        return BatchOk;
    }
    Options options;
    try {
        options = ParseOptions(args);
    } catch (const UsageError &error) {
        err << Program << error.what() << '\n';
        return BatchUsageError;
    }

    SiteDocument sources;
    try {
        // A SiteFileError lists bad rows and counts as invalid input. Any other SiteError means
        // the file could not be read, and running out of memory on the sources has its own status.
        sources = ReadSiteDocument(options.sitePath);
    } catch (const SiteFileError &error) {
        err << Program << error.what() << '\n';
        return BatchInvalidInput;
    } catch (const SiteError &error) {
        err << Program << text::printable(error.what()) << '\n';
        return BatchSiteFileError;
    } catch (const std::bad_alloc &) {
        err << Program << "the sources of " << text::printable(options.sitePath) << " need more memory than there is\n";
        return BatchOutOfMemory;
    }

    try {
        // Points and an outline given on the command line replace the stored ones. They are read
        // into the site file's system so they lie in the same metres as the sources.
        if (options.points)
            sources.points = ReadControlPoints(*options.points, sources.systemWkt);
        if (options.outline)
            sources.outline = ReadPlantOutline(*options.outline, sources.systemWkt);
    } catch (const SiteFileError &error) {
        // One line a bad row, each made printable where it was written.
        err << Program << error.what() << '\n';
        return BatchInvalidInput;
    } catch (const SiteError &error) {
        err << Program << text::printable(error.what()) << '\n';
        return BatchSiteFileError;
    }

    // The main window's plausibility checks of every source, as the single stack prints
    // them; before the grid is chosen, which a doubtful source can make huge.
    const std::vector<SourceFinding> findings = SourceFindings(sources.sources, '.');
    // The findings are kept for --strict and the report, as well as printed here.
    for (const SourceFinding &finding : findings)
        err << GradeName(finding.finding.grade) << ": " << SourceFindingText(finding, sources.sources) << '\n';

    // Only the settings are moved out of the document; its points, outline, system and layer note
    // are used later.
    const SiteSettings settings = Merged(std::move(sources.settings), options);
    const std::string sitePath = text::printable(options.sitePath);
    try {
        // Checked after merging, so what the site file stores can satisfy an option's needs.
        CheckChecks(options, sources, settings.zone);
    } catch (const UsageError &error) {
        err << Program << error.what() << '\n';
        return BatchUsageError;
    }
    PreparedSite prepared;
    std::vector<LayerField> fields;
    bool warned = false;
    // Every warning goes through here, so --strict sees each one, whether it came from preparing
    // the site or from the summaries.
    const auto warn = [&err, &warned](const std::string &text) {
        err << "warning: " << text << '\n';
        warned = true;
    };
    try {
        // Progress in tenths, once each; the automatic grid of a large site takes a while
        // before the first tile.
        const auto tenths = [&err, Program](const char *what) {
            // Each callback keeps its own last tenth. 10 % to 90 % are printed once each and 100 %
            // never; with 37 of 100 done it prints 30 %. It returns true every time.
            return [&err, Program, what, last = 0](std::size_t done, std::size_t total) mutable {
                // A total of 0 gives tenth 0, so nothing is divided by zero and nothing is
                // printed.
                const int tenth = total ? static_cast<int>(done * 10 / total) : 0;
                if (tenth > last && tenth < 10)
                    err << Program << what << tenth * 10 << " %\n";
                last = std::max(last, tenth);
                return true;
            };
        };
        prepared = PrepareSite(std::move(sources.sources), settings, tenths("choosing the grid: "));
        const Site &site = prepared.site;
        const WindSet &wind = prepared.wind;
        const Grid &grid = prepared.grid;
        const std::string &gridHow = prepared.gridHow;
        // Found before the long part.
        if (const std::optional<std::string> problem = SiteFileOverwritten(options, prepared.layers)) {
            err << Program << *problem << '\n';
            return BatchUsageError;
        }
        out << "Site: " << site.sources.size() << " sources from " << sitePath
            << (sources.layerNote.empty() ? "" : " (" + text::printable(sources.layerNote) + ")") << ", positions in "
            << sources.systemName << '\n';
        out << "Grid: " << grid.columns << " x " << grid.rows << " receptors from (" << SummaryCoordinate(grid.xMin)
            << ", " << SummaryCoordinate(grid.yMin) << ") to (" << SummaryCoordinate(grid.xMax()) << ", "
            << SummaryCoordinate(grid.yMax()) << ") every " << SummaryNumber(grid.step) << " m (" << gridHow << ")\n";
        out << "Wind: " << wind.directions.size() << " directions";
        // Directions are nullopt when all of them are used at the step; a list prints only its
        // count.
        if (!settings.directions)
            out << " every " << SummaryNumber(settings.directionStep) << " deg";
        out << '\n';
        for (const Layer &layer : prepared.layers)
            out << LayerSpeedsText(layer, wind, prepared.speedRule) << '\n';
        out.flush();
        for (const std::string &note : prepared.notes)
            err << "note: " << note << '\n';
        for (const std::string &warning : prepared.warnings)
            warn(warning);

        // The fields must fit beside what the process holds; refused before the long part
        // rather than failing in it or making the system end the process.
        RequireMemoryForFields(grid, prepared.layers.size(), memory::availableBytes());

        // A second counter of its own, so the calculation's tenths start from zero again.
        const SiteProgress progress = tenths("calculating the site: ");
        // With no FieldComputer the fields are computed here. A computer that gives no fields ends
        // the run with status 0 and no summaries or files.
        if (!compute) {
            fields = ComputeSiteField(site, prepared.layers, wind, grid, 0, progress);
        } else if (std::optional<std::vector<LayerField>> computed =
                       compute(site, prepared.layers, wind, grid, progress)) {
            fields = std::move(*computed);
        } else {
            return BatchOk;
        }
    } catch (const TooManyReceptors &) {
        const std::string step = settings.step ? SummaryNumber(*settings.step) : std::string();
        // With neither --grid nor --step given, the grid came from the site file, so only a larger
        // --step is suggested. Otherwise the message names the options given.
        if (!options.settings.extent && !options.settings.step) {
            err << Program << "the grid stored in " << sitePath << " has more than " << ReceptorLimit
                << " receptors; choose a larger step with --step\n";
        } else {
            // settings.extent is the merged one, so a stored extent with a given step is reported
            // as --grid and --step.
            err << Program << (settings.extent ? std::string("--grid and --step give") : "--step " + step + " gives")
                << " more than " << ReceptorLimit << " receptors; choose a larger step\n";
        }
        return BatchUsageError;
    } catch (const SiteOutOfMemory &error) {
        err << Program << error.what() << '\n';
        return BatchOutOfMemory;
    } catch (const SiteError &error) {
        err << Program << text::printable(error.what()) << '\n';
        return BatchInvalidInput;
    } catch (const SourceFault &fault) {
        err << Program << text::printable(fault.what()) << ".\n";
        return BatchCalculationFault;
    } catch (const std::bad_alloc &) {
        // This reports the grid and the layer count as PrepareSite left them.
        err << Program << "the field of " << prepared.grid.columns << " x " << prepared.grid.rows << " receptors for "
            << prepared.layers.size()
            << " substances and groups needs more memory than there is; choose a larger step or a smaller grid\n";
        return BatchOutOfMemory;
    }

    const Site &site = prepared.site;
    const std::vector<Layer> &layers = prepared.layers;
    const WindSet &wind = prepared.wind;
    const Grid &grid = prepared.grid;
    std::vector<LayerSummary> summaries;
    // fields[k] belongs to layers[k], as the calculation gives them in the layers' order.
    for (std::size_t k = 0; k < layers.size(); ++k) {
        summaries.push_back(SummaryOf(site, layers[k], fields[k], wind, grid));
        PrintSummary(out, summaries.back());
    }
    out.flush();
    // The edge warnings follow the flushed summaries, so stdout's tables come before them.
    for (const LayerSummary &summary : summaries) {
        if (const std::string warning = EdgeWarning(summary); !warning.empty())
            warn(warning);
    }

    std::optional<ControlPointResult> points;
    std::optional<ProtectionZoneResult> zone;
    try {
        // Evaluated after the fields, since the protection zone traces its calculated zone from
        // them.
        if (!sources.points.empty()) {
            points = EvaluateControlPoints(site, layers, wind, sources.points);
            PrintControlPoints(out, *points);
        }
        if (sources.outline) {
            // The zone settings are the merged ones, so a stored class, rhumbs and rose apply
            // unless the command line replaced them.
            zone = ComputeProtectionZone(site, layers, wind, grid, fields, *sources.outline, settings.zone);
            PrintProtectionZone(out, *zone);
        }
    } catch (const SiteError &error) {
        err << Program << error.what() << '\n';
        return BatchInvalidInput;
    } catch (const SourceFault &fault) {
        err << Program << fault.what() << ".\n";
        return BatchCalculationFault;
    }
    out.flush();

    // One placement carries the site's system for every output written below.
    const FieldPlacement placement{sources.systemWkt};
    SiteRun run{site,
                layers,
                wind,
                grid,
                fields,
                summaries,
                placement,
                sources.systemName,
                settings.levels,
                prepared.speedRule,
                findings,
                nullptr,
                nullptr,
                options.shades};
    // The pointers refer to the optionals in this function, which stay alive until every output is
    // written.
    run.points = points ? &*points : nullptr;
    run.zone = zone ? &*zone : nullptr;
    // The backdrop given, or the one stored with the site (from the site file's folder).
    std::optional<Backdrop> backdrop;
    const std::string backdropPath =
        options.backdrop ? *options.backdrop : StoredBackdropPath(options.sitePath, settings);
    // The backdrop is read only when an output would show it. A failure ends with the picture's
    // status when a picture was asked for, else the report's.
    if (!backdropPath.empty() && (options.picture || options.report)) {
        try {
            backdrop = ReadSiteBackdrop(backdropPath, grid, placement);
        } catch (const SiteError &error) {
            // The outputs that would show it cannot be written.
            err << Program << text::printable(error.what()) << '\n';
            return options.picture ? BatchPictureError : BatchReportError;
        }
        run.backdrop = &*backdrop;
    }
    try {
        if (options.field) {
            WriteFieldFiles(*options.field, *RasterFormatOfPath(*options.field), layers, fields, wind, grid, placement);
        }
        if (options.isolines) {
            WriteIsolineFiles(*options.isolines, *zones::ZoneFormatOfPath(*options.isolines), layers, fields, grid,
                              settings.levels, placement);
        }
        // points is set here: CheckChecks refused --points-out and --contributions-out without
        // points, so EvaluateControlPoints ran.
        if (options.pointsOut)
            WriteControlPointsFile(*options.pointsOut, *points, placement);
        if (options.contributionsOut)
            WriteContributionsFile(*options.contributionsOut, *points);
        // zone is set here: --protection-zone is a zone option, so CheckChecks required an outline
        // and the zone was computed.
        if (options.protectionZone)
            WriteProtectionZoneFile(*options.protectionZone, *zone, placement);
        if (options.picture) {
            if (const std::optional<std::string> problem = WriteSitePictures(*options.picture, run)) {
                err << Program << *problem << '\n';
                return BatchPictureError;
            }
        }
        if (options.report) {
            // The report's numbers use the user's decimal separator, while parsing stays with '.'.
            const SiteReportDetails details{options.about, UsersDecimalSeparator()};
            if (const std::optional<std::string> problem = WriteSiteReport(*options.report, run, details)) {
                err << Program << *problem << '\n';
                return BatchReportError;
            }
        }
    } catch (const SiteOutOfMemory &error) {
        err << Program << text::printable(error.what()) << '\n';
        return BatchOutOfMemory;
    } catch (const SiteError &error) {
        err << Program << text::printable(error.what()) << '\n';
        return BatchSiteOutputError;
    } catch (const std::bad_alloc &) {
        err << Program << "writing the outputs of " << grid.columns << " x " << grid.rows
            << " receptors needs more memory than there is\n";
        return BatchOutOfMemory;
    }
    // Every output is written first. Then --strict turns any warning, from preparing the site, the
    // summaries or a source finding graded as a warning, into status 9.
    return options.strict && (warned || HasWarning(findings)) ? BatchImplausible : BatchOk;
}

} // namespace talvex::site
