#include "zones/zonefile.h"

#include "calc/quantities.h"
#include "platform/atomicfile/atomicfile.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <sstream>
#include <vector>

namespace talvex::zones {

namespace {

// ---- Formats and coordinate systems -------------------------------------------------

struct FormatInfo
{
    ZoneFormat format;
    // The GDAL drivers that write it, best first: LIBKML fills polygons, the plain KML
    // driver only outlines them.
    std::array<const char *, 2> drivers;
    std::array<const char *, 2> extensions;
};

constexpr std::array<FormatInfo, 4> Formats = {{
    {ZoneFormat::GeoJson, {"GeoJSON", nullptr}, {".geojson", ".json"}},
    {ZoneFormat::GeoPackage, {"GPKG", nullptr}, {".gpkg", nullptr}},
    {ZoneFormat::Kml, {"LIBKML", "KML"}, {".kml", nullptr}},
    {ZoneFormat::Dxf, {"DXF", nullptr}, {".dxf", nullptr}},
}};

const FormatInfo &InfoOf(ZoneFormat format)
{
    return *std::find_if(Formats.begin(), Formats.end(), [format](const FormatInfo &f) { return f.format == format; });
}

void RegisterDrivers()
{
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
                          return lower(a) == lower(b);
                      });
}

// The EPSG code of the UTM zone of a position; the polar stereographic zones beyond
// the latitudes UTM covers.
int UtmCode(const GeoPosition &position)
{
    if (position.latitude > 84)
        return 32661;
    if (position.latitude < -80)
        return 32761;
    const int zone = std::clamp(static_cast<int>(std::floor((position.longitude + 180.0) / 6.0)) + 1, 1, 60);
    return (position.latitude >= 0 ? 32600 : 32700) + zone;
}

constexpr char LocalSystemName[] =
    "Local metres: the source at (0, 0), the wind from the west (x downwind to the east, y to the north)";

