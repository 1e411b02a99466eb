#include "site/sitecommand.h"

#include "batchoutput/batchstatus.h"
#include "calc/fpfault.h"
#include "calc/numbertext.h"
#include "site/sitedocument.h"
#include "site/sitefiles.h"
#include "site/siteoutputs.h"
#include "site/sitereader.h"
#include "site/sitesettings.h"
#include "site/sitesummary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <locale>
#include <map>
#include <optional>
#include <ostream>

namespace talvex::site {

namespace {

// The decimal separator of the user's locale (LC_NUMERIC), as talvex-batch writes one
// stack's numbers with; the C locale the tool keeps for reading numbers is left alone.
char UsersDecimalSeparator()
{
    try {
        const std::locale users("");
        return DecimalSeparatorFrom(std::string(1, std::use_facet<std::numpunct<char>>(users).decimal_point()));
    } catch (const std::runtime_error &) {
        // A locale the system does not have: the C library's own.
        return '.';
    }
}

class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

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
    for (double value : values) {
        if (!Allows(setting, value))
            throw UsageError(subject + ' ' + RuleOf(setting));
    }
}

constexpr CornerNames GridCorners = {"XMIN", "YMIN", "XMAX", "YMAX"};

struct Options
{
    std::string sitePath;
    // What the command line gives; the rest comes from the site file (its stored settings or
    // the defaults).
    SiteSettings settings;
    bool directionsGiven = false;
    bool directionStepGiven = false;
    bool speedsGiven = false;
    bool uStarGiven = false;
    std::optional<std::string> field;
    std::optional<std::string> isolines;
    bool levelsGiven = false;
    std::optional<std::string> picture;
    std::optional<std::string> report;
    // The report's title block.
    CaseDescription about;
    bool shades = false;
    std::optional<std::string> backdrop;
};

Options ParseOptions(const std::vector<std::string> &args)
{
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &flag = args[i];
        if (flag == "--below-mac-shades") {
            options.shades = true;
            continue;
        }
        if (i + 1 >= args.size())
            throw UsageError(flag == "--site" ? "--site needs a file name"
                                              : (flag.rfind("--", 0) == 0
                                                     ? flag + " needs a value (see --help)"
                                                     : "unknown argument '" + flag + "' with --site (see --help)"));
        const std::string &value = args[++i];
        if (flag == "--site") {
            options.sitePath = value;
        } else if (flag == "--grid") {
            const std::vector<double> corners = NumbersOf(value, flag);
            if (corners.size() != 4)
                throw UsageError("--grid needs " + ExtentCorners(GridCorners));
            const std::array<double, 4> extent = {corners[0], corners[1], corners[2], corners[3]};
            if (!IsExtent(extent))
                throw UsageError("--grid: " + ExtentRule(GridCorners));
            options.settings.extent = extent;
        } else if (flag == "--step") {
            options.settings.step = NumberOf(value, flag);
            Require(Setting::Step, std::array{*options.settings.step}, flag);
        } else if (flag == "--wind-from") {
            options.directionsGiven = true;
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
            const auto equals = value.find('=');
            if (equals == std::string::npos || equals == 0)
                throw UsageError("--background needs SUBSTANCE=VALUE");
            const double level = NumberOf(value.substr(equals + 1), flag);
            Require(Setting::Background, std::array{level}, flag + ": the value");
            options.settings.background[value.substr(0, equals)] = level;
        } else if (flag == "--group") {
            const auto equals = value.find('=');
            if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
                throw UsageError("--group needs NAME=SUBSTANCE+SUBSTANCE...");
            options.settings.groups.push_back({value.substr(0, equals), Split(value.substr(equals + 1), '+')});
        } else if (flag == "--field") {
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
            options.picture = value;
        } else if (flag == "--site-report") {
            options.report = value;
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
    if (options.sitePath.empty())
        throw UsageError("--site needs a file name");
    if (options.directionStepGiven && options.settings.directions)
        throw UsageError("--wind-step goes with --wind-from all, not with a list of directions");
    if (options.levelsGiven && !options.isolines && !options.picture && !options.report)
        throw UsageError("--levels needs --isolines, --site-map or --site-report");
    if (options.backdrop && !options.picture && !options.report)
        throw UsageError("--backdrop needs --site-map or --site-report");
    if (options.shades && !options.picture && !options.report)
        throw UsageError("--below-mac-shades needs --site-map or --site-report");
    if ((!options.about.site.empty() || !options.about.author.empty()) && !options.report)
        throw UsageError("--report-site and --report-author need --site-report");
    return options;
}

// The backdrop stored with the site, a relative path taken from the site file's folder;
// empty when none is.
std::string StoredBackdropPath(const std::string &sitePath, const SiteSettings &settings)
{
    if (settings.backdrop.empty())
        return {};
    const std::filesystem::path stored(settings.backdrop);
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
    if (options.directionsGiven || options.directionStepGiven)
        stored.directions = given.directions;
    if (options.directionStepGiven)
        stored.directionStep = given.directionStep;
    if (options.speedsGiven) {
        stored.speedRule = given.speedRule;
        stored.speeds = given.speeds;
    }
    if (options.uStarGiven)
        stored.uStar = given.uStar;
    for (const auto &[substance, value] : given.background)
        stored.background[substance] = value;
    const auto givenAgain = [&](const Group &stored) {
        return std::any_of(given.groups.begin(), given.groups.end(),
                           [&](const Group &group) { return group.name == stored.name; });
    };
    stored.groups.erase(std::remove_if(stored.groups.begin(), stored.groups.end(), givenAgain), stored.groups.end());
    stored.groups.insert(stored.groups.end(), given.groups.begin(), given.groups.end());
    if (options.levelsGiven)
        stored.levels = given.levels;
    return stored;
}

} // namespace

std::string SiteUsage()
{
    return "Site of many stacks:\n"
           "  talvex-batch --site FILE [--grid XMIN,YMIN,XMAX,YMAX] [--step M]\n"
           "      [--wind-from all|DEG[,DEG...]] [--wind-step DEG]\n"
           "      [--wind-speeds method|stacks|U[,U...]] [--u-star U]\n"
           "      [--background SUBSTANCE=VALUE]... [--group NAME=SUBSTANCE+SUBSTANCE...]...\n"
           "      [--field FILE] [--isolines FILE [--levels L[,L...]]] [--site-map FILE.png]\n"
           "      [--site-report FILE.pdf [--report-site TEXT] [--report-author TEXT]]\n"
           "      [--below-mac-shades] [--backdrop FILE]\n"
           "\n"
           "Sums the ground-level concentrations of every stack of a site and takes, at each\n"
           "receptor of a grid, the worst case over the wind directions and speeds. The\n"
           "sources are read through GDAL from GeoJSON, GeoPackage, Shapefile, KML or CSV\n"
           "(columns x, y in metres or lon, lat in degrees), one point a source with the\n"
           "attributes name, substance, MAC, H, D, dT, M, W0, A, F (Xf optional). Every\n"
           "bad row is named with its attribute and reason; nothing is calculated then.\n"
           "A site file saved by the site window (GeoPackage) gives its stored settings as\n"
           "the defaults of the options below; each option given replaces its setting,\n"
           "a --background or --group the one of its name.\n"
           "Numbers of these options use '.' as the decimal separator.\n"
           "  --grid             the receptors' rectangle in the sources' metres (default:\n"
           "                     the sources and where every stack's axial value falls\n"
           "                     below 5 % of MAC, at most 4 million receptors)\n"
           "  --step M           metres between receptors\n"
           "  --wind-from        directions the wind blows from, degrees (default all)\n"
           "  --wind-step DEG    step of all directions (default 1)\n"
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
           "  --site-report FILE the site report (PDF), its numbers with the decimal\n"
           "                     separator of the locale (LC_NUMERIC)\n"
           "  --below-mac-shades the picture's and the report's maps shaded below MAC by the\n"
           "                     share of MAC, as the isolines are coloured\n"
           "  --backdrop FILE    a raster GDAL reads (a site plan, an orthophoto; local\n"
           "                     files only) laid faded under the picture's and the\n"
           "                     report's maps, reprojected to the sources' system\n"
           "                     (default: the one stored with the site)\n"
           "  --report-site, --report-author TEXT\n"
           "                     the site and the author, for the report's title block\n"
           "Every file is written once per substance and group: the name gets '_' and the\n"
           "substance or group name before the extension (field.tif: field_SO2.tif).\n"
           "The largest value of each substance and group, where and at which wind it\n"
           "occurs, each source's contribution to it and the area at or above MAC are\n"
           "printed. Exit status: 0 done, 1 bad arguments, 2 invalid sources, 3\n"
           "floating-point fault, 6 the picture, 7 the report, 10 the site file cannot be\n"
           "read, 11 a field or isoline file could not be written.\n";
}

int RunSiteCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
                   const FieldComputer &compute, const std::string &program)
{
    const std::string Program = program + ": ";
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
        sources = ReadSiteDocument(options.sitePath);
    } catch (const SiteFileError &error) {
        err << Program << error.what() << '\n';
        return BatchInvalidInput;
    } catch (const SiteError &error) {
        err << Program << error.what() << '\n';
        return BatchSiteFileError;
    }

    const SiteSettings settings = Merged(std::move(sources.settings), options);
    PreparedSite prepared;
    std::vector<LayerField> fields;
    try {
        // Progress in tenths, once each; the automatic grid of a large site takes a while
        // before the first tile.
        const auto tenths = [&err, Program](const char *what) {
            return [&err, Program, what, last = 0](std::size_t done, std::size_t total) mutable {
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
        out << "Site: " << site.sources.size() << " sources from " << options.sitePath
            << (sources.layerNote.empty() ? "" : " (" + sources.layerNote + ")") << ", positions in "
            << sources.systemName << '\n';
        out << "Grid: " << grid.columns << " x " << grid.rows << " receptors from (" << SummaryCoordinate(grid.xMin)
            << ", " << SummaryCoordinate(grid.yMin) << ") to (" << SummaryCoordinate(grid.xMax()) << ", "
            << SummaryCoordinate(grid.yMax()) << ") every " << SummaryNumber(grid.step) << " m (" << gridHow << ")\n";
        out << "Wind: " << wind.directions.size() << " directions";
        if (!settings.directions)
            out << " every " << SummaryNumber(settings.directionStep) << " deg";
        out << '\n';
        for (const Layer &layer : prepared.layers)
            out << LayerSpeedsText(layer, wind, prepared.speedRule) << '\n';
        out.flush();

        const SiteProgress progress = tenths("calculating the site: ");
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
        if (!options.settings.extent && !options.settings.step) {
            err << Program << "the grid stored in " << options.sitePath << " has more than " << ReceptorLimit
                << " receptors; choose a larger step with --step\n";
        } else {
            err << Program << (settings.extent ? std::string("--grid and --step give") : "--step " + step + " gives")
                << " more than " << ReceptorLimit << " receptors; choose a larger step\n";
        }
        return BatchUsageError;
    } catch (const SiteError &error) {
        err << Program << error.what() << '\n';
        return BatchInvalidInput;
    } catch (const SourceFault &fault) {
        err << Program << fault.what() << ".\n";
        return BatchCalculationFault;
    }

    const Site &site = prepared.site;
    const std::vector<Layer> &layers = prepared.layers;
    const WindSet &wind = prepared.wind;
    const Grid &grid = prepared.grid;
    std::vector<LayerSummary> summaries;
    for (std::size_t k = 0; k < layers.size(); ++k) {
        summaries.push_back(SummaryOf(site, layers[k], fields[k], wind, grid));
        PrintSummary(out, summaries.back());
    }
    out.flush();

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
                options.shades};
    // The backdrop given, or the one stored with the site (from the site file's folder).
    std::optional<Backdrop> backdrop;
    const std::string backdropPath =
        options.backdrop ? *options.backdrop : StoredBackdropPath(options.sitePath, settings);
    if (!backdropPath.empty() && (options.picture || options.report)) {
        try {
            backdrop = ReadSiteBackdrop(backdropPath, grid, placement);
        } catch (const SiteError &error) {
            // The outputs that would show it cannot be written.
            err << Program << error.what() << '\n';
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
    } catch (const SiteError &error) {
        err << Program << error.what() << '\n';
        return BatchSiteOutputError;
    }
    if (options.picture) {
        if (const std::optional<std::string> problem = WriteSitePictures(*options.picture, run)) {
            err << Program << *problem << '\n';
            return BatchPictureError;
        }
    }
    if (options.report) {
        const SiteReportDetails details{options.about, UsersDecimalSeparator()};
        if (const std::optional<std::string> problem = WriteSiteReport(*options.report, run, details)) {
            err << Program << *problem << '\n';
            return BatchReportError;
        }
    }
    return BatchOk;
}

} // namespace talvex::site
