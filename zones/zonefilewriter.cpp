// The zone file's writer: everything that needs GDAL/OGR, built as the module
// talvex-zonefile so that only a command writing zones loads GDAL and its libraries.
#include "zones/zonefilemodule.h"

#include "calc/quantities.h"
#include "gdalsupport/gdalsupport.h"
#include "gdalsupport/vectorfile.h"
#include "map/mapclasses.h"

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
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace talvex::zones {

namespace {

// ---- Coordinate systems ------------------------------------------------------------

// The EPSG code of the UTM zone of the source's position.
int utmCode(const GeoPosition &position)
{
    return gdalsupport::UtmZoneCode(position.latitude, position.longitude);
}

constexpr char LocalSystemName[] =
    "Local metres: the source at (0, 0), the wind from the west (x downwind to the east, y to the north)";

// The coordinate system the file is written in.
std::unique_ptr<OGRSpatialReference> targetSystem(ZoneFormat format, const Placement &placement)
{
    if (!NeedsPosition(format) && !placement.origin)
        return std::make_unique<OGRSpatialReference>(gdalsupport::LocalMetresSystem(LocalSystemName));
    auto srs = std::make_unique<OGRSpatialReference>();
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (NeedsPosition(format)) {
        srs->importFromEPSG(4326);
    } else if (srs->importFromEPSG(utmCode(*placement.origin)) != OGRERR_NONE) {
        throw ZoneError("The coordinate system of the source's UTM zone is not known to this installation of "
                        "GDAL/PROJ.");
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
        m_longitudeLatitude = target.IsGeographic() != 0;
    }

    // The file's coordinates are longitude and latitude.
    bool longitudeLatitude() const { return m_longitudeLatitude; }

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
    bool m_longitudeLatitude = false;
};

// ---- Rings --------------------------------------------------------------------------

// A ring's corners in the file's coordinates, not closed: the last joins the first.
struct FileRing
{
    std::vector<double> xs;
    std::vector<double> ys;
};

OGRLinearRing *closedRing(const std::vector<double> &xs, const std::vector<double> &ys)
{
    auto *ring = new OGRLinearRing;
    ring->setNumPoints(static_cast<int>(xs.size()) + 1, FALSE);
    for (std::size_t i = 0; i < xs.size(); ++i)
        ring->setPoint(static_cast<int>(i), xs[i], ys[i]);
    ring->setPoint(static_cast<int>(xs.size()), xs.front(), ys.front());
    return ring;
}

// ---- Longitude and latitude across the antimeridian and round the poles --------------
//
// In longitude and latitude a zone may cross the antimeridian or hold a pole. RFC 7946
// wants every longitude within [-180, 180] and a polygon that crosses the antimeridian
// cut there into pieces; a ring round a pole bounds nothing as a plain polygon. So each
// ring first bounds a region in continuous longitudes (a plane that repeats every 360
// degrees), closed along the pole's edge of the map where it goes round a pole; then the
// region's copies every 360 degrees are cut to the map, [-180, 180] x [-90, 90], and the
// holes' pieces are taken from the shell's.

// The angle within [-180, 180].
double wrappedDegrees(double degrees)
{
    return degrees - 360.0 * std::round(degrees / 360.0);
}

// Makes the longitudes continuous from the first corner on (no step beyond 180 degrees)
// and returns how often the ring goes round a pole: 0, or 1 or -1 for a ring round one.
int unwrapLongitudes(std::vector<double> &longitudes)
{
    for (std::size_t i = 1; i < longitudes.size(); ++i)
        longitudes[i] = longitudes[i - 1] + wrappedDegrees(longitudes[i] - longitudes[i - 1]);
    const double closed = longitudes.back() + wrappedDegrees(longitudes.front() - longitudes.back());
    return static_cast<int>(std::lround((closed - longitudes.front()) / 360.0));
}

// Whether a ring in longitude and latitude crosses the antimeridian or goes round a pole.
bool needsCutting(const FileRing &ring)
{
    std::vector<double> longitudes = ring.xs;
    if (unwrapLongitudes(longitudes) != 0)
        return true;
    return std::any_of(longitudes.begin(), longitudes.end(), [](double x) { return x < -180.0 || x > 180.0; });
}

// The region a ring bounds, in continuous longitudes.
std::unique_ptr<OGRPolygon> unwrappedRegion(FileRing ring)
{
    const int turns = unwrapLongitudes(ring.xs);
    auto region = std::make_unique<OGRPolygon>();
    if (turns == 0) {
        region->addRingDirectly(closedRing(ring.xs, ring.ys));
        return region;
    }
    // Round a pole: from the first crossing of an antimeridian once round to the same point
    // one turn on, then along the pole's edge of the map back to the start. Corner k + n
    // is corner k one turn on. A ring round a pole crosses every meridian, so some edge
    // crosses an antimeridian.
    const std::size_t n = ring.xs.size();
    const double turn = 360.0 * turns;
    const auto longitudeAt = [&](std::size_t k) { return k < n ? ring.xs[k] : ring.xs[k - n] + turn; };
    const auto latitudeAt = [&](std::size_t k) { return ring.ys[k % n]; };
    std::size_t edge = 0;
    double cut = 0;
    for (; edge < n; ++edge) {
        const double a = longitudeAt(edge);
        const double b = longitudeAt(edge + 1);
        cut = 180.0 + 360.0 * std::floor((std::max(a, b) - 180.0) / 360.0);
        if (a != b && std::min(a, b) <= cut)
            break;
    }
    if (edge == n)
        throw ZoneError("GDAL/PROJ cannot place the zone round the pole.");
    const double a = longitudeAt(edge);
    const double b = longitudeAt(edge + 1);
    const double cutLatitude = latitudeAt(edge) + (latitudeAt(edge + 1) - latitudeAt(edge)) * (cut - a) / (b - a);
    double latitudeSum = 0;
    for (const double latitude : ring.ys)
        latitudeSum += latitude;
    const double pole = latitudeSum >= 0 ? 90.0 : -90.0;

    std::vector<double> xs{cut};
    std::vector<double> ys{cutLatitude};
    for (std::size_t k = edge + 1; k <= edge + n; ++k) {
        xs.push_back(longitudeAt(k));
        ys.push_back(latitudeAt(k));
    }
    xs.insert(xs.end(), {cut + turn, cut + turn, cut});
    ys.insert(ys.end(), {cutLatitude, pole, pole});
    region->addRingDirectly(closedRing(xs, ys));
    return region;
}

// The polygons of a geometry that GDAL's overlay gave (lines and points where pieces
// only touch have no area and are left out).
void collectPolygons(const OGRGeometry &geometry, std::vector<std::unique_ptr<OGRPolygon>> &polygons)
{
    switch (wkbFlatten(geometry.getGeometryType())) {
    case wkbPolygon:
        polygons.emplace_back(geometry.toPolygon()->clone());
        break;
    case wkbMultiPolygon:
    case wkbGeometryCollection: {
        const auto *collection = static_cast<const OGRGeometryCollection *>(&geometry);
        for (int i = 0; i < collection->getNumGeometries(); ++i)
            collectPolygons(*collection->getGeometryRef(i), polygons);
        break;
    }
    default:
        break;
    }
}

std::unique_ptr<OGRGeometry> checkedOverlay(OGRGeometry *result)
{
    if (!result)
        throw ZoneError("GDAL cannot cut the zone at the antimeridian: " + std::string(CPLGetLastErrorMsg()));
    return std::unique_ptr<OGRGeometry>(result);
}

// The region on the map: its copies every 360 degrees of longitude, each cut to
// [-180, 180] x [-90, 90], together. Null when none reaches the map.
std::unique_ptr<OGRGeometry> onTheMap(const OGRPolygon &region)
{
    OGREnvelope extent;
    region.getEnvelope(&extent);
    OGRPolygon map;
    map.addRingDirectly(closedRing({-180.0, 180.0, 180.0, -180.0}, {-90.0, -90.0, 90.0, 90.0}));
    std::unique_ptr<OGRGeometry> pieces;
    const int first = static_cast<int>(std::ceil((-180.0 - extent.MaxX) / 360.0));
    const int last = static_cast<int>(std::floor((180.0 - extent.MinX) / 360.0));
    for (int copy = first; copy <= last; ++copy) {
        std::unique_ptr<OGRPolygon> shifted(region.clone());
        OGRLinearRing *ring = shifted->getExteriorRing();
        for (int i = 0; i < ring->getNumPoints(); ++i)
            ring->setPoint(i, ring->getX(i) + 360.0 * copy, ring->getY(i));
        std::unique_ptr<OGRGeometry> piece = checkedOverlay(shifted->Intersection(&map));
        pieces = pieces ? checkedOverlay(pieces->Union(piece.get())) : std::move(piece);
    }
    return pieces;
}

// A shell and its holes (plane points) as polygons in the file's coordinates: one polygon,
// or in longitude and latitude, where it crosses the antimeridian or holds a pole, the
// valid pieces that cover it on the map.
std::vector<std::unique_ptr<OGRPolygon>> polygonPieces(const std::vector<std::vector<PlanePoint>> &rings,
                                                       const Projection &projection)
{
    std::vector<FileRing> fileRings(rings.size());
    for (std::size_t i = 0; i < rings.size(); ++i)
        projection.apply(rings[i], fileRings[i].xs, fileRings[i].ys);
    std::vector<std::unique_ptr<OGRPolygon>> pieces;
    if (!projection.longitudeLatitude() || std::none_of(fileRings.begin(), fileRings.end(), needsCutting)) {
        auto polygon = std::make_unique<OGRPolygon>();
        for (const FileRing &ring : fileRings)
            polygon->addRingDirectly(closedRing(ring.xs, ring.ys));
        pieces.push_back(std::move(polygon));
        return pieces;
    }
    std::unique_ptr<OGRGeometry> area = onTheMap(*unwrappedRegion(fileRings.front()));
    for (std::size_t i = 1; area && i < fileRings.size(); ++i) {
        if (const std::unique_ptr<OGRGeometry> hole = onTheMap(*unwrappedRegion(fileRings[i])))
            area = checkedOverlay(area->Difference(hole.get()));
    }
    std::vector<std::unique_ptr<OGRPolygon>> cut;
    if (area)
        collectPolygons(*area, cut);
    for (std::unique_ptr<OGRPolygon> &piece : cut) {
        if (piece->IsValid()) {
            pieces.push_back(std::move(piece));
        } else if (const std::unique_ptr<OGRGeometry> valid{piece->MakeValid()}) {
            collectPolygons(*valid, pieces);
        }
    }
    return pieces;
}

// ---- Geometry -----------------------------------------------------------------------

std::vector<PlanePoint> planeRing(const ZoneGeometry &geometry, const GridRing &ring)
{
    std::vector<PlanePoint> points;
    points.reserve(ring.size());
    for (const GridPoint &corner : ring)
        points.push_back(geometry.toPlane(corner));
    return points;
}

std::unique_ptr<OGRGeometry> levelGeometry(const ZoneGeometry &geometry, const ZoneLevel &level,
                                           const Projection &projection)
{
    auto multi = std::make_unique<OGRMultiPolygon>();
    for (const GridPolygon &polygon : level.polygons) {
        std::vector<std::vector<PlanePoint>> rings{planeRing(geometry, polygon.shell)};
        for (const GridRing &hole : polygon.holes)
            rings.push_back(planeRing(geometry, hole));
        for (std::unique_ptr<OGRPolygon> &piece : polygonPieces(rings, projection))
            multi->addGeometryDirectly(piece.release());
    }
    return multi;
}

// A polygon around the circle of the radius, with corners close enough that it departs
// from the circle by at most a few centimetres, and all of it outside the circle: the
// envelope errs on the safe side. Where it crosses the antimeridian, its pieces.
std::unique_ptr<OGRGeometry> discGeometry(double radius, const Projection &projection)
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
    std::vector<std::unique_ptr<OGRPolygon>> pieces = polygonPieces({points}, projection);
    if (pieces.size() == 1)
        return std::move(pieces.front());
    auto multi = std::make_unique<OGRMultiPolygon>();
    for (std::unique_ptr<OGRPolygon> &piece : pieces)
        multi->addGeometryDirectly(piece.release());
    return multi;
}

std::unique_ptr<OGRGeometry> sourceGeometry(const Projection &projection)
{
    std::vector<double> xs;
    std::vector<double> ys;
    projection.apply({PlanePoint{}}, xs, ys);
    return std::make_unique<OGRPoint>(xs.front(), ys.front());
}

// ---- Values -------------------------------------------------------------------------

// A stored float as the decimal it was typed as (0.05f is 0.05, not 0.0500000007).
double shortestDouble(float value)
{
    std::array<char, 32> text{};
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value);
    double result = value;
    if (ec == std::errc())
        std::from_chars(text.data(), end, result);
    return result;
}