// The coordinate system the file is written in.
std::unique_ptr<OGRSpatialReference> TargetSystem(ZoneFormat format, const Placement &placement)
{
    auto srs = std::make_unique<OGRSpatialReference>();
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (NeedsPosition(format)) {
        srs->importFromEPSG(4326);
    } else if (placement.origin) {
        if (srs->importFromEPSG(UtmCode(*placement.origin)) != OGRERR_NONE)
            throw ZoneError("The coordinate system of the source's UTM zone is not known to this installation of "
                            "GDAL/PROJ.");
    } else {
        srs->SetLocalCS(LocalSystemName);
        srs->SetLinearUnits(SRS_UL_METER, 1.0);
    }
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

// Plane metres around the source to the file's coordinates: turned downwind, then, with a
// position, from the azimuthal equidistant plane centred on the source (true distances
// from it) to the target system.
class Projection
{
public:
    Projection(const Placement &placement, const OGRSpatialReference &target)
        : m_windFrom(placement.origin ? placement.windFrom : 270.0)
    {
        if (!placement.origin)
            return;
        OGRSpatialReference around;
        around.SetWellKnownGeogCS("WGS84");
        around.SetAE(placement.origin->latitude, placement.origin->longitude, 0, 0);
        around.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        m_transform.reset(OGRCreateCoordinateTransformation(&around, &target));
        if (!m_transform)
            throw ZoneError("GDAL/PROJ cannot place the zone: " + std::string(CPLGetLastErrorMsg()));
    }

    // Fills xs and ys with the file coordinates of the plane points.
    void apply(const std::vector<PlanePoint> &points, std::vector<double> &xs, std::vector<double> &ys) const
    {
        xs.resize(points.size());
        ys.resize(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            const PlanePoint en = EastNorthOf(points[i], m_windFrom);
            xs[i] = en.x;
            ys[i] = en.y;
        }
        if (m_transform && !points.empty()) {
            if (!m_transform->Transform(static_cast<int>(points.size()), xs.data(), ys.data()))
                throw ZoneError("GDAL/PROJ cannot place the zone at this position.");
        }
    }

private:
    double m_windFrom;
    std::unique_ptr<OGRCoordinateTransformation> m_transform;
};

// ---- Geometry -----------------------------------------------------------------------

OGRLinearRing *MakeRing(const std::vector<PlanePoint> &points, const Projection &projection)
{
    std::vector<double> xs;
    std::vector<double> ys;
    projection.apply(points, xs, ys);
    auto *ring = new OGRLinearRing;
    ring->setNumPoints(static_cast<int>(points.size()) + 1, FALSE);
    for (std::size_t i = 0; i < points.size(); ++i)
        ring->setPoint(static_cast<int>(i), xs[i], ys[i]);
    ring->setPoint(static_cast<int>(points.size()), xs.front(), ys.front());
    return ring;
}

std::vector<PlanePoint> PlaneRing(const ZoneGeometry &geometry, const GridRing &ring)
{
    std::vector<PlanePoint> points;
    points.reserve(ring.size());
    for (const GridPoint &corner : ring)
        points.push_back(geometry.toPlane(corner));
    return points;
}

std::unique_ptr<OGRGeometry> LevelGeometry(const ZoneGeometry &geometry, const ZoneLevel &level,
                                           const Projection &projection)
{
    auto multi = std::make_unique<OGRMultiPolygon>();
    for (const GridPolygon &polygon : level.polygons) {
        auto *part = new OGRPolygon;
        part->addRingDirectly(MakeRing(PlaneRing(geometry, polygon.shell), projection));
        for (const GridRing &hole : polygon.holes)
            part->addRingDirectly(MakeRing(PlaneRing(geometry, hole), projection));
        multi->addGeometryDirectly(part);
    }
    return multi;
}

// A polygon around the circle of the radius, with corners close enough that it departs
// from the circle by at most a few centimetres, and all of it outside the circle: the
// envelope errs on the safe side.
std::unique_ptr<OGRGeometry> DiscGeometry(double radius, const Projection &projection)
{
    constexpr double Tolerance = 0.02; // m
    int corners = 72;
    while (corners < 8192 && radius * (1 / std::cos(std::numbers::pi / corners) - 1) > Tolerance)
        corners *= 2;
    const double outer = radius / std::cos(std::numbers::pi / corners);
    std::vector<PlanePoint> points(static_cast<std::size_t>(corners));
    for (int i = 0; i < corners; ++i) {
        const double angle = 2 * std::numbers::pi * i / corners;
        points[static_cast<std::size_t>(i)] = {outer * std::cos(angle), outer * std::sin(angle)};
    }
    auto polygon = std::make_unique<OGRPolygon>();
    polygon->addRingDirectly(MakeRing(points, projection));
    return polygon;
}

std::unique_ptr<OGRGeometry> SourceGeometry(const Projection &projection)
{
    std::vector<double> xs;
    std::vector<double> ys;
    projection.apply({PlanePoint{}}, xs, ys);
    return std::make_unique<OGRPoint>(xs.front(), ys.front());
}

// ---- Values -------------------------------------------------------------------------

// A stored float as the decimal it was typed as (0.05f is 0.05, not 0.0500000007).
double ShortestDouble(float value)
{
    std::array<char, 32> text{};
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value);
    double result = value;
    if (ec == std::errc())
        std::from_chars(text.data(), end, result);
    return result;
}

std::string ColourOf(int percentOfMac)
{
    // The map's grey of the level: 310 - class.
    const int grey = 310 - percentOfMac;
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "#%02X%02X%02X", grey, grey, grey);
    return text.data();
}

// The source's attributes: the inputs in the order of the project file, then the results
// in the order the chain computes them.
constexpr std::array<InputField, InputFieldCount> AttributeInputs = {
    InputField::MAC, InputField::U,  InputField::H,  InputField::D, InputField::dT,
    InputField::M,   InputField::W0, InputField::Xf, InputField::A, InputField::F};

