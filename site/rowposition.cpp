/*
 * Reads where a row of a site's vector file lies and brings such positions into the site's system
 * of ground metres. ReadRowPosition takes the row's point geometry first, else the columns x, y,
 * else lon, lat. It records each problem with its row and attribute and goes on reading, so every
 * bad row can be reported in one pass. TextOf and Coordinate give it the column values.
 * PlaceInSiteSystem then works on the collected FilePositions: without an earth system they are
 * scaled to metres, and otherwise they go through WGS 84 longitude and latitude into the site's
 * system, using Wgs84 and Transformation.
 */
#include "site/rowposition.h"

#include "calc/fpfault.h"
#include "calc/numbertext.h"
#include "site/sitegdal.h"
#include "site/sourcecheck.h"

#include <algorithm>
#include <cmath>

namespace talvex::site {

// The attribute's text, or nullopt when the row leaves it empty.
std::optional<std::string> TextOf(const OGRFeature &feature, int index)
{
    // A negative index is what GetFieldIndex gives for a column the layer lacks, so an absent
    // column reads the same as an empty cell.
    if (index < 0 || !feature.IsFieldSetAndNotNull(index))
        return std::nullopt;
    std::string text = feature.GetFieldAsString(index);
    // A cell holding only spaces and tabs counts as empty. Coordinate then reports it as missing,
    // not as a bad number.
    if (text.find_first_not_of(" \t") == std::string::npos)
        return std::nullopt;
    return text;
}

namespace {

// A coordinate typed in a column: any finite number (0 and negative values included).
std::optional<double> Coordinate(const OGRFeature &feature, int index, const char *attribute, std::size_t row,
                                 std::vector<RowProblem> &problems)
{
    // Each failure adds exactly one problem, naming the row and the attribute, and gives nullopt.
    // A number with no text problem is returned as read, 0 and negative values included.
    const std::optional<std::string> text = TextOf(feature, index);
    if (!text) {
        problems.push_back({row, attribute, "is missing"});
        return std::nullopt;
    }
    const std::optional<double> value = SourceNumber(*text);
    if (!value) {
        problems.push_back({row, attribute, "is not a number " + QuotedValue(*text)});
        return std::nullopt;
    }
    return value;
}

} // namespace

void ReadRowPosition(const OGRFeature &feature, const OGRFeatureDefn &definition,
                     const OGRSpatialReference *layerSystem, std::size_t row, double &x, double &y, bool &lonLat,
                     std::vector<RowProblem> &problems)
{
    const auto column = [&definition](const char *name) { return definition.GetFieldIndex(name); };
    // A layer with no geometry field is read from its columns alone, even if a geometry reference
    // exists on the feature.
    const OGRGeometry *geometry = definition.GetGeomFieldCount() > 0 ? feature.GetGeometryRef() : nullptr;
    const int xColumn = column("x");
    const int yColumn = column("y");
    const int lonColumn = column("lon");
    const int latColumn = column("lat");
    // An empty geometry falls through to the columns, so a row with a blank point but filled x, y
    // still gets a position.
    if (geometry && !geometry->IsEmpty()) {
        // wkbFlatten drops the Z and M flags, so a 3D or measured point is accepted and only its x
        // and y are kept. Any other geometry, a line or a polygon, is recorded as a problem.
        if (wkbFlatten(geometry->getGeometryType()) != wkbPoint) {
            problems.push_back({row, "position", std::string("is a ") + geometry->getGeometryName() + ", not a point"});
        } else {
            const auto *point = geometry->toPoint();
            x = point->getX();
            y = point->getY();
            // A point's x and y are longitude and latitude only when the layer's system is
            // geographic. With no system at all, or a projected one, they are plain coordinates.
            lonLat = layerSystem && layerSystem->IsGeographic();
        }
    } else if (xColumn >= 0 && yColumn >= 0) {
        const auto east = Coordinate(feature, xColumn, "x", row, problems);
        const auto north = Coordinate(feature, yColumn, "y", row, problems);
        // A missing or bad coordinate becomes 0 here. The problem already recorded for it is what
        // marks the row; both x and y are still read, so both can be reported.
        x = east.value_or(0);
        y = north.value_or(0);
    } else if (lonColumn >= 0 && latColumn >= 0) {
        const auto lon = Coordinate(feature, lonColumn, "lon", row, problems);
        const auto lat = Coordinate(feature, latColumn, "lat", row, problems);
        if (lon && std::fabs(*lon) > 180)
            problems.push_back({row, "lon", "must lie between -180 and 180 degrees"});
        if (lat && std::fabs(*lat) > 90)
            problems.push_back({row, "lat", "must lie between -90 and 90 degrees"});
        x = lon.value_or(0);
        y = lat.value_or(0);
        // The lon, lat columns are taken as degrees whatever system the layer declares.
        lonLat = true;
    } else {
        problems.push_back({row, "position", "is missing (no point, and no columns x, y or lon, lat)"});
    }
    // This runs after every branch, so a point geometry in a geographic layer gets the same range
    // check as the lon, lat columns. With a lon column of 200 both the lon problem and this one
    // are recorded.
    if (lonLat && (std::fabs(x) > 180 || std::fabs(y) > 90))
        problems.push_back({row, "position", "lies outside the earth's longitudes and latitudes"});
}

OGRSpatialReference Wgs84()
{
    OGRSpatialReference wgs84;
    wgs84.SetWellKnownGeogCS("WGS84");
    // Traditional GIS order keeps longitude as x and latitude as y, as FilePosition and the point
    // geometries hold them. Without it GDAL 3 follows the authority's latitude-first order for WGS
    // 84.
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return wgs84;
}

std::unique_ptr<OGRCoordinateTransformation> Transformation(const OGRSpatialReference &from,
                                                            const OGRSpatialReference &to)
{
    std::unique_ptr<OGRCoordinateTransformation> transform(OGRCreateCoordinateTransformation(&from, &to));
    // A null transformation means GDAL/PROJ found no path between the systems; GDAL's last error
    // is added to the message.
    if (!transform)
        throw SiteError("GDAL/PROJ cannot place the sources: " + LastGdalError("no transformation is known"));
    return transform;
}

void PlaceInSiteSystem(std::vector<FilePosition> &positions, const OGRSpatialReference *layerSystem,
                       const std::string &systemWkt, const std::string &what,
                       const std::function<std::string(std::size_t)> &nameOf)
{
    // One lon, lat row puts the whole set on the earth, even when the layer itself has no system.
    const bool anyLonLat =
        std::any_of(positions.begin(), positions.end(), [](const FilePosition &p) { return p.lonLat; });
    const bool onEarth = anyLonLat || (layerSystem && (layerSystem->IsProjected() || layerSystem->IsGeographic()));
    if (!onEarth) {
        // With no earth system the coordinates are already the sources' metres, or a local
        // system's units scaled by its metres per unit: with feet, 0.3048, a value of 1000 becomes
        // 304.8 m.
        const double metres = layerSystem && layerSystem->IsLocal() ? layerSystem->GetLinearUnits() : 1;
        for (FilePosition &p : positions) {
            p.x *= metres;
            p.y *= metres;
        }
        return;
    }
    // An empty WKT means the site itself lies in local metres, which positions placed on the earth
    // cannot be matched with.
    if (systemWkt.empty())
        throw SiteError(what
                        + " are placed on the earth and the sources in local metres: give them in the sources' "
                          "metres (columns x, y, or a file without a coordinate system)");
    OGRSpatialReference site;
    site.importFromWkt(systemWkt.c_str());
    site.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // A layer already in the site's own system is kept as it is and needs no transformation. Any
    // lon, lat row forces the full path through WGS 84.
    if (!anyLonLat && layerSystem && layerSystem->IsSame(&site))
        return;
    const OGRSpatialReference wgs84 = Wgs84();
    std::unique_ptr<OGRCoordinateTransformation> toLonLat;
    // A projected or other non-geographic layer goes first to WGS 84 and then to the site's
    // system. A geographic layer's coordinates, and lon, lat rows, are taken as WGS 84 longitude
    // and latitude and need only the second step.
    if (layerSystem && !layerSystem->IsGeographic()) {
        OGRSpatialReference plane(*layerSystem);
        plane.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        toLonLat = Transformation(plane, wgs84);
    }
    const std::unique_ptr<OGRCoordinateTransformation> toSite = Transformation(wgs84, site);
    for (std::size_t k = 0; k < positions.size(); ++k) {
        FilePosition &p = positions[k];
        // Rows already in longitude and latitude skip the first step. Short-circuiting stops at
        // the first failing transformation, and the whole call throws naming that position through
        // nameOf.
        if ((!p.lonLat && toLonLat && !toLonLat->Transform(1, &p.x, &p.y)) || !toSite->Transform(1, &p.x, &p.y))
            throw SiteError("GDAL/PROJ cannot take " + nameOf(k) + " into the sources' system");
        // Cleared so the position now reads as the site's metres.
        p.lonLat = false;
    }
}

} // namespace talvex::site