std::string colourOf(int percentOfMac)
{
    const int grey = map::ClassGrey(percentOfMac);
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

// The name of the coordinate system the file will use, as the file names it
// ("WGS 84 / UTM zone 33N").
std::string CoordinateSystemName(ZoneFormat format, const Placement &placement)
{
    if (NeedsPosition(format))
        return "WGS 84 longitude and latitude (EPSG:4326)";
    if (!placement.origin)
        return LocalSystemName;
    gdalsupport::RegisterDrivers();
    OGRSpatialReference srs;
    const int code = utmCode(*placement.origin);
    if (srs.importFromEPSG(code) != OGRERR_NONE)
        return "EPSG:" + std::to_string(code);
    const char *name = srs.GetName();
    return std::string(name ? name : "UTM") + " (EPSG:" + std::to_string(code) + "), metres";
}

std::string description(ZoneFormat format, const Placement &placement, const std::string &systemName)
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

// The four levels, each one multipolygon in the map's grey of its class.
void addLevels(ZoneWriter &writer, ZoneFormat format, const ZoneGeometry &geometry, const Projection &projection,
               double mac)
{
    for (const ZoneLevel &level : geometry.levels) {
        const std::string colour = colourOf(level.percentOfMac);
        writer.add(
            ZoneWriter::Kind::Zone, levelGeometry(geometry, level, projection),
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
}

// The disc that holds the zone for every wind direction (no geometry when it is empty).
void addDisc(ZoneWriter &writer, ZoneFormat format, const ZoneGeometry &geometry, const Projection &projection,
             double mac)
{
    writer.add(
        ZoneWriter::Kind::Disc,
        geometry.envelopeRadius > 0 ? discGeometry(geometry.envelopeRadius, projection) : nullptr,
        [&](OGRFeature &feature) {
            feature.SetField("name", "MAC in any wind direction");
            feature.SetField("kind", "all_directions");
            feature.SetField("percent_of_mac", 100);
            feature.SetField("mac", mac);
            feature.SetField("radius_m", geometry.envelopeRadius);
            feature.SetField("profile_reach_m", geometry.profileReach);
        },
        "ALL_DIRECTIONS", format == ZoneFormat::Dxf ? "PEN(c:#FF0000)" : "BRUSH(fc:#00000000);PEN(c:#FF0000,w:2px)");
}

// The source as a point with its placement, the ten inputs and the fifteen results.
void addSource(ZoneWriter &writer, const CalculationData &data, const Placement &placement,
               const Projection &projection)
{
    writer.add(
        ZoneWriter::Kind::Source, sourceGeometry(projection),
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
                                 shortestDouble(data.source.*InputOf(input).member));
            for (const ResultQuantity &result : ResultQuantities)
                feature.SetField(std::string(result.field).c_str(), shortestDouble(data.results.*result.member));
        },
        "SOURCE", "SYMBOL(id:\"ogr-sym-3\",c:#0000FF)");
}

// CAD files carry no coordinate system: the drawing says in words what its coordinates
// are, beside the source.
void addDxfNotes(ZoneWriter &writer, const ZoneGeometry &geometry, const Placement &placement,
                 const Projection &projection, const std::string &systemName, double mac)
{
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
        auto point = sourceGeometry(projection);
        auto *p = static_cast<OGRPoint *>(point.get());
        p->setY(p->getY() - height * 1.6 * static_cast<double>(i + 2));
        writer.add(
            ZoneWriter::Kind::Source, std::move(point), [](OGRFeature &) {}, "NOTES",
            "LABEL(f:\"Arial\",t:\"" + text + "\",s:" + DirectionText(height) + "g,p:1)");
    }
}