// ---- Writing ------------------------------------------------------------------------

// Collects what GDAL reports while the file is written: its failures are ours.
class GdalErrors
{
public:
    GdalErrors() { CPLPushErrorHandlerEx(&GdalErrors::handler, this); }
    ~GdalErrors() { CPLPopErrorHandler(); }
    GdalErrors(const GdalErrors &) = delete;
    GdalErrors &operator=(const GdalErrors &) = delete;

    const std::string &firstFailure() const { return m_first; }

private:
    static void CPL_STDCALL handler(CPLErr level, CPLErrorNum, const char *message)
    {
        auto *self = static_cast<GdalErrors *>(CPLGetErrorHandlerUserData());
        if (self && level >= CE_Failure && self->m_first.empty())
            self->m_first = message ? message : "unknown failure";
    }
    std::string m_first;
};

// A GDAL setting for this thread while the file is written.
class ThreadSetting
{
public:
    ThreadSetting(const char *key, const char *value)
        : m_key(key)
    {
        const char *old = CPLGetThreadLocalConfigOption(key, nullptr);
        if (old)
            m_old = old;
        CPLSetThreadLocalConfigOption(key, value);
    }
    ~ThreadSetting() { CPLSetThreadLocalConfigOption(m_key, m_old ? m_old->c_str() : nullptr); }
    ThreadSetting(const ThreadSetting &) = delete;
    ThreadSetting &operator=(const ThreadSetting &) = delete;

private:
    const char *m_key;
    std::optional<std::string> m_old;
};

// GDAL's DXF header describes a drawing in inches; ours is in metres.
std::string MetricDxfHeader(const std::string &folder)
{
    const char *found = CPLFindFile("GDAL", "header.dxf");
    if (!found)
        return {};
    std::ifstream in(found, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string header = text.str();
    auto setValue = [&header](const std::string &variable, const std::string &value) {
        const std::size_t at = header.find("\n" + variable + "\n");
        if (at == std::string::npos)
            return;
        const std::size_t codeLine = at + variable.size() + 2;
        const std::size_t valueLine = header.find('\n', codeLine);
        if (valueLine == std::string::npos)
            return;
        const std::size_t valueEnd = header.find('\n', valueLine + 1);
        if (valueEnd == std::string::npos)
            return;
        const std::string old = header.substr(valueLine + 1, valueEnd - valueLine - 1);
        const std::size_t indent = old.find_first_not_of(' ');
        const bool crlf = !old.empty() && old.back() == '\r';
        header.replace(valueLine + 1, valueEnd - valueLine - 1,
                       std::string(indent == std::string::npos ? 0 : indent, ' ') + value + (crlf ? "\r" : ""));
    };
    setValue("$INSUNITS", "6");    // metres
    setValue("$MEASUREMENT", "1"); // metric
    const std::string path = folder + "/header.dxf";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << header;
    return out ? path : std::string();
}

class ZoneWriter
{
public:
    ZoneWriter(GDALDataset &dataset, ZoneFormat format, OGRSpatialReference &srs, const std::string &description)
        : m_dataset(dataset)
        , m_format(format)
        , m_srs(srs)
        , m_description(description)
    {
    }

    enum class Kind { Zone, Source, Disc };

    OGRLayer &layerFor(Kind kind)
    {
        // GeoJSON holds one collection and DXF one table of entities; the others keep
        // a layer for each kind.
        const bool single = m_format == ZoneFormat::GeoJson || m_format == ZoneFormat::Dxf;
        const std::size_t slot = single ? 0 : static_cast<std::size_t>(kind);
        if (!m_layers[slot])
            m_layers[slot] = createLayer(single ? Kind::Zone : kind, single);
        return *m_layers[slot];
    }

    void add(Kind kind, std::unique_ptr<OGRGeometry> geometry, const std::function<void(OGRFeature &)> &fill,
             const std::string &dxfLayer, const std::string &style)
    {
        if (geometry && geometry->IsEmpty()) {
            if (m_format == ZoneFormat::Dxf)
                return; // CAD has no empty entities
            geometry.reset();
        }
        OGRLayer &layer = layerFor(kind);
        OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer.GetLayerDefn()));
        if (m_format == ZoneFormat::Dxf) {
            feature->SetField("Layer", dxfLayer.c_str());
        } else {
            fill(*feature);
        }
        if (!style.empty())
            feature->SetStyleString(style.c_str());
        if (geometry)
            feature->SetGeometryDirectly(geometry.release());
        if (layer.CreateFeature(feature.get()) != OGRERR_NONE)
            throw ZoneError("GDAL could not add a feature: " + std::string(CPLGetLastErrorMsg()));
    }

