#include "site/sitereader.h"

#include "calc/fpfault.h"
#include "calc/inputvalidation.h"
#include "calc/numbertext.h"
#include "site/sitegdal.h"
#include "site/sourcecheck.h"

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace talvex::site {

namespace {

std::string ProblemsText(const std::string &path, const std::vector<RowProblem> &problems)
{
    std::string text = "the sources in " + path + " are not valid:";
    for (const RowProblem &problem : problems)
        text += "\n  row " + std::to_string(problem.row) + ", " + problem.attribute + ": " + problem.reason;
    return text;
}

// The attribute's text, or nullopt when the row leaves it empty.
std::optional<std::string> TextOf(const OGRFeature &feature, int index)
{
    if (index < 0 || !feature.IsFieldSetAndNotNull(index))
        return std::nullopt;
    std::string text = feature.GetFieldAsString(index);
    if (text.find_first_not_of(" \t") == std::string::npos)
        return std::nullopt;
    return text;
}

// A coordinate typed in a column: any finite number (0 and negative values included).
std::optional<double> Coordinate(const OGRFeature &feature, int index, const char *attribute, std::size_t row,
                                 std::vector<RowProblem> &problems)
{
    const std::optional<std::string> text = TextOf(feature, index);
    if (!text) {
        problems.push_back({row, attribute, "is missing"});
        return std::nullopt;
    }
    std::optional<double> value;
    try {
        value = ParseNumber(*text, '.');
    } catch (const FloatingPointFault &) {
    }
    if (!value || !std::isfinite(*value)) {
        problems.push_back({row, attribute, "is not a number " + QuotedValue(*text)});
        return std::nullopt;
    }
    return value;
}

// The layer the sources are read from: the one named "sources" (as a site file names it),
// else the first; `note` names the layer taken when the file holds others.
OGRLayer *SourcesLayerOf(GDALDataset &dataset, std::string &note)
{
    for (OGRLayer *layer : dataset.GetLayers()) {
        if (EQUAL(layer->GetName(), "sources"))
            return layer;
    }
    OGRLayer *first = dataset.GetLayer(0);
    if (dataset.GetLayerCount() > 1)
        note = "layer \"" + std::string(first->GetName()) + "\", the first of "
               + std::to_string(dataset.GetLayerCount()) + " (none is named \"sources\")";
    return first;
}

} // namespace

SiteFileError::SiteFileError(std::string path, std::vector<RowProblem> problems)
    : SiteError(ProblemsText(path, problems))
    , m_problems(std::move(problems))
{
}

SiteSources ReadSiteSources(const std::string &path)
{
    const LocalDataset dataset = OpenInput(path, "sources");
    if (dataset->GetLayerCount() < 1)
        throw SiteError("the file " + path + " holds no layer of sources");
    std::string layerNote;
    OGRLayer *layer = SourcesLayerOf(*dataset, layerNote);
    OGRFeatureDefn *definition = layer->GetLayerDefn();
    const auto column = [&](const char *name) { return definition->GetFieldIndex(name); };

    std::vector<std::string> absent;
    for (const char *name : {"name", "substance"}) {
        if (column(name) < 0)
            absent.push_back(name);
    }
    for (const StackAttribute &attribute : StackAttributes) {
        if (column(attribute.name) < 0)
            absent.push_back(attribute.name);
    }
    if (!absent.empty()) {
        std::string list;
        for (const std::string &name : absent)
            list += (list.empty() ? "" : ", ") + name;
        throw SiteError("the sources in " + path + " lack the attribute" + (absent.size() > 1 ? "s " : " ") + list);
    }

    // Where the positions come from.
    const OGRSpatialReference *layerSystem = layer->GetSpatialRef();
    const bool hasGeometryColumn = definition->GetGeomFieldCount() > 0;
    const int xColumn = column("x");
    const int yColumn = column("y");
    const int lonColumn = column("lon");
    const int latColumn = column("lat");

    std::vector<Source> sources;
    std::vector<bool> geographic;
    std::vector<RowProblem> problems;
    std::size_t row = 0;
    layer->ResetReading();
    for (std::unique_ptr<OGRFeature> feature(layer->GetNextFeature()); feature;
         feature.reset(layer->GetNextFeature())) {
        ++row;
        Source source;
        for (const char *name : {"name", "substance"}) {
            const std::optional<std::string> text = TextOf(*feature, column(name));
            if (!text)
                problems.push_back({row, name, "is missing"});
            else
                (std::string_view(name) == "name" ? source.name : source.substance) = *text;
        }
        for (const StackAttribute &attribute : StackAttributes) {
            const std::optional<std::string> text = TextOf(*feature, column(attribute.name));
            if (!text) {
                problems.push_back({row, attribute.name, "is missing"});
                continue;
            }
            if (std::optional<std::string> problem =
                    StackValueProblem(*text, FieldOf(source.stack, attribute.field), '.'))
                problems.push_back({row, attribute.name, std::move(*problem)});
        }
        if (const std::optional<std::string> text = TextOf(*feature, column("Xf"))) {
            try {
                if (CheckInput(*text, source.stack.Xf, '.') != InputCheck::Ok)
                    problems.push_back({row, "Xf", "is not a number other than 0 " + QuotedValue(*text)});
            } catch (const FloatingPointFault &) {
                problems.push_back({row, "Xf", "is too large " + QuotedValue(*text)});
            }
        }

        // The position.
        const OGRGeometry *geometry = hasGeometryColumn ? feature->GetGeometryRef() : nullptr;
        bool lonLat = false;
        if (geometry && !geometry->IsEmpty()) {
            if (wkbFlatten(geometry->getGeometryType()) != wkbPoint) {
                problems.push_back(
                    {row, "position", std::string("is a ") + geometry->getGeometryName() + ", not a point"});
            } else {
                const auto *point = geometry->toPoint();
                source.x = point->getX();
                source.y = point->getY();
                lonLat = layerSystem && layerSystem->IsGeographic();
            }
        } else if (xColumn >= 0 && yColumn >= 0) {
            const auto x = Coordinate(*feature, xColumn, "x", row, problems);
            const auto y = Coordinate(*feature, yColumn, "y", row, problems);
            source.x = x.value_or(0);
            source.y = y.value_or(0);
        } else if (lonColumn >= 0 && latColumn >= 0) {
            const auto lon = Coordinate(*feature, lonColumn, "lon", row, problems);
            const auto lat = Coordinate(*feature, latColumn, "lat", row, problems);
            if (lon && std::fabs(*lon) > 180)
                problems.push_back({row, "lon", "must lie between -180 and 180 degrees"});
            if (lat && std::fabs(*lat) > 90)
                problems.push_back({row, "lat", "must lie between -90 and 90 degrees"});
            source.x = lon.value_or(0);
            source.y = lat.value_or(0);
            lonLat = true;
        } else {
            problems.push_back({row, "position", "is missing (no point, and no columns x, y or lon, lat)"});
        }
        if (lonLat && (std::fabs(source.x) > 180 || std::fabs(source.y) > 90))
            problems.push_back({row, "position", "lies outside the earth's longitudes and latitudes"});
        geographic.push_back(lonLat);
        sources.push_back(std::move(source));
    }
    if (!problems.empty())
        throw SiteFileError(path, std::move(problems));
    if (sources.empty())
        throw SiteError("the file " + path + " holds no source");

    SiteSources result;
    const bool anyGeographic = std::find(geographic.begin(), geographic.end(), true) != geographic.end();
    if (anyGeographic) {
        // Longitude and latitude: every source in the UTM zone of their mean position.
        double lon = 0;
        double lat = 0;
        for (const Source &source : sources) {
            lon += source.x;
            lat += source.y;
        }
        lon /= static_cast<double>(sources.size());
        lat /= static_cast<double>(sources.size());
        OGRSpatialReference wgs84;
        wgs84.SetWellKnownGeogCS("WGS84");
        wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        OGRSpatialReference utm;
        if (utm.importFromEPSG(UtmZoneCode(lat, lon)) != OGRERR_NONE)
            throw SiteError("the coordinate system of the sources' UTM zone is not known to this installation of "
                            "GDAL/PROJ");
        utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        std::unique_ptr<OGRCoordinateTransformation> transform(OGRCreateCoordinateTransformation(&wgs84, &utm));
        if (!transform)
            throw SiteError("GDAL/PROJ cannot place the sources: " + std::string(CPLGetLastErrorMsg()));
        for (Source &source : sources) {
            double x = source.x;
            double y = source.y;
            if (!transform->Transform(1, &x, &y))
                throw SiteError("GDAL/PROJ cannot place the source \"" + source.name + "\"");
            source.x = x;
            source.y = y;
        }
        char *wkt = nullptr;
        utm.exportToWkt(&wkt);
        result.systemWkt = wkt ? wkt : "";
        CPLFree(wkt);
        result.systemName = utm.GetName() ? utm.GetName() : "UTM";
    } else if (layerSystem && layerSystem->IsProjected()) {
        char *wkt = nullptr;
        layerSystem->exportToWkt(&wkt);
        result.systemWkt = wkt ? wkt : "";
        CPLFree(wkt);
        result.systemName = layerSystem->GetName() ? layerSystem->GetName() : "projected";
    } else {
        result.systemName = "local metres";
    }
    result.sources = std::move(sources);
    result.layerNote = std::move(layerNote);
    return result;
}

} // namespace talvex::site
