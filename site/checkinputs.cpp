/*
 * Reads the control points and the plant's outline from a vector file opened through OpenInput,
 * taking a named layer or else the first. Coordinates are first gathered as FilePositions in the
 * file's own system; PlaceInSiteSystem then converts them all in one call, and they are copied
 * back by index in the order they were gathered. For the points every bad row is collected before
 * anything is thrown, so one error names them all.
 */
#include "site/checkinputs.h"

#include "site/rowposition.h"
#include "site/sitegdal.h"
#include "site/sitereader.h"

#include <ogrsf_frmts.h>

#include <memory>

namespace talvex::site {

namespace {

// The layer named `name`, else the first.
OGRLayer *LayerNamedOrFirst(GDALDataset &dataset, const char *name)
{
    for (OGRLayer *layer : dataset.GetLayers()) {
        // EQUAL compares without regard to case. Callers check that the dataset holds at least one
        // layer, so the fallback to layer 0 finds one.
        if (EQUAL(layer->GetName(), name))
            return layer;
    }
    return dataset.GetLayer(0);
}

} // namespace

std::vector<ControlPoint> ReadControlPoints(const std::string &path, const std::string &systemWkt)
{
    const LocalDataset dataset = OpenInput(path, "control points");
    if (dataset->GetLayerCount() < 1)
        throw SiteError("the file " + path + " holds no layer of control points");
    OGRLayer *layer = LayerNamedOrFirst(*dataset, PointsLayerName);
    const OGRFeatureDefn &definition = *layer->GetLayerDefn();
    const int nameColumn = definition.GetFieldIndex("name");
    const int kindColumn = definition.GetFieldIndex("kind");
    // Only the name column is required; a file without kind reads with every point at its default
    // kind.
    if (nameColumn < 0)
        throw SiteError("the control points in " + path + " lack the attribute name");
    std::vector<ControlPoint> points;
    std::vector<FilePosition> positions;
    std::vector<RowProblem> problems;
    layer->ResetReading();
    for (std::unique_ptr<OGRFeature> feature(layer->GetNextFeature()); feature;
         feature.reset(layer->GetNextFeature())) {
        // Row numbers start at 1 and are counted before the point is added.
        const std::size_t row = points.size() + 1;
        // A point is added even when its row has problems, so points, positions and row numbers
        // stay aligned by index.
        ControlPoint &point = points.emplace_back();
        if (const std::optional<std::string> name = TextOf(*feature, nameColumn))
            point.name = *name;
        else
            problems.push_back({row, "name", "is missing"});
        if (const std::optional<std::string> kind = TextOf(*feature, kindColumn)) {
            if (const std::optional<PointKind> known = PointKindNamed(*kind))
                point.kind = *known;
            else
                problems.push_back({row, "kind", "is not " + pointKindList() + " (\"" + *kind + "\")"});
        }
        FilePosition &position = positions.emplace_back();
        ReadRowPosition(*feature, definition, layer->GetSpatialRef(), row, position.x, position.y, position.lonLat,
                        problems);
    }
    // Problems are checked before emptiness, so a file whose rows are all bad reports them and not
    // "no control point".
    if (!problems.empty())
        throw SiteFileError(path, std::move(problems), "control points");
    if (points.empty())
        throw SiteError("the file " + path + " holds no control point");
    PlaceInSiteSystem(positions, layer->GetSpatialRef(), systemWkt, "the control points",
                      [&](std::size_t k) { return "the point \"" + points[k].name + "\""; });
    for (std::size_t k = 0; k < points.size(); ++k) {
        points[k].x = positions[k].x;
        points[k].y = positions[k].y;
    }
    return points;
}

Polygon ReadPlantOutline(const std::string &path, const std::string &systemWkt)
{
    const LocalDataset dataset = OpenInput(path, "plant's outline");
    if (dataset->GetLayerCount() < 1)
        throw SiteError("the file " + path + " holds no plant's outline");
    OGRLayer *layer = LayerNamedOrFirst(*dataset, OutlineLayerName);
    // Parts of a multipolygon count as separate polygons, so one multipolygon of two parts is
    // refused as two polygons.
    std::vector<std::unique_ptr<OGRPolygon>> polygons;
    layer->ResetReading();
    for (std::unique_ptr<OGRFeature> feature(layer->GetNextFeature()); feature;
         feature.reset(layer->GetNextFeature())) {
        const OGRGeometry *geometry = feature->GetGeometryRef();
        if (!geometry || geometry->IsEmpty())
            continue;
        const OGRwkbGeometryType type = wkbFlatten(geometry->getGeometryType());
        if (type == wkbPolygon) {
            polygons.emplace_back(geometry->toPolygon()->clone());
        } else if (type == wkbMultiPolygon) {
            for (const OGRPolygon *part : *geometry->toMultiPolygon())
                polygons.emplace_back(part->clone());
        }
    }
    if (polygons.empty())
        throw SiteError("the file " + path + " holds no polygon for the plant's outline");
    if (polygons.size() > 1)
        throw SiteError("the file " + path + " holds " + std::to_string(polygons.size())
                        + " polygons; give the plant's outline as one polygon");
    Polygon outline;
    std::vector<FilePosition> positions;
    // Whether the coordinates are longitude and latitude comes only from the layer's spatial
    // reference; a layer without one is taken as planar.
    const bool lonLat = layer->GetSpatialRef() && layer->GetSpatialRef()->IsGeographic();
    for (const OGRLinearRing *ring : *polygons.front()) {
        Ring &points = outline.rings.emplace_back();
        // The ring's closing point repeats its first.
        for (int k = 0; k + 1 < ring->getNumPoints(); ++k) {
            points.emplace_back();
            positions.push_back({ring->getX(k), ring->getY(k), lonLat});
        }
        // The closing point is not counted, so a triangle stored as 4 points passes with 3
        // corners.
        if (points.size() < 3)
            throw SiteError("the plant's outline in " + path + " has a ring of fewer than 3 corners");
    }
    PlaceInSiteSystem(positions, layer->GetSpatialRef(), systemWkt, "the plant's outline",
                      [](std::size_t k) { return "the outline's corner " + std::to_string(k + 1); });
    // k walks the positions in the same ring-then-corner order in which they were pushed.
    std::size_t k = 0;
    for (Ring &ring : outline.rings) {
        for (PlanePoint &point : ring) {
            point = {positions[k].x, positions[k].y};
            ++k;
        }
    }
    return outline;
}

} // namespace talvex::site