private:
    OGRLayer *createLayer(Kind kind, bool single)
    {
        const char *name = single ? "mac_zones"
                                  : (kind == Kind::Zone     ? "mac_zones"
                                     : kind == Kind::Source ? "source"
                                                            : "all_directions");
        const OGRwkbGeometryType type = single                 ? wkbUnknown
                                        : kind == Kind::Zone   ? wkbMultiPolygon
                                        : kind == Kind::Source ? wkbPoint
                                                               : wkbPolygon;
        char **options = nullptr;
        if (m_format == ZoneFormat::GeoJson) {
            options = CSLSetNameValue(options, "RFC7946", "YES");
            options = CSLSetNameValue(options, "DESCRIPTION", m_description.c_str());
        } else if (m_format == ZoneFormat::GeoPackage) {
            options = CSLSetNameValue(options, "DESCRIPTION", m_description.c_str());
        }
        OGRLayer *layer = m_dataset.CreateLayer(name, &m_srs, type, options);
        CSLDestroy(options);
        if (!layer)
            throw ZoneError("GDAL could not create the layer " + std::string(name) + ": " + CPLGetLastErrorMsg());
        if (m_format == ZoneFormat::Dxf)
            return layer; // DXF keeps its own fixed columns (the CAD layer among them)

        auto addField = [layer](const char *field, OGRFieldType type) {
            OGRFieldDefn definition(field, type);
            if (layer->CreateField(&definition) != OGRERR_NONE)
                throw ZoneError("GDAL could not create the field " + std::string(field) + ": " + CPLGetLastErrorMsg());
        };
        addField("name", OFTString);
        addField("kind", OFTString);
        if (single || kind != Kind::Source) {
            addField("percent_of_mac", OFTInteger);
            addField("mac", OFTReal);
        }
        if (single || kind == Kind::Zone)
            addField("area_m2", OFTReal);
        if (single || kind == Kind::Disc) {
            addField("radius_m", OFTReal);
            addField("profile_reach_m", OFTReal);
        }
        if (single || kind == Kind::Source) {
            addField("wind_from_deg", OFTReal);
            addField("latitude", OFTReal);
            addField("longitude", OFTReal);
            for (const InputField input : AttributeInputs)
                addField(std::string(InputOf(input).field).c_str(), OFTReal);
            for (const ResultQuantity &result : ResultQuantities)
                addField(std::string(result.field).c_str(), OFTReal);
        }
        return layer;
    }

    GDALDataset &m_dataset;
    ZoneFormat m_format;
    OGRSpatialReference &m_srs;
    std::string m_description;
    std::array<OGRLayer *, 3> m_layers{};
};

std::string Description(ZoneFormat format, const Placement &placement, const std::string &systemName)
{
    std::string text = "Zones where the ground-level concentration reaches 100, 150, 200 and 300 % of the maximum "
                       "acceptable concentration (MAC), the source with its inputs and results, and the disc that "
                       "holds the zone for every wind direction. Coordinates: "
                       + systemName + ".";
    if (placement.origin)
        text += " Source at " + PositionText(*placement.origin) + " (WGS 84), wind from "
                + DirectionText(placement.windFrom) + " degrees; the zone lies downwind.";
    else if (!NeedsPosition(format))
        text += " No position was given: the source is at (0, 0) and the wind blows from the west.";
    return text;
}

