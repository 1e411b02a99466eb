#include "site/sitereader.h"

#include "calc/fpfault.h"
#include "calc/inputvalidation.h"
#include "calc/numbertext.h"
#include "platform/text/printabletext.h"
#include "site/rowposition.h"
#include "site/sitegdal.h"
#include "site/sourcecheck.h"

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace talvex::site {

namespace {

std::string ProblemsText(const std::string &path, const std::vector<RowProblem> &problems, const std::string &rows)
{
    // One line a problem: what the file gives is shown printable, so it cannot add lines.
    std::string message = "the " + rows + " in " + text::printable(path) + " are not valid:";
    for (const RowProblem &problem : problems)
        message += "\n  row " + std::to_string(problem.row) + ", " + problem.attribute + ": "
                   + text::printable(problem.reason);
    return message;
}

// One row of a file of sources read: its source, the position as the row gives it, and
// whether that position is longitude and latitude.
struct SourceRowRead
{
    Source source;
    bool lonLat = false;
};

// Reads the rows of a layer of sources, one feature into one source. The columns are
// found once; a row's problems are named by its number and attribute.
class SourceRowReader
{
public:
    // Throws SiteError when the layer lacks a required attribute.
    SourceRowReader(OGRLayer &layer, const std::string &path)
        : m_definition(*layer.GetLayerDefn())
        , m_layerSystem(layer.GetSpatialRef())
    {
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
    }

    // The row's source; each of its problems is added to `problems`, and the source is
    // then incomplete.
    SourceRowRead read(const OGRFeature &feature, std::size_t row, std::vector<RowProblem> &problems) const
    {
        SourceRowRead read;
        Source &source = read.source;
        for (const char *name : {"name", "substance"}) {
            const std::optional<std::string> text = TextOf(feature, column(name));
            if (!text)
                problems.push_back({row, name, "is missing"});
            else
                (std::string_view(name) == "name" ? source.name : source.substance) = *text;
        }
        for (const StackAttribute &attribute : StackAttributes) {
            const std::optional<std::string> text = TextOf(feature, column(attribute.name));
            if (!text) {
                problems.push_back({row, attribute.name, "is missing"});
                continue;
            }
            if (std::optional<std::string> problem =
                    StackValueProblem(*text, attribute.field, FieldOf(source.stack, attribute.field)))
                problems.push_back({row, attribute.name, std::move(*problem)});
        }
        if (const std::optional<std::string> text = TextOf(feature, column("Xf"))) {
            const std::optional<double> xf = SourceNumber(*text);
            if (!xf || *xf == 0) {
                problems.push_back({row, "Xf", "is not a number other than 0 " + QuotedValue(*text)});
            } else {
                try {
                    source.stack.Xf = StoreInput(*xf);
                } catch (const FloatingPointFault &) {
                    problems.push_back({row, "Xf", "is too large " + QuotedValue(*text)});
                }
            }
        }
        ReadRowPosition(feature, m_definition, m_layerSystem, row, read.source.x, read.source.y, read.lonLat, problems);
        return read;
    }

private:
    int column(const char *name) const { return m_definition.GetFieldIndex(name); }

    const OGRFeatureDefn &m_definition;
    const OGRSpatialReference *m_layerSystem;
};

std::string WktOf(const OGRSpatialReference &system)
{
    char *wkt = nullptr;
    system.exportToWkt(&wkt);
    std::string text = wkt ? wkt : "";
    CPLFree(wkt);
    return text;
}

// How far from ground metres a projected system may be and still be calculated in as it
// is: UTM itself keeps within 1e-3 across a zone (0.9996 at its central meridian, 1.001 at
// its edge on the equator), so a system as true as that (UTM, the national transverse
// Mercator and Lambert grids in metres) stays the user's, and one worse is replaced by the
// UTM zone, which is then at least as true. Feet (0.3048) and web Mercator (1/cos of the
// latitude east and north, and 0.67 % off north even on the equator, as it is not
// conformal on the ellipsoid) are far beyond it. The scale is measured rather than judged
// by the projection's name, so no family of systems needs to be listed.
constexpr double GroundMetresTolerance = 1e-3;

// How far the UTM zone the site is placed in may depart from ground metres at a source.
// The zone's scale grows with the square of the distance from its central meridian: 1 %
// is reached about 900 km east or west of it (about two zones either side at 45 degrees),
// and the polar systems stay within it (0.994 at the pole). A distance 1 % off is well
// within what the stack inputs are known to; a site spread wider would be several
// percent off at its edges and must be calculated in parts.
constexpr double SpreadTolerance = 1e-2;

std::string PercentText(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", share * 100);
    return text;
}

std::string NameOf(const OGRSpatialReference &system, const char *fallback)
{
    return system.GetName() ? system.GetName() : fallback;
}

// The plane's scale of a projected system; SiteError when GDAL/PROJ cannot measure it.
std::unique_ptr<gdalsupport::PlaneScale> ScaleOf(const OGRSpatialReference &system)
{
    try {
        return std::make_unique<gdalsupport::PlaneScale>(system);
    } catch (const std::runtime_error &error) {
        throw SiteError("the coordinate system " + NameOf(system, "of the sources")
                        + " cannot be measured in ground metres: " + error.what());
    }
}

// Whether every source's position in the projected system is in ground metres (within
// GroundMetresTolerance). Throws SiteError when GDAL/PROJ cannot tell.
bool InGroundMetres(const OGRSpatialReference &system, const std::vector<Source> &sources)
{
    const std::unique_ptr<gdalsupport::PlaneScale> scale = ScaleOf(system);
    for (const Source &source : sources) {
        const std::optional<double> deviation = scale->deviationAt(source.x, source.y);
        if (!deviation)
            throw SiteError("the source \"" + source.name + "\" lies outside the area of its coordinate system "
                            + NameOf(system, "") + ": GDAL/PROJ cannot place it on the earth");
        if (*deviation > GroundMetresTolerance)
            return false;
    }
    return true;
}

// The sources, given in longitude and latitude (WGS 84 degrees), placed in the UTM zone
// of their centre. Throws SiteError when they spread too far for one zone to hold them.
void PlaceInUtmZone(std::vector<Source> &sources, SiteSources &result)
{
    std::vector<gdalsupport::LonLat> positions;
    for (const Source &source : sources)
        positions.push_back({source.x, source.y});
    const gdalsupport::LonLat centre = gdalsupport::CentreOf(positions);
    OGRSpatialReference utm;
    if (utm.importFromEPSG(UtmZoneCode(centre.latitude, centre.longitude)) != OGRERR_NONE)
        throw SiteError("the coordinate system of the sources' UTM zone is not known to this installation of "
                        "GDAL/PROJ");
    utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const std::string zone = NameOf(utm, "UTM");
    const auto tooFar = [&](const Source &source, const std::string &why) {
        return SiteError("the sources spread too far east and west for one UTM zone: the source \"" + source.name
                         + "\" lies so far from the centre of the sources that " + zone + ", their centre's zone, "
                         + why + " (at most " + PercentText(SpreadTolerance)
                         + ", about 900 km east or west of its central meridian); calculate the site in parts");
    };
    const std::unique_ptr<OGRCoordinateTransformation> transform = Transformation(Wgs84(), utm);
    const std::unique_ptr<gdalsupport::PlaneScale> scale = ScaleOf(utm);
    for (Source &source : sources) {
        double x = source.x;
        double y = source.y;
        if (!transform->Transform(1, &x, &y))
            throw tooFar(source, "cannot hold it");
        const std::optional<double> deviation = scale->deviationAt(x, y);
        if (!deviation)
            throw tooFar(source, "cannot hold it");
        if (*deviation > SpreadTolerance)
            throw tooFar(source, "departs from ground metres there by " + PercentText(*deviation));
        source.x = x;
        source.y = y;
    }
    result.systemWkt = WktOf(utm);
    result.systemName = zone;
}

// The rows' sources in the site's system, where every distance is in ground metres.
// Longitude and latitude place every source in the UTM zone of their centre. A projected
// system stays the site's when its plane is ground metres at every source; one in other
// units, scales or directions (feet, web Mercator, axes west and south) is taken to
// longitude and latitude and placed as they are, so nothing is ever computed in a file's
// own units. Anything else is local metres, in a local system's unit taken to metres.
SiteSources PlaceSources(std::vector<SourceRowRead> rows, const OGRSpatialReference *layerSystem)
{
    SiteSources result;
    for (SourceRowRead &row : rows)
        result.sources.push_back(std::move(row.source));
    std::vector<Source> &sources = result.sources;
    const bool anyGeographic =
        std::any_of(rows.begin(), rows.end(), [](const SourceRowRead &row) { return row.lonLat; });
    const bool projected = layerSystem && layerSystem->IsProjected();
    if (projected && !anyGeographic && InGroundMetres(*layerSystem, sources)) {
        result.systemWkt = WktOf(*layerSystem);
        result.systemName = NameOf(*layerSystem, "projected");
    } else if (projected || anyGeographic) {
        if (projected) {
            OGRSpatialReference plane(*layerSystem);
            plane.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
            const std::unique_ptr<OGRCoordinateTransformation> toLonLat = Transformation(plane, Wgs84());
            for (std::size_t k = 0; k < sources.size(); ++k) {
                if (!rows[k].lonLat && !toLonLat->Transform(1, &sources[k].x, &sources[k].y))
                    throw SiteError("GDAL/PROJ cannot take the source \"" + sources[k].name + "\" from "
                                    + NameOf(*layerSystem, "its system") + " to longitude and latitude");
            }
        }
        PlaceInUtmZone(sources, result);
    } else {
        // A plane placed nowhere on the earth: its own unit (a plant grid in feet) is taken
        // to metres; without a system the coordinates are metres.
        const double metres = layerSystem && layerSystem->IsLocal() ? layerSystem->GetLinearUnits() : 1;
        for (Source &source : sources) {
            source.x *= metres;
            source.y *= metres;
        }
        result.systemName = "local metres";
    }
    return result;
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

SiteFileError::SiteFileError(std::string path, std::vector<RowProblem> problems, const std::string &rows)
    : SiteError(ProblemsText(path, problems, rows))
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
    const SourceRowReader reader(*layer, path);
    std::vector<SourceRowRead> rows;
    std::vector<RowProblem> problems;
    layer->ResetReading();
    for (std::unique_ptr<OGRFeature> feature(layer->GetNextFeature()); feature; feature.reset(layer->GetNextFeature()))
        rows.push_back(reader.read(*feature, rows.size() + 1, problems));
    if (!problems.empty())
        throw SiteFileError(path, std::move(problems));
    if (rows.empty())
        throw SiteError("the file " + path + " holds no source");
    SiteSources result = PlaceSources(std::move(rows), layer->GetSpatialRef());
    // Checked where the positions are in metres, a local plane's unit taken to them.
    for (std::size_t k = 0; k < result.sources.size(); ++k) {
        if (!WithinPositionLimit(result.sources[k].x, result.sources[k].y))
            problems.push_back({k + 1, "position", PositionLimitRule});
    }
    if (!problems.empty())
        throw SiteFileError(path, std::move(problems));
    result.layerNote = std::move(layerNote);
    return result;
}

} // namespace talvex::site