void fillDataset(GDALDataset &dataset, ZoneFormat format, const ZoneGeometry &geometry, const CalculationData &data,
                 const Placement &placement)
{
    const std::unique_ptr<OGRSpatialReference> srs = targetSystem(format, placement);
    const std::string systemName = CoordinateSystemName(format, placement);
    const Projection projection(placement, *srs);
    const double mac = shortestDouble(data.source.MAC);

    ZoneWriter writer(dataset, format, *srs, description(format, placement, systemName));
    addLevels(writer, format, geometry, projection, mac);
    addDisc(writer, format, geometry, projection, mac);
    addSource(writer, data, placement, projection);
    if (format == ZoneFormat::Dxf)
        addDxfNotes(writer, geometry, placement, projection, systemName, mac);
}

void writeZoneFileWithGdal(const std::string &path, ZoneFormat format, const ZoneGeometry &geometry,
                           const CalculationData &data, const Placement &placement)
{
    const auto cannotWrite = [&path](const std::exception &error) {
        return ZoneError("Cannot write file " + path + ": " + error.what());
    };
    if (NeedsPosition(format) && !placement.origin)
        throw ZoneError("Cannot write file " + path + ": GeoJSON and KML need the source's position");
    const ZoneFormatInfo &info = zoneFormatInfo(format);
    try {
        gdalsupport::WriteVectorFile(path, {info.drivers, info.extensions.front()}, [&](GDALDataset &dataset) {
            fillDataset(dataset, format, geometry, data, placement);
        });
    } catch (const ZoneError &error) {
        throw cannotWrite(error);
    } catch (const gdalsupport::VectorFileError &error) {
        throw cannotWrite(error);
    }
}

} // namespace

} // namespace talvex::zones

extern "C" TALVEX_MODULE_ENTRY const talvex::zones::ZoneFileModule *talvex_zone_file_module()
{
    using namespace talvex::zones;
    static const ZoneFileModule table{ZoneFileModule::InterfaceVersion,
                                      [](const std::string &path, ZoneFormat format, const ZoneGeometry &geometry,
                                         const talvex::CalculationData &data, const Placement &placement,
                                         std::string &error) {
                                          // Nothing thrown leaves the module: the program gets the message.
                                          try {
                                              writeZoneFileWithGdal(path, format, geometry, data, placement);
                                          } catch (const std::exception &failure) {
                                              error = failure.what();
                                          }
                                      }};
    return &table;
}