void WriteDataset(const std::string &path, ZoneFormat format, const ZoneGeometry &geometry, const CalculationData &data,
                  const Placement &placement, const std::string &stagingFolder)
{
    RegisterDrivers();
    GDALDriver *driver = nullptr;
    for (const char *name : InfoOf(format).drivers) {
        if (name && !driver)
            driver = GetGDALDriverManager()->GetDriverByName(name);
    }
    if (!driver)
        throw ZoneError(std::string("this installation of GDAL has no ") + InfoOf(format).drivers.front() + " driver");

    const std::unique_ptr<OGRSpatialReference> srs = TargetSystem(format, placement);
    const std::string systemName = CoordinateSystemName(format, placement);
    const Projection projection(placement, *srs);

    char **options = nullptr;
    if (format == ZoneFormat::Dxf) {
        const std::string header = MetricDxfHeader(stagingFolder);
        if (!header.empty())
            options = CSLSetNameValue(options, "HEADER", header.c_str());
    }
    if (std::string_view(driver->GetDescription()) == "KML")
        options = CSLSetNameValue(options, "NameField", "name");
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, options));
    CSLDestroy(options);
    if (!dataset)
        throw ZoneError(CPLGetLastErrorMsg());

    ZoneWriter writer(*dataset, format, *srs, Description(format, placement, systemName));
    const double mac = ShortestDouble(data.source.MAC);

    for (const ZoneLevel &level : geometry.levels) {
        const std::string colour = ColourOf(level.percentOfMac);
        writer.add(
            ZoneWriter::Kind::Zone, LevelGeometry(geometry, level, projection),
            [&](OGRFeature &feature) {
                feature.SetField("name", (std::to_string(level.percentOfMac) + " % of MAC").c_str());
                feature.SetField("kind", "zone");
                feature.SetField("percent_of_mac", level.percentOfMac);
                feature.SetField("mac", mac);
                feature.SetField("area_m2", geometry.areaOf(level));
            },
            "MAC_" + std::to_string(level.percentOfMac),
            format == ZoneFormat::Dxf ? "PEN(c:" + colour + ")" : "BRUSH(fc:" + colour + "A0);PEN(c:" + colour + ")");
    }

    writer.add(
        ZoneWriter::Kind::Disc,
        geometry.envelopeRadius > 0 ? DiscGeometry(geometry.envelopeRadius, projection) : nullptr,
        [&](OGRFeature &feature) {
            feature.SetField("name", "MAC in any wind direction");
            feature.SetField("kind", "all_directions");
            feature.SetField("percent_of_mac", 100);
            feature.SetField("mac", mac);
            feature.SetField("radius_m", geometry.envelopeRadius);
            feature.SetField("profile_reach_m", geometry.profileReach);
        },
        "ALL_DIRECTIONS", format == ZoneFormat::Dxf ? "PEN(c:#FF0000)" : "BRUSH(fc:#00000000);PEN(c:#FF0000,w:2px)");

    writer.add(
        ZoneWriter::Kind::Source, SourceGeometry(projection),
        [&](OGRFeature &feature) {
            feature.SetField("name", "Source");
            feature.SetField("kind", "source");
            feature.SetField("wind_from_deg", placement.origin ? placement.windFrom : 270.0);
            if (placement.origin) {
                feature.SetField("latitude", placement.origin->latitude);
                feature.SetField("longitude", placement.origin->longitude);
            }
            for (const InputField input : AttributeInputs)
                feature.SetField(std::string(InputOf(input).field).c_str(),
                                 ShortestDouble(FieldOf(data.source, input)));
            for (const ResultQuantity &result : ResultQuantities)
                feature.SetField(std::string(result.field).c_str(), ShortestDouble(data.results.*result.member));
        },
        "SOURCE", "SYMBOL(id:\"ogr-sym-3\",c:#0000FF)");

    if (format == ZoneFormat::Dxf) {
        // CAD files carry no coordinate system: the drawing says in words what its
        // coordinates are, beside the source.
        const double height = std::clamp(std::round(geometry.envelopeRadius / 150.0), 1.0, 500.0);
        const std::vector<std::string> lines = {
            "Coordinates: " + systemName,
            placement.origin ? "Source at " + PositionText(*placement.origin) + " (WGS 84), wind from "
                                   + DirectionText(placement.windFrom) + " degrees"
                             : "No position given: the wind blows from the west",
            "MAC " + DirectionText(mac) + " mg/(m^3): zones of 100, 150, 200 and 300 % of MAC",
        };
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string text = lines[i];
            std::replace(text.begin(), text.end(), '"', '\'');
            auto point = SourceGeometry(projection);
            auto *p = static_cast<OGRPoint *>(point.get());
            p->setY(p->getY() - height * 1.6 * static_cast<double>(i + 2));
            writer.add(
                ZoneWriter::Kind::Source, std::move(point), [](OGRFeature &) {}, "NOTES",
                "LABEL(f:\"Arial\",t:\"" + text + "\",s:" + DirectionText(height) + "g,p:1)");
        }
    }

    dataset.reset(); // closes and flushes the file
}

} // namespace

