/*
 * Computes the protection zone's geometry and writes the control points, their contributions and
 * the zone as files. The PointColumns table drives both the CSV text and the attributes of the GIS
 * layer, so each point-and-layer row has the same columns in either form. Site polygons become OGR
 * geometry with each ring closed, and traced or widened OGR geometry comes back with the closing
 * point dropped. OutputSystemOf picks a file's spatial reference once, and AddFeature reprojects
 * every geometry into it before writing. TracedZone rasterises a receptor mask in memory and
 * polygonizes it; ComputeProtectionZone calls it once per layer and once for their union.
 */
#include "site/checkfiles.h"

#include "gdalsupport/vectorfile.h"
#include "platform/atomicfile/atomicfile.h"
#include "platform/text/csvtext.h"
#include "site/shortesttext.h"
#include "site/sitegdal.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <array>
#include <charconv>
#include <memory>

namespace talvex::site {

namespace {

// One point in one layer, as the table's columns read it.
struct PointCell
{
    // Every field is a reference into the ControlPointResult, so a cell is built by CellOf for one
    // row and must not outlive that result.
    const ControlPoint &point;
    const PointValue &value;
    const std::string &layer;
    const std::string &unit;
};

// The points' table, one row a column: its name, its text in a CSV file and, for a number,
// the number a GIS file keeps (a text column has none).
struct PointColumn
{
    const char *name;
    // Returns the value as it goes into a CSV cell; every column has one.
    std::string (*text)(const PointCell &cell);
    // Null for a text column: AddPointsLayer then creates the field as OFTString and calls text,
    // otherwise as OFTReal and calls this.
    double (*number)(const PointCell &cell);
};

// The array's order is both the CSV header order and the field index order in AddPointsLayer,
// which sets fields by position f, so a column added here appears in both outputs at the same
// place.
constexpr PointColumn PointColumns[] = {
    {"name", [](const PointCell &c) { return c.point.name; }, nullptr},
    {"kind", [](const PointCell &c) { return std::string(pointKindInfo(c.point.kind).name); }, nullptr},
    {"x", [](const PointCell &c) { return ShortestText(c.point.x); }, [](const PointCell &c) { return c.point.x; }},
    {"y", [](const PointCell &c) { return ShortestText(c.point.y); }, [](const PointCell &c) { return c.point.y; }},
    {"layer", [](const PointCell &c) { return c.layer; }, nullptr},
    {"value", [](const PointCell &c) { return ShortestText(c.value.value); },
     [](const PointCell &c) { return c.value.value; }},
    {"unit", [](const PointCell &c) { return c.unit; }, nullptr},
    {"share_of_mac", [](const PointCell &c) { return ShortestText(c.value.shareOfMac); },
     [](const PointCell &c) { return c.value.shareOfMac; }},
    {"criterion", [](const PointCell &c) { return ShortestText(c.value.criterion); },
     [](const PointCell &c) { return c.value.criterion; }},
    {"share_of_criterion", [](const PointCell &c) { return ShortestText(c.value.shareOfCriterion); },
     [](const PointCell &c) { return c.value.shareOfCriterion; }},
    {"passes", [](const PointCell &c) { return std::string(c.value.passes ? "yes" : "no"); }, nullptr},
    {"direction", [](const PointCell &c) { return ShortestText(c.value.windFrom); },
     [](const PointCell &c) { return c.value.windFrom; }},
    // The speed is the float the chain used: its text is the float's.
    {"speed", [](const PointCell &c) { return ShortestText(c.value.windSpeed); },
     [](const PointCell &c) { return static_cast<double>(c.value.windSpeed); }},
    {"background", [](const PointCell &c) { return ShortestText(c.value.background); },
     [](const PointCell &c) { return c.value.background; }},
};

// values is indexed [point][layer], and layerNames and layerUnits by layer; nothing is
// bounds-checked, so callers keep p below points.size() and l below layerNames.size().
PointCell CellOf(const ControlPointResult &points, std::size_t p, std::size_t l)
{
    return {points.points[p], points.values[p][l], points.layerNames[l], points.layerUnits[l]};
}

void WriteText(const std::string &path, const std::string &content)
{
    // A FileError that tests true means replaceFile failed, and its reason is carried into the
    // SiteError.
    if (const atomicfile::FileError error = atomicfile::replaceFile(path, content))
        throw SiteError("cannot write " + path + ": " + error.reason);
}

// The system a file's geometry is written in, and the way there from the sources' system.
struct OutputSystem
{
    OGRSpatialReference system;
    // When set, AddFeature runs every geometry through it, changing the caller's geometry in
    // place.
    std::unique_ptr<OGRCoordinateTransformation> transform; // null: the sources' own
};

// Three cases: no site system gives local metres with no transform, and that is refused for
// longitude-latitude formats; a site system without lonLat is written as it is; with lonLat a
// transform to WGS84 is built and WGS84 becomes the declared system.
OutputSystem OutputSystemOf(const FieldPlacement &placement, bool lonLat, const std::string &path)
{
    if (lonLat && placement.systemWkt.empty())
        throw SiteError("cannot write " + path
                        + ": GeoJSON and KML hold longitude and latitude, and the sources are in local metres");
    OutputSystem out;
    if (placement.systemWkt.empty()) {
        // Without a system a GIS would take local metres for longitude and latitude.
        out.system = gdalsupport::LocalMetresSystem();
        return out;
    }
    out.system.importFromWkt(placement.systemWkt.c_str());
    // Traditional GIS order keeps x as easting or longitude and y as northing or latitude, even
    // for systems whose official axis order puts latitude first.
    out.system.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (lonLat) {
        OGRSpatialReference wgs84;
        wgs84.SetWellKnownGeogCS("WGS84");
        wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        out.transform.reset(OGRCreateCoordinateTransformation(&out.system, &wgs84));
        if (!out.transform)
            throw SiteError("cannot write " + path + ": " + LastGdalError("GDAL/PROJ cannot place the points"));
        // The transform is built from the site's system first; only then is the declared output
        // system replaced, so the layer is labelled WGS84 while its features get reprojected.
        out.system = wgs84;
    }
    return out;
}

OGRLayer *CreateLayer(GDALDataset &dataset, const char *name, const OutputSystem &out, OGRwkbGeometryType type,
                      const std::vector<std::pair<const char *, OGRFieldType>> &fields)
{
    OGRSpatialReference system(out.system); // this GDAL takes the system as one it may change
    OGRLayer *layer = dataset.CreateLayer(name, &system, type, nullptr);
    if (!layer)
        throw SiteError(LastGdalError("GDAL could not create the layer"));
    // Fields are created in the vector's order, so their indices match the positions callers set
    // them by.
    for (const auto &[field, type] : fields) {
        OGRFieldDefn definition(field, type);
        if (layer->CreateField(&definition) != OGRERR_NONE)
            throw SiteError(LastGdalError("GDAL could not create the attributes"));
    }
    return layer;
}

void AddFeature(OGRLayer &layer, OGRFeature &feature, OGRGeometry &geometry, const OutputSystem &out)
{
    // The geometry is reprojected in place before it is attached, so the feature stores the
    // transformed coordinates.
    if (out.transform && geometry.transform(out.transform.get()) != OGRERR_NONE)
        throw SiteError(LastGdalError("GDAL/PROJ cannot place the geometry"));
    feature.SetGeometry(&geometry);
    if (layer.CreateFeature(&feature) != OGRERR_NONE)
        throw SiteError(LastGdalError("GDAL could not write a feature"));
}

// The points' table as a layer of points, numbers as numbers.
void AddPointsLayer(GDALDataset &dataset, const char *name, const ControlPointResult &points, const OutputSystem &out)
{
    std::vector<std::pair<const char *, OGRFieldType>> fields;
    for (const PointColumn &column : PointColumns)
        fields.emplace_back(column.name, column.number ? OFTReal : OFTString);
    OGRLayer *layer = CreateLayer(dataset, name, out, wkbPoint, fields);
    // One feature per point and per layer, all at the point's place: 2 points and 3 layers give 6
    // features, in the same order as the CSV rows.
    for (std::size_t p = 0; p < points.points.size(); ++p) {
        for (std::size_t l = 0; l < points.layerNames.size(); ++l) {
            OGRFeature feature(layer->GetLayerDefn());
            const PointCell cell = CellOf(points, p, l);
            for (std::size_t f = 0; f < std::size(PointColumns); ++f) {
                const PointColumn &column = PointColumns[f];
                if (column.number)
                    feature.SetField(static_cast<int>(f), column.number(cell));
                else
                    feature.SetField(static_cast<int>(f), column.text(cell).c_str());
            }
            const ControlPoint &point = points.points[p];
            OGRPoint geometry(point.x, point.y);
            AddFeature(*layer, feature, geometry, out);
        }
    }
}

// Site rings hold each corner once, so the first corner is appended to close the OGR ring: a
// 4-corner square becomes 5 points. An empty ring is added empty.
OGRPolygon OgrPolygonOf(const Polygon &polygon)
{
    OGRPolygon ogr;
    for (const Ring &ring : polygon.rings) {
        OGRLinearRing linear;
        for (const auto &[x, y] : ring)
            linear.addPoint(x, y);
        if (!ring.empty())
            linear.addPoint(ring.front().first, ring.front().second);
        ogr.addRing(&linear);
    }
    return ogr;
}

OGRMultiPolygon OgrPolygonsOf(const Polygons &polygons)
{
    OGRMultiPolygon ogr;
    for (const Polygon &polygon : polygons) {
        OGRPolygon part = OgrPolygonOf(polygon);
        ogr.addGeometry(&part);
    }
    return ogr;
}

// The inverse of OgrPolygonOf: the last point of each OGR ring is taken as the closing repeat and
// dropped, so a 5-point ring gives 4 corners.
Polygon PolygonOf(const OGRPolygon &ogr)
{
    Polygon polygon;
    for (const OGRLinearRing *ring : ogr) {
        Ring &points = polygon.rings.emplace_back();
        for (int k = 0; k + 1 < ring->getNumPoints(); ++k)
            points.emplace_back(ring->getX(k), ring->getY(k));
    }
    return polygon;
}

// Geometry of any other type, such as lines or collections, adds nothing.
void AddPolygonsOf(const OGRGeometry &geometry, Polygons &polygons)
{
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    if (type == wkbPolygon) {
        polygons.push_back(PolygonOf(*geometry.toPolygon()));
    } else if (type == wkbMultiPolygon) {
        for (const OGRPolygon *part : *geometry.toMultiPolygon())
            polygons.push_back(PolygonOf(*part));
    }
}

} // namespace

// A width that is not above zero, including a negative one or NaN, returns the outline unchanged
// as one polygon.
Polygons WidenedOutline(const Polygon &outline, double width)
{
    if (!(width > 0))
        return {outline};
    const OGRPolygon polygon = OgrPolygonOf(outline);
    // Cleared so that if Buffer fails, LastGdalError reports this failure and not an earlier one.
    CPLErrorReset();
    // 36 segments a quarter circle: the rounded corners stay within 0.1 % of the width.
    const std::unique_ptr<OGRGeometry> widened(polygon.Buffer(width, 36));
    if (!widened)
        throw SiteError(LastGdalError("GDAL cannot widen the plant's outline"));
    Polygons polygons;
    // The widened result may be a single polygon or a multipolygon, and both are split into
    // separate polygons.
    AddPolygonsOf(*widened, polygons);
    return polygons;
}

Polygons TracedZone(const std::vector<bool> &reaches, const Grid &grid)
{
    // Drivers must be registered before the MEM raster and Memory vector drivers can be looked up
    // by name.
    RegisterDrivers();
    GDALDriver *raster = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDriver *vector = GetGDALDriverManager()->GetDriverByName("Memory");
    if (!raster || !vector)
        throw SiteError("GDAL lacks its drivers in memory");
    const std::unique_ptr<GDALDataset> mask(raster->Create("", grid.columns, grid.rows, 1, GDT_Byte, nullptr));
    const std::unique_ptr<GDALDataset> traced(vector->Create("", 0, 0, 0, GDT_Unknown, nullptr));
    if (!mask || !traced)
        throw SiteError(LastGdalError("GDAL cannot trace the calculated zone"));
    // North up, each receptor in the middle of its square.
    double transform[6] = {grid.xMin - grid.step / 2, grid.step, 0, grid.yMax() + grid.step / 2, 0, -grid.step};
    mask->SetGeoTransform(transform);
    std::vector<GByte> row(static_cast<std::size_t>(grid.columns));
    GDALRasterBand *band = mask->GetRasterBand(1);
    for (int j = 0; j < grid.rows; ++j) {
        // Raster row 0 is the northern one, while reaches is read with its last row as the
        // northern one: with 3 rows, raster row 0 takes receptor row 2.
        const std::size_t first = static_cast<std::size_t>(grid.rows - 1 - j) * static_cast<std::size_t>(grid.columns);
        for (int i = 0; i < grid.columns; ++i)
            row[static_cast<std::size_t>(i)] = reaches[first + static_cast<std::size_t>(i)] ? 1 : 0;
        if (band->RasterIO(GF_Write, 0, j, grid.columns, 1, row.data(), grid.columns, 1, GDT_Byte, 0, 0, nullptr)
            != CE_None)
            throw SiteError(LastGdalError("GDAL cannot trace the calculated zone"));
    }
    OGRLayer *layer = traced->CreateLayer("zone", nullptr, wkbPolygon, nullptr);
    // The band is passed as its own mask, so cells of 0 are skipped and only the areas of 1 are
    // traced; a field index of -1 writes no pixel value attribute.
    if (!layer || GDALPolygonize(band, band, layer, -1, nullptr, nullptr, nullptr) != CE_None)
        throw SiteError(LastGdalError("GDAL cannot trace the calculated zone"));
    Polygons polygons;
    layer->ResetReading();
    // Each feature is owned by the unique_ptr and freed when the next one is fetched.
    for (std::unique_ptr<OGRFeature> feature(layer->GetNextFeature()); feature;
         feature.reset(layer->GetNextFeature())) {
        if (const OGRGeometry *geometry = feature->GetGeometryRef())
            AddPolygonsOf(*geometry, polygons);
    }
    return polygons;
}

// The steps run in order: the outline is moved in, then its centroid and the required zone, then
// each layer's share of its criterion per receptor. A receptor reaches a layer's calculated zone
// when its share is at least 1, and `any` collects the union of those. The rhumbs use the same
// shares, and boundary points are evaluated along the required zone like control points.
ProtectionZoneResult ComputeProtectionZone(const Site &site, const std::vector<Layer> &layers, const WindSet &wind,
                                           const Grid &grid, const std::vector<LayerField> &fields, Polygon outline,
                                           const ProtectionZoneSettings &settings, int threads)
{
    ProtectionZoneResult zone;
    zone.outline = std::move(outline);
    zone.centroid = CentroidOf(zone.outline);
    zone.requiredWidth = settings.requiredWidth();
    zone.zoneClass = settings.zoneClass;
    zone.requiredZone = WidenedOutline(zone.outline, zone.requiredWidth);
    const std::vector<std::vector<double>> shares = SharesOfCriterion(layers, fields);
    std::vector<bool> any(grid.receptors(), false);
    for (std::size_t l = 0; l < layers.size(); ++l) {
        zone.layerNames.push_back(layers[l].name);
        std::vector<bool> reaches(grid.receptors());
        for (std::size_t cell = 0; cell < reaches.size(); ++cell) {
            reaches[cell] = shares[l][cell] >= 1;
            if (reaches[cell])
                any[cell] = true;
        }
        zone.calculatedZones.push_back(TracedZone(reaches, grid));
    }
    zone.calculatedZone = TracedZone(any, grid);
    const ReceptorEvaluator evaluator(site, layers, wind);
    zone.rhumbs = RhumbsOf(zone.outline, settings, grid, shares, layers, evaluator);
    // Rhumbs get a wind-rose correction only when the settings hold a rose;
    // WriteProtectionZoneFile writes the extra rhumb fields only when this is true.
    zone.corrected = !settings.windRose.empty();
    std::vector<ControlPoint> boundary;
    // The name is built before push_back, so the points are numbered from 1: "boundary 1",
    // "boundary 2" and so on.
    for (const PlanePoint &point : PointsAlong(zone.requiredZone, settings.boundaryStep))
        boundary.push_back(
            {"boundary " + std::to_string(boundary.size() + 1), PointKind::Boundary, point.first, point.second});
    zone.boundary = EvaluateControlPoints(site, layers, wind, std::move(boundary), threads);
    return zone;
}

void WriteControlPointsFile(const std::string &path, const ControlPointResult &points, const FieldPlacement &placement)
{
    // The format is chosen by the file name's extension alone; an extension of no known format is
    // refused before anything is written.
    const std::optional<PointsFormat> format = PointsFormatOfPath(path);
    if (!format)
        throw SiteError("cannot write " + path + ": the file name must end in " + pointsExtensionList());
    const PointsFormatInfo &info = pointsFormatInfo(*format);
    if (*format == PointsFormat::Csv) {
        std::string csv;
        for (const PointColumn &column : PointColumns)
            csv += std::string(csv.empty() ? "" : ",") + column.name;
        csv += '\n';
        for (std::size_t p = 0; p < points.points.size(); ++p) {
            for (std::size_t l = 0; l < points.layerNames.size(); ++l) {
                const PointCell cell = CellOf(points, p, l);
                for (std::size_t f = 0; f < std::size(PointColumns); ++f)
                    csv += (f == 0 ? "" : ",") + CsvField(PointColumns[f].text(cell));
                csv += '\n';
            }
        }
        WriteText(path, csv);
        return;
    }
    const OutputSystem out = OutputSystemOf(placement, info.longitudeLatitude, path);
    // Errors that WriteVectorFile throws as runtime_error get the path prefixed, matching the
    // other writers' messages.
    try {
        gdalsupport::WriteVectorFile(path, {info.drivers, info.extensions.front()},
                                     [&](GDALDataset &dataset) { AddPointsLayer(dataset, "points", points, out); });
    } catch (const std::runtime_error &error) {
        throw SiteError("cannot write " + path + ": " + error.what());
    }
}

// One row per source share of each point and layer; a point-layer pair with no contributions adds
// no row, so a result without any gives a file with only the header.
void WriteContributionsFile(const std::string &path, const ControlPointResult &points)
{
    std::string csv = "point,layer,source,value,share\n";
    for (std::size_t p = 0; p < points.points.size(); ++p) {
        for (std::size_t l = 0; l < points.layerNames.size(); ++l) {
            for (const SourceShare &share : points.values[p][l].contributions)
                csv += CsvField(points.points[p].name) + ',' + CsvField(points.layerNames[l]) + ','
                       + CsvField(share.name) + ',' + ShortestText(share.value) + ','
                       + ShortestText(share.percent / 100) + '\n';
        }
    }
    WriteText(path, csv);
}

void WriteProtectionZoneFile(const std::string &path, const ProtectionZoneResult &zone, const FieldPlacement &placement)
{
    // lonLat is false because the GeoPackage keeps the site's own system or local metres, so no
    // transform is made.
    const OutputSystem out = OutputSystemOf(placement, false, path);
    // The GeoPackage the zones and the site file are written as.
    const zones::ZoneFormatInfo &info = zones::zoneFormatInfo(zones::ZoneFormat::GeoPackage);
    try {
        gdalsupport::WriteVectorFile(path, {info.drivers, info.extensions.front()}, [&](GDALDataset &dataset) {
            OGRLayer *outline = CreateLayer(dataset, "outline", out, wkbPolygon,
                                            {{"zone_class", OFTInteger}, {"required_width", OFTReal}});
            {
                OGRFeature feature(outline->GetLayerDefn());
                // Without a zone class the field stays unset, which GDAL writes as null.
                if (zone.zoneClass)
                    feature.SetField("zone_class", *zone.zoneClass);
                feature.SetField("required_width", zone.requiredWidth);
                OGRPolygon geometry = OgrPolygonOf(zone.outline);
                AddFeature(*outline, feature, geometry, out);
            }
            OGRLayer *required = CreateLayer(dataset, "required_zone", out, wkbMultiPolygon, {{"width", OFTReal}});
            {
                OGRFeature feature(required->GetLayerDefn());
                feature.SetField("width", zone.requiredWidth);
                OGRMultiPolygon geometry = OgrPolygonsOf(zone.requiredZone);
                AddFeature(*required, feature, geometry, out);
            }
            OGRLayer *calculated =
                CreateLayer(dataset, "calculated_zone", out, wkbMultiPolygon, {{"layer", OFTString}});
            // Runs one time more than there are layers: with 2 layers, l = 0 and 1 write each
            // layer's zone and l = 2 writes the union under EveryLayerName. calculatedZones needs
            // one entry per layer name, which ComputeProtectionZone keeps by pushing both
            // together.
            for (std::size_t l = 0; l <= zone.layerNames.size(); ++l) {
                const bool every = l == zone.layerNames.size();
                OGRFeature feature(calculated->GetLayerDefn());
                feature.SetField("layer", every ? EveryLayerName : zone.layerNames[l].c_str());
                OGRMultiPolygon geometry = OgrPolygonsOf(every ? zone.calculatedZone : zone.calculatedZones[l]);
                AddFeature(*calculated, feature, geometry, out);
            }
            std::vector<std::pair<const char *, OGRFieldType>> rhumbFields = {{"rhumb", OFTString},
                                                                              {"direction", OFTReal},
                                                                              {"edge", OFTReal},
                                                                              {"L0", OFTReal},
                                                                              {"beyond_grid", OFTInteger}};
            // P, L and correction exist only in a corrected zone, so an uncorrected file has five
            // rhumb fields.
            if (zone.corrected) {
                rhumbFields.insert(rhumbFields.end(), {{"P", OFTReal}, {"L", OFTReal}, {"correction", OFTString}});
            }
            OGRLayer *rhumbs = CreateLayer(dataset, "rhumbs", out, wkbLineString, rhumbFields);
            for (const RhumbResult &rhumb : zone.rhumbs) {
                OGRFeature feature(rhumbs->GetLayerDefn());
                feature.SetField("rhumb", rhumb.name.c_str());
                feature.SetField("direction", rhumb.direction);
                feature.SetField("edge", rhumb.edge);
                feature.SetField("L0", rhumb.L0);
                feature.SetField("beyond_grid", rhumb.beyondGrid ? 1 : 0);
                if (zone.corrected) {
                    // A rhumb with no P or L is written as 0.
                    feature.SetField("P", rhumb.P.value_or(0));
                    feature.SetField("L", rhumb.L.value_or(0));
                    feature.SetField("correction", RoseCorrectionLabel);
                }
                // From the centroid to the end of L0 beyond the outline's edge.
                OGRLineString line;
                line.addPoint(zone.centroid.first, zone.centroid.second);
                line.addPoint(rhumb.end.first, rhumb.end.second);
                AddFeature(*rhumbs, feature, line, out);
            }
            // Boundary points go through the same columns as control points, so they can be read
            // with the same table layout.
            AddPointsLayer(dataset, "boundary_points", zone.boundary, out);
        });
    } catch (const std::runtime_error &error) {
        throw SiteError("cannot write " + path + ": " + error.what());
    }
}

} // namespace talvex::site
