/*
 * Stores a site in a GeoPackage and reads it back. WriteGeoPackage works on a staged path that
 * WriteStaged supplies and writes everything in one transaction: the sources layer first, then,
 * for a full site, the settings table, the control points, the outline and the results, and only
 * the layers that have content. Every writer throws SiteError on the first GDAL failure. Reading
 * takes the sources from ReadSiteSources, then parses the settings rows in table order through
 * SettingsReader::apply, then decodes the results arrays. The points and outline are read only
 * when IsSiteFile accepts the whole file.
 */
#include "site/sitedocument.h"

#include "site/checkinputs.h"
#include "site/shortesttext.h"
#include "site/siteformats.h"
#include "site/sitegdal.h"
#include "site/sitereader.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

namespace talvex::site {

namespace {

// These names identify the site's own layers. IsSiteFile accepts a file only when its layers carry
// these names, and the reader finds the settings table by this name, so changing one makes files
// already written unreadable as sites.
constexpr const char *SourcesLayer = "sources";
constexpr const char *SettingsTable = "site_settings";
constexpr const char *ResultsTable = "site_results";

// The stack attributes as the site reader reads them; Xf is written only where it is set
// (the reader refuses an Xf of 0 and reads a missing one as 0).
struct StackColumn
{
    const char *name;
    // Each entry pairs an attribute name with the field of SourceParameters it is read from. The
    // layer's columns are created in array order, after name and substance.
    float SourceParameters::*member;
};
constexpr StackColumn StackColumns[] = {
    {"MAC", &SourceParameters::MAC}, {"H", &SourceParameters::H}, {"D", &SourceParameters::D},
    {"dT", &SourceParameters::dT},   {"M", &SourceParameters::M}, {"W0", &SourceParameters::W0},
    {"A", &SourceParameters::A},     {"F", &SourceParameters::F}, {"Xf", &SourceParameters::Xf},
};

// The double of the float's shortest text: 1.7f is stored as 1.7, as it was typed, not as
// 1.70000004768372. It reads back to the same float, since the text does.
double AsTyped(float value)
{
    const std::string text = ShortestText(value);
    double typed = 0;
    // from_chars yields the double nearest to the decimal text. If it rejects the text, `typed`
    // keeps its 0.
    std::from_chars(text.data(), text.data() + text.size(), typed);
    return typed;
}

// Joins each value's shortest text with commas and no spaces. An empty vector gives an empty
// string, which SettingsReader::list reads back as an empty list.
template <typename Number> std::string List(const std::vector<Number> &values)
{
    std::string text;
    for (Number value : values)
        text += (text.empty() ? "" : ",") + ShortestText(value);
    return text;
}

GDALDriver *RequiredDriver(const char *name)
{
    // A null driver means this GDAL build lacks it; the message names which driver is missing.
    GDALDriver *driver = DriverNamed(name);
    if (!driver)
        throw SiteError(std::string("this installation of GDAL has no ") + name + " driver");
    return driver;
}

// The system of the positions; local metres are GeoPackage's undefined Cartesian system.
OGRSpatialReference SystemOf(const SiteDocument &site)
{
    // An empty WKT is the marker for local metres.
    if (site.systemWkt.empty())
        return gdalsupport::LocalMetresSystem();
    OGRSpatialReference system;
    if (system.importFromWkt(site.systemWkt.c_str()) != OGRERR_NONE)
        throw SiteError("the coordinate system of the sources is not one GDAL/PROJ reads");
    // Traditional GIS order keeps x as easting or longitude and y as northing or latitude, as
    // OGRPoint(x, y) is filled below, even when the WKT declares latitude first.
    system.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return system;
}

// The sources as a point layer of `dataset`, in `system`.
void WriteSourcesLayer(GDALDataset &dataset, const SiteDocument &site, OGRSpatialReference *system, char **layerOptions)
{
    // `layerOptions` is null for GeoPackage and carries the RFC 7946 options for GeoJSON.
    OGRLayer *layer = dataset.CreateLayer(SourcesLayer, system, wkbPoint, layerOptions);
    if (!layer)
        throw SiteError(LastGdalError("GDAL could not create the layer of sources"));
    OGRFieldDefn name("name", OFTString);
    OGRFieldDefn substance("substance", OFTString);
    // `created` short-circuits: after the first failed CreateField no further field is tried, and
    // a single error reports the failure.
    bool created = layer->CreateField(&name) == OGRERR_NONE && layer->CreateField(&substance) == OGRERR_NONE;
    for (const StackColumn &column : StackColumns) {
        OGRFieldDefn field(column.name, OFTReal);
        created = created && layer->CreateField(&field) == OGRERR_NONE;
    }
    if (!created)
        throw SiteError(LastGdalError("GDAL could not create the attributes"));
    for (const Source &source : site.sources) {
        OGRFeature feature(layer->GetLayerDefn());
        feature.SetField("name", source.name.c_str());
        feature.SetField("substance", source.substance.c_str());
        for (const StackColumn &column : StackColumns) {
            const float value = source.stack.*column.member;
            // Every attribute is written even when it is 0, except an Xf of 0, which stays null;
            // the reader reads a missing Xf as 0 and refuses a stored 0.
            if (column.member != &SourceParameters::Xf || value != 0)
                feature.SetField(column.name, AsTyped(value));
        }
        // The coordinates are in the system's units, x first, matching the axis order set in
        // SystemOf.
        OGRPoint point(source.x, source.y);
        feature.SetGeometry(&point);
        if (layer->CreateFeature(&feature) != OGRERR_NONE)
            throw SiteError(LastGdalError("GDAL could not write a source"));
    }
}

// The control points as a point layer of `dataset`, in `system`.
void WritePointsLayer(GDALDataset &dataset, const std::vector<ControlPoint> &points, OGRSpatialReference *system)
{
    // WriteGeoPackage calls this only when there are points, so an empty "points" layer is never
    // written.
    OGRLayer *layer = dataset.CreateLayer(PointsLayerName, system, wkbPoint, nullptr);
    if (!layer)
        throw SiteError(LastGdalError("GDAL could not create the layer of control points"));
    OGRFieldDefn name("name", OFTString);
    OGRFieldDefn kind("kind", OFTString);
    if (layer->CreateField(&name) != OGRERR_NONE || layer->CreateField(&kind) != OGRERR_NONE)
        throw SiteError(LastGdalError("GDAL could not create the attributes of the control points"));
    for (const ControlPoint &point : points) {
        OGRFeature feature(layer->GetLayerDefn());
        feature.SetField("name", point.name.c_str());
        // The kind is stored under the name that pointKindInfo gives for it, not as a number.
        feature.SetField("kind", pointKindInfo(point.kind).name);
        OGRPoint geometry(point.x, point.y);
        feature.SetGeometry(&geometry);
        if (layer->CreateFeature(&feature) != OGRERR_NONE)
            throw SiteError(LastGdalError("GDAL could not write a control point"));
    }
}

// The plant's outline as a polygon layer of `dataset`, in `system`.
void WriteOutlineLayer(GDALDataset &dataset, const Polygon &outline, OGRSpatialReference *system)
{
    OGRLayer *layer = dataset.CreateLayer(OutlineLayerName, system, wkbPolygon, nullptr);
    if (!layer)
        throw SiteError(LastGdalError("GDAL could not create the layer of the outline"));
    OGRPolygon polygon;
    // Each ring becomes one linear ring of the single polygon; the first ring added is the
    // polygon's exterior.
    for (const Ring &ring : outline.rings) {
        OGRLinearRing linear;
        for (const auto &[x, y] : ring)
            linear.addPoint(x, y);
        // Rings are held open and closed here by repeating their first vertex: a triangle of 3
        // vertices is written as 4 points. An empty ring is added with no points.
        if (!ring.empty())
            linear.addPoint(ring.front().first, ring.front().second);
        polygon.addRing(&linear);
    }
    OGRFeature feature(layer->GetLayerDefn());
    feature.SetGeometry(&polygon);
    if (layer->CreateFeature(&feature) != OGRERR_NONE)
        throw SiteError(LastGdalError("GDAL could not write the outline"));
}

// One row of the settings table. `name` is empty for settings without a key, and a null `value` is
// written as NULL, which only an empty group uses.
struct SettingRow
{
    std::string setting;
    std::string name;
    std::optional<std::string> value;
};

// Row order matters for groups. The reader starts a new group whenever a group row's name differs
// from the previous row's, and any other row ends the group, so each group's rows are emitted back
// to back.
std::vector<SettingRow> RowsOf(const SiteSettings &settings)
{
    std::vector<SettingRow> rows;
    if (settings.extent)
        rows.push_back({"extent", {}, List(std::vector<double>(settings.extent->begin(), settings.extent->end()))});
    if (settings.step)
        rows.push_back({"step", {}, ShortestText(*settings.step)});
    if (settings.directions)
        rows.push_back({"directions", {}, List(*settings.directions)});
    // direction_step is always written because it has no absent state; `directions` overrides it
    // only when present.
    rows.push_back({"direction_step", {}, ShortestText(settings.directionStep)});
    // The rule is always written: a file without it is read as one saved before there
    // was a choice.
    rows.push_back({"speed_rule", {}, SpeedRuleName(settings.speedRule)});
    // Speeds are stored only under the List rule. Under the other rules any speeds held are
    // dropped on save, and a file without a speed_rule row but with a speeds row is read as List.
    if (settings.speedRule == SpeedRule::List)
        rows.push_back({"speeds", {}, List(settings.speeds)});
    if (settings.uStar)
        rows.push_back({"u_star", {}, ShortestText(*settings.uStar)});
    for (const auto &[substance, value] : settings.background)
        rows.push_back({"background", substance, ShortestText(value)});
    for (const Group &group : settings.groups) {
        // A group with no substances still needs one row, with a null value, so that the reader
        // creates it; apply adds the group and no substance for that row.
        if (group.substances.empty())
            rows.push_back({"group", group.name, std::nullopt});
        for (const std::string &substance : group.substances)
            rows.push_back({"group", group.name, substance});
    }
    // Levels are always written, even when empty, as an empty value that reads back as no levels.
    rows.push_back({"levels", {}, List(settings.levels)});
    // The protection zone's settings only where they differ from none and the defaults.
    const ProtectionZoneSettings &zone = settings.zone;
    if (zone.zoneClass)
        rows.push_back({"zone_class", {}, std::to_string(*zone.zoneClass)});
    if (zone.width)
        rows.push_back({"zone_width", {}, ShortestText(*zone.width)});
    // Each value is compared with a default-constructed ProtectionZoneSettings. The reader starts
    // from the same defaults, so leaving the row out reads back the same value.
    if (zone.rhumbs != ProtectionZoneSettings().rhumbs)
        rows.push_back({"rhumbs", {}, std::to_string(zone.rhumbs)});
    if (!zone.windRose.empty())
        rows.push_back({"wind_rose", {}, List(zone.windRose)});
    if (zone.boundaryStep != ProtectionZoneSettings().boundaryStep)
        rows.push_back({"boundary_step", {}, ShortestText(zone.boundaryStep)});
    if (!settings.backdrop.empty())
        rows.push_back({"backdrop", {}, settings.backdrop});
    return rows;
}

void WriteSettingsTable(GDALDataset &dataset, const SiteSettings &settings)
{
    // A table with no geometry (wkbNone) and no spatial system.
    OGRLayer *table = dataset.CreateLayer(SettingsTable, nullptr, wkbNone, nullptr);
    if (!table)
        throw SiteError(LastGdalError("GDAL could not create the table of settings"));
    bool created = true;
    for (const char *column : {"setting", "name", "value"}) {
        OGRFieldDefn field(column, OFTString);
        created = created && table->CreateField(&field) == OGRERR_NONE;
    }
    if (!created)
        throw SiteError(LastGdalError("GDAL could not create the columns of the settings"));
    for (const SettingRow &row : RowsOf(settings)) {
        OGRFeature feature(table->GetLayerDefn());
        feature.SetField("setting", row.setting.c_str());
        feature.SetField("name", row.name.c_str());
        // Without a value the field stays unset and is stored as NULL; the reader sees that as
        // nullopt.
        if (row.value)
            feature.SetField("value", row.value->c_str());
        if (table->CreateFeature(&feature) != OGRERR_NONE)
            throw SiteError(LastGdalError("GDAL could not write a setting"));
    }
}

// The arrays as bytes and back, little-endian as every machine we build for keeps them.
static_assert(std::endian::native == std::endian::little, "the stored fields are little-endian");

// Copies the numbers' bytes as they lie in memory, native little-endian as the assertion above
// requires: 3 doubles give 24 bytes. memcpy is skipped for an empty vector, whose data() may be
// null.
template <typename Number> std::vector<GByte> BytesOf(const std::vector<Number> &values)
{
    std::vector<GByte> bytes(values.size() * sizeof(Number));
    if (!values.empty())
        std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The byte count is divided down to whole numbers, so 10 bytes read as int give 2 values and the
// last 2 bytes are ignored. A size of 0 gives an empty vector, and memcpy is never reached.
template <typename Number> std::vector<Number> NumbersOf(const GByte *bytes, int size)
{
    std::vector<Number> values(static_cast<std::size_t>(size) / sizeof(Number));
    if (!values.empty())
        std::memcpy(values.data(), bytes, values.size() * sizeof(Number));
    return values;
}

void WriteResultsTable(GDALDataset &dataset, const std::vector<StoredLayerResult> &results)
{
    OGRLayer *table = dataset.CreateLayer(ResultsTable, nullptr, wkbNone, nullptr);
    if (!table)
        throw SiteError(LastGdalError("GDAL could not create the table of results"));
    bool created = true;
    // The layer name and the inputs text are strings. The three arrays are binary: value holds
    // doubles, and worst_speed and worst_direction hold ints.
    for (const auto &[column, type] : {std::pair{"layer", OFTString},
                                       {"inputs", OFTString},
                                       {"value", OFTBinary},
                                       {"worst_speed", OFTBinary},
                                       {"worst_direction", OFTBinary}}) {
        OGRFieldDefn field(column, type);
        created = created && table->CreateField(&field) == OGRERR_NONE;
    }
    if (!created)
        throw SiteError(LastGdalError("GDAL could not create the columns of the results"));
    for (const StoredLayerResult &result : results) {
        OGRFeature feature(table->GetLayerDefn());
        feature.SetField("layer", result.layer.c_str());
        feature.SetField("inputs", result.inputs.c_str());
        // The binary overload of SetField takes a field index, so each column's index is looked up
        // by name.
        const auto setBytes = [&feature](const char *column, const std::vector<GByte> &bytes) {
            feature.SetField(feature.GetFieldIndex(column), static_cast<int>(bytes.size()), bytes.data());
        };
        setBytes("value", BytesOf(result.field.value));
        setBytes("worst_speed", BytesOf(result.field.worstSpeed));
        setBytes("worst_direction", BytesOf(result.field.worstDirection));
        if (table->CreateFeature(&feature) != OGRERR_NONE)
            throw SiteError(LastGdalError("GDAL could not write a result"));
    }
}

// A file without the results table gives no results rather than an error.
std::vector<StoredLayerResult> ReadResultsTable(GDALDataset &dataset)
{
    std::vector<StoredLayerResult> results;
    OGRLayer *table = dataset.GetLayerByName(ResultsTable);
    if (!table)
        return results;
    const OGRFeatureDefn *definition = table->GetLayerDefn();
    const int layer = definition->GetFieldIndex("layer");
    const int inputs = definition->GetFieldIndex("inputs");
    const int value = definition->GetFieldIndex("value");
    const int speed = definition->GetFieldIndex("worst_speed");
    const int direction = definition->GetFieldIndex("worst_direction");
    // A table this version cannot read is a result it does not show: the site stays
    // readable and is calculated again.
    if (layer < 0 || inputs < 0 || value < 0 || speed < 0 || direction < 0)
        return results;
    // ResetReading makes the loop start from the first row regardless of earlier reads on this
    // layer.
    table->ResetReading();
    // The unique_ptr owns each feature GetNextFeature returns and frees the previous one on reset.
    // The loop ends at the first null.
    for (std::unique_ptr<OGRFeature> feature(table->GetNextFeature()); feature;
         feature.reset(table->GetNextFeature())) {
        StoredLayerResult result;
        result.layer = feature->GetFieldAsString(layer);
        result.inputs = feature->GetFieldAsString(inputs);
        int size = 0;
        // A null or empty field gives a size of 0, and so an empty array.
        const GByte *bytes = feature->GetFieldAsBinary(value, &size);
        result.field.value = NumbersOf<double>(bytes, size);
        bytes = feature->GetFieldAsBinary(speed, &size);
        result.field.worstSpeed = NumbersOf<int>(bytes, size);
        bytes = feature->GetFieldAsBinary(direction, &size);
        result.field.worstDirection = NumbersOf<int>(bytes, size);
        results.push_back(std::move(result));
    }
    return results;
}

Dataset CreateVectorFile(GDALDriver &driver, const std::string &path)
{
    // Zero width, height and band count with GDT_Unknown create a vector-only dataset.
    Dataset dataset(driver.Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!dataset)
        throw SiteError(LastGdalError("GDAL could not create the file"));
    return dataset;
}

// With `withSettings` false only the sources layer is written, which is how ExportSources writes a
// GeoPackage.
void WriteGeoPackage(const std::string &path, const SiteDocument &site, bool withSettings)
{
    WriteStaged(path, [&](const std::string &staged) {
        // The system is resolved before the file is created, so a WKT GDAL cannot read fails
        // before any dataset exists.
        OGRSpatialReference system = SystemOf(site);
        Dataset dataset = CreateVectorFile(*RequiredDriver("GPKG"), staged);
        // All layers go in one transaction; a throw before CommitTransaction leaves nothing
        // committed.
        if (dataset->StartTransaction() != OGRERR_NONE)
            throw SiteError(LastGdalError("GDAL could not start writing"));
        WriteSourcesLayer(*dataset, site, &system, nullptr);
        if (withSettings) {
            WriteSettingsTable(*dataset, site.settings);
            // Points, outline and results are optional layers, written only when there is
            // something to store, so the reader finds them only when present.
            if (!site.points.empty())
                WritePointsLayer(*dataset, site.points, &system);
            if (site.outline)
                WriteOutlineLayer(*dataset, *site.outline, &system);
            if (!site.results.empty())
                WriteResultsTable(*dataset, site.results);
        }
        if (dataset->CommitTransaction() != OGRERR_NONE)
            throw SiteError(LastGdalError("GDAL could not finish writing"));
        FinishWriting(dataset);
    });
}

// Reading the settings back.

std::string Trimmed(std::string_view text)
{
    // Only spaces and tabs are trimmed: " 2.5\t" becomes "2.5", and an all-blank text becomes
    // empty.
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(" \t");
    return std::string(text.substr(begin, end - begin + 1));
}

// The corner names in stored order, used to word the messages about a bad extent.
constexpr CornerNames StoredCorners = {"xMin", "yMin", "xMax", "yMax"};

// Parses one file's settings table. read opens the file and feeds each row to apply, which checks
// and stores it; the checks that span several rows run after the last row. `m_path` only names the
// file in messages.
class SettingsReader
{
public:
    explicit SettingsReader(std::string path)
        : m_path(std::move(path))
    {
    }

    // Every message names the setting and the file, so a bad row can be found by hand.
    [[noreturn]] void fail(const std::string &setting, const std::string &reason) const
    {
        throw SiteError("the setting " + setting + " in " + m_path + " is unreadable: " + reason);
    }

    // The whole trimmed text must be one number. Empty text, trailing characters ("1.5x" stops at
    // x), out-of-range values and the inf or nan that from_chars accepts for floating types all
    // fail. For int, "2.0" fails because parsing stops at the '.'.
    template <typename Number> Number number(const std::string &setting, const std::string &text) const
    {
        const std::string trimmed = Trimmed(text);
        Number value{};
        const auto result = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
        if (trimmed.empty() || result.ec != std::errc() || result.ptr != trimmed.data() + trimmed.size()
            || !std::isfinite(value))
            fail(setting, "\"" + text + "\" is not a number");
        return value;
    }

    // The values within the setting's limit.
    template <typename Values> void require(const std::string &name, Setting setting, const Values &values) const
    {
        // Each value is widened to double, so int and float values are checked by the same limits.
        for (double value : values) {
            if (!Allows(setting, value))
                fail(name, LimitOf(setting).entry ? RuleOf(setting) : "it " + RuleOf(setting));
        }
    }

    // Blank text is an empty list. Otherwise every comma separates a piece, and each piece must be
    // a number, so "1,,2" and "1,2," fail on their empty piece.
    template <typename Number> std::vector<Number> list(const std::string &setting, const std::string &text) const
    {
        std::vector<Number> values;
        if (Trimmed(text).empty())
            return values;
        std::size_t begin = 0;
        for (;;) {
            const std::size_t end = text.find(',', begin);
            // When no comma remains, substr with npos takes the rest of the text.
            values.push_back(number<Number>(setting, text.substr(begin, end == std::string::npos ? end : end - begin)));
            if (end == std::string::npos)
                return values;
            begin = end + 1;
        }
    }

    // Applies one row, checking the value by the batch tool's rules for its option.
    // A group's rows follow each other; `openGroup` is the name of the group the last row
    // added to, if the last row was one.
    void apply(const std::string &setting, const std::string &name, const std::optional<std::string> &text,
               SiteSettings &settings, std::optional<std::string> &openGroup) const
    {
        if (setting == "group") {
            // Comparing with the open group means consecutive rows of one name fill one group. The
            // same name after another row starts a second group.
            if (openGroup != name)
                settings.groups.push_back({name, {}});
            openGroup = name;
            if (text)
                settings.groups.back().substances.push_back(*text);
            return;
        }
        // Any non-group row ends the open group, before its own value is checked.
        openGroup.reset();
        // All settings other than group need a value; a NULL value is an error.
        if (!text)
            fail(setting, "it has no value");
        if (setting == "extent") {
            const std::vector<double> corners = list<double>(setting, *text);
            // The extent needs exactly four numbers, in the order xMin, yMin, xMax, yMax.
            if (corners.size() != 4)
                fail(setting, "it needs " + ExtentCorners(StoredCorners));
            const std::array<double, 4> extent = {corners[0], corners[1], corners[2], corners[3]};
            require(setting, Setting::Extent, extent);
            if (!IsExtent(extent))
                fail(setting, ExtentRule(StoredCorners));
            settings.extent = extent;
        } else if (setting == "step") {
            settings.step = number<double>(setting, *text);
            require(setting, Setting::Step, std::array{*settings.step});
        } else if (setting == "directions") {
            settings.directions = list<double>(setting, *text);
            require(setting, Setting::Directions, *settings.directions);
        } else if (setting == "direction_step") {
            settings.directionStep = number<double>(setting, *text);
            require(setting, Setting::DirectionStep, std::array{settings.directionStep});
        } else if (setting == "speed_rule") {
            const std::optional<SpeedRule> rule = SpeedRuleNamed(Trimmed(*text));
            if (!rule)
                fail(setting, "\"" + *text + "\" is none of method, stacks and list");
            settings.speedRule = *rule;
        } else if (setting == "speeds") {
            settings.speeds = list<float>(setting, *text);
            require(setting, Setting::Speeds, settings.speeds);
            // The speeds are checked against their limits before SortWithoutRepeats reorders them.
            SortWithoutRepeats(settings.speeds);
        } else if (setting == "u_star") {
            settings.uStar = number<float>(setting, *text);
            require(setting, Setting::UStar, std::array{*settings.uStar});
        } else if (setting == "background") {
            // The message names the substance. A repeated background row for the same substance
            // replaces the earlier value.
            const double value = number<double>(setting + " of " + name, *text);
            require(setting + " of " + name, Setting::Background, std::array{value});
            settings.background[name] = value;
        } else if (setting == "zone_class") {
            // The class is parsed as an int and must be one ZoneWidthOfClass knows.
            const int zoneClass = number<int>(setting, *text);
            if (!ZoneWidthOfClass(zoneClass))
                fail(setting, "the class must be 1 to 5");
            settings.zone.zoneClass = zoneClass;
        } else if (setting == "zone_width") {
            settings.zone.width = number<double>(setting, *text);
            require(setting, Setting::ZoneWidth, std::array{*settings.zone.width});
        } else if (setting == "rhumbs") {
            settings.zone.rhumbs = number<int>(setting, *text);
            if (!IsRhumbCount(settings.zone.rhumbs))
                fail(setting, "the rhumbs must be 8 or 16");
        } else if (setting == "wind_rose") {
            settings.zone.windRose = list<double>(setting, *text);
            require(setting, Setting::WindRose, settings.zone.windRose);
        } else if (setting == "boundary_step") {
            settings.zone.boundaryStep = number<double>(setting, *text);
            require(setting, Setting::BoundaryStep, std::array{settings.zone.boundaryStep});
        } else if (setting == "levels") {
            settings.levels = list<double>(setting, *text);
            require(setting, Setting::Levels, settings.levels);
            // Written ascending: another order is a hand's edit that may mean something else.
            if (std::adjacent_find(settings.levels.begin(), settings.levels.end(), std::greater_equal<>())
                != settings.levels.end())
                fail(setting, "the levels must ascend");
        } else if (setting == "backdrop") {
            // The backdrop path is kept exactly as stored, untrimmed and unchecked.
            settings.backdrop = *text;
        }
        // A setting this version does not know is left to the version that wrote it.
    }

    // The settings stored in the file; nullopt when it has no table of settings (and
    // `anyTable` is false: with it, the first table of the file is taken).
    std::optional<SiteSettings> read(bool anyTable) const
    {
        // The label "settings" names what was being opened if OpenInput fails.
        const LocalDataset dataset = OpenInput(m_path, "settings");
        OGRLayer *table = nullptr;
        // The first layer named site_settings is taken, wherever it lies in the file.
        for (int k = 0; k < dataset->GetLayerCount() && !table; ++k) {
            if (std::string_view(dataset->GetLayer(k)->GetName()) == SettingsTable)
                table = dataset->GetLayer(k);
        }
        // With `anyTable` set, a file without that table falls back to its first layer, such as
        // the one table of a CSV.
        if (!table && anyTable && dataset->GetLayerCount() > 0)
            table = dataset->GetLayer(0);
        if (!table)
            return std::nullopt;
        const OGRFeatureDefn *definition = table->GetLayerDefn();
        const int setting = definition->GetFieldIndex("setting");
        const int name = definition->GetFieldIndex("name");
        const int value = definition->GetFieldIndex("value");
        // Once a table has been chosen, missing columns are an error rather than an absent table.
        if (setting < 0 || name < 0 || value < 0)
            throw SiteError("the table of settings in " + m_path + " lacks its columns setting, name and value");
        SiteSettings settings;
        std::optional<std::string> openGroup;
        bool ruleStored = false;
        bool speedsStored = false;
        table->ResetReading();
        for (std::unique_ptr<OGRFeature> feature(table->GetNextFeature()); feature;
             feature.reset(table->GetNextFeature())) {
            // An unset or NULL field becomes nullopt, so a NULL value is told apart from an empty
            // one.
            const auto text = [&](int index) -> std::optional<std::string> {
                if (!feature->IsFieldSetAndNotNull(index))
                    return std::nullopt;
                return std::string(feature->GetFieldAsString(index));
            };
            // A row with no setting is passed on with an empty name, which matches no known
            // setting.
            const std::string row = text(setting).value_or("");
            // These flags record what appeared anywhere in the table, so the fallback below does
            // not depend on row order.
            ruleStored = ruleStored || row == "speed_rule";
            speedsStored = speedsStored || row == "speeds";
            apply(row, text(name).value_or(""), text(value), settings, openGroup);
        }
        // Saved before the speeds were a choice: a list was a list, and no speeds meant
        // the `stacks` set, which keeps those sites' results as they were.
        if (!ruleStored)
            settings.speedRule = speedsStored ? SpeedRule::List : SpeedRule::Stacks;
        // The List rule with no speeds is refused once all rows are in, whichever row came first.
        if (settings.speedRule == SpeedRule::List && settings.speeds.empty())
            fail("speeds", "the rule list needs at least one speed");
        // The wind rose is checked here, not in apply, because its check needs the rhumbs, whose
        // row may come after it.
        if (!settings.zone.windRose.empty()) {
            if (const std::optional<std::string> problem =
                    WindRoseProblem(settings.zone.windRose, settings.zone.rhumbs))
                fail("wind_rose", *problem);
        }
        return settings;
    }

private:
    std::string m_path;
};

// The names of the file's layers.
std::vector<std::string> LayerNamesOf(const std::string &path)
{
    // The label "site" names what was being opened if OpenInput fails.
    const LocalDataset dataset = OpenInput(path, "site");
    std::vector<std::string> names;
    for (int k = 0; k < dataset->GetLayerCount(); ++k)
        names.emplace_back(dataset->GetLayer(k)->GetName());
    return names;
}

} // namespace

// Without a settings table the site keeps default settings and no results. The results are read
// only from a file that has settings.
SiteDocument ReadSiteDocument(const std::string &path)
{
    SiteSources sources = ReadSiteSources(path);
    SiteDocument site;
    site.sources = std::move(sources.sources);
    site.systemWkt = std::move(sources.systemWkt);
    site.systemName = std::move(sources.systemName);
    site.layerNote = std::move(sources.layerNote);
    if (std::optional<SiteSettings> settings = SettingsReader(path).read(false)) {
        site.settings = std::move(*settings);
        // The file is opened again for the results, separately from the opens made by
        // ReadSiteSources and SettingsReader.
        const LocalDataset dataset = OpenInput(path, "results");
        site.results = ReadResultsTable(*dataset);
    }
    // A site file's points and outline; in any other file, layers of those names are not
    // the site's.
    if (IsSiteFile(path)) {
        // The layer names are listed once so that each optional layer is read only when it is
        // present.
        const std::vector<std::string> layers = LayerNamesOf(path);
        const auto holds = [&](const char *name) {
            return std::find(layers.begin(), layers.end(), name) != layers.end();
        };
        if (holds(PointsLayerName))
            site.points = ReadControlPoints(path, site.systemWkt);
        if (holds(OutlineLayerName))
            site.outline = ReadPlantOutline(path, site.systemWkt);
    }
    return site;
}

bool IsSiteFile(const std::string &path)
{
    // Only the GPKG driver may open the file; the list ends with a null.
    const char *const drivers[] = {"GPKG", nullptr};
    std::optional<LocalDataset> dataset;
    try {
        // Opening as vector and raster together makes raster content visible to the checks below.
        // A file that fails to open is not a site file.
        dataset.emplace(path, GDAL_OF_VECTOR | GDAL_OF_RASTER, drivers);
    } catch (const LocalFileError &) {
        return false;
    }
    GDALDataset &file = **dataset;
    // Tiles or gridded data a GIS added beside the layers are the user's too.
    if (file.GetRasterCount() > 0 || CSLCount(file.GetMetadata("SUBDATASETS")) > 0)
        return false;
    bool settings = false;
    // Every layer must be one of the site's five names, and the settings table is required. A
    // GeoPackage with sources and an extra "roads" layer is false, and so is one with sources
    // alone.
    for (int k = 0; k < file.GetLayerCount(); ++k) {
        const std::string_view name = file.GetLayer(k)->GetName();
        if (name == SettingsTable)
            settings = true;
        else if (name != SourcesLayer && name != PointsLayerName && name != OutlineLayerName && name != ResultsTable)
            return false;
    }
    return settings;
}

SiteSettings ReadSiteSettings(const std::string &path)
{
    // read(true) accepts any file's first table, so a CSV of settings rows also reads.
    std::optional<SiteSettings> settings = SettingsReader(path).read(true);
    if (!settings)
        throw SiteError("the file " + path + " holds no table of settings");
    return std::move(*settings);
}

void WriteSiteDocument(const std::string &path, const SiteDocument &site)
{
    // A full site write, with the settings, points, outline and results included.
    WriteGeoPackage(path, site, true);
}

void ExportSources(const std::string &path, const SiteDocument &site)
{
    const std::optional<SourcesFormat> format = SourcesFormatOfPath(path);
    // The format comes from the path's extension; a GeoPackage export is the site write without
    // settings.
    if (format == SourcesFormat::GeoPackage) {
        WriteGeoPackage(path, site, false);
        return;
    }
    if (format != SourcesFormat::GeoJson)
        throw SiteError("cannot write " + path
                        + ": the sources are exported to GeoPackage (.gpkg) or GeoJSON "
                          "(.geojson, .json)");
    // Local metres cannot be placed on longitude and latitude, so GeoJSON is refused for them.
    if (site.systemWkt.empty())
        throw SiteError("cannot write " + path
                        + ": GeoJSON holds longitude and latitude, and the sources are in local metres");
    WriteStaged(path, [&](const std::string &staged) {
        OGRSpatialReference system = SystemOf(site);
        Dataset dataset = CreateVectorFile(*RequiredDriver("GeoJSON"), staged);
        // RFC 7946: longitude and latitude on WGS84, the positions reprojected by GDAL.
        const std::unique_ptr<char *, void (*)(char **)> options(
            CSLSetNameValue(CSLSetNameValue(nullptr, "RFC7946", "YES"), "WRITE_NAME", "NO"), CSLDestroy);
        // GeoJSON is written without a transaction; staging the file is what keeps the target
        // whole.
        WriteSourcesLayer(*dataset, site, &system, options.get());
        FinishWriting(dataset);
    });
}

} // namespace talvex::site