std::optional<ZoneFormat> ZoneFormatOfPath(std::string_view path)
{
    for (const FormatInfo &info : Formats) {
        for (const char *extension : info.extensions) {
            if (extension && EndsWithIgnoringCase(path, extension))
                return info.format;
        }
    }
    return std::nullopt;
}

bool NeedsPosition(ZoneFormat format)
{
    return format == ZoneFormat::GeoJson || format == ZoneFormat::Kml;
}

std::string CoordinateSystemName(ZoneFormat format, const Placement &placement)
{
    if (NeedsPosition(format))
        return "WGS 84 longitude and latitude (EPSG:4326)";
    if (!placement.origin)
        return LocalSystemName;
    RegisterDrivers();
    OGRSpatialReference srs;
    const int code = UtmCode(*placement.origin);
    if (srs.importFromEPSG(code) != OGRERR_NONE)
        return "EPSG:" + std::to_string(code);
    const char *name = srs.GetName();
    return std::string(name ? name : "UTM") + " (EPSG:" + std::to_string(code) + "), metres";
}

void WriteZoneFile(const std::string &path, ZoneFormat format, const ZoneGeometry &geometry,
                   const CalculationData &data, const Placement &placement)
{
    if (NeedsPosition(format) && !placement.origin)
        throw ZoneError("Cannot write file " + path + ": GeoJSON and KML need the source's position");
    GdalErrors errors;
    // Numbers in the files always have a '.', whatever the user's locale, and the zones
    // go to CAD as outlines (closed polylines) rather than solid hatches.
    CPLThreadLocaleC numbersInC;
    ThreadSetting outlines("DXF_WRITE_HATCH", "FALSE");
    try {
        // GDAL writes to a path itself: a fresh file in a private folder beside the
        // target, moved over the target once complete. The folder goes with anything GDAL
        // left there (and the DXF header template written for it).
        atomicfile::FileError problem;
        const std::unique_ptr<atomicfile::StagedFile> staged = atomicfile::StagedFile::start(path, {}, problem);
        if (!staged)
            throw ZoneError(problem.reason);
        const std::string stagingFolder = std::filesystem::path(staged->path()).parent_path().string();
        WriteDataset(staged->path(), format, geometry, data, placement, stagingFolder);
        if (!errors.firstFailure().empty())
            throw ZoneError(errors.firstFailure());
        if (const atomicfile::FileError failed = staged->commit())
            throw ZoneError(failed.reason);
    } catch (const ZoneError &error) {
        throw ZoneError("Cannot write file " + path + ": " + error.what());
    }
}

} // namespace talvex::zones
