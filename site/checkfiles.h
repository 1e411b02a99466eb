#pragma once

// The control points and the protection zone as files and geometry, through GDAL:
// - the outline widened by the required width (GEOS through OGR) and the calculated zone
//   traced from the field's grid (each receptor's square where the share reaches 1);
// - the points' table (site/siteformats.h: CSV, or a GIS file) with one row per point
//   and layer, and the contributions' table (CSV);
// - the protection zone as a GeoPackage with the layers outline, required_zone,
//   calculated_zone (one feature per layer and one for every layer together), rhumbs and
//   boundary_points.
// Every file replaces its target only when complete.

#include "site/controlpoints.h"
#include "site/protectionzone.h"
#include "site/sitefiles.h"
#include "site/siteformats.h"

#include <optional>
#include <string>
#include <vector>

namespace talvex::site {

// The feature "layer" of the combined calculated zone.
inline constexpr const char *EveryLayerName = "all layers";

// Everything the zone needs from a calculated site; throws SiteError (a geometry GDAL cannot
// widen, a rose that does not fit) and SourceFault.
ProtectionZoneResult ComputeProtectionZone(const Site &site, const std::vector<Layer> &layers, const WindSet &wind,
                                           const Grid &grid, const std::vector<LayerField> &fields, Polygon outline,
                                           const ProtectionZoneSettings &settings, int threads = 0);

// The outline widened by `width` metres (the outline itself for 0).
Polygons WidenedOutline(const Polygon &outline, double width);

// The receptors' squares where `reaches` is true, joined into polygons.
Polygons TracedZone(const std::vector<bool> &reaches, const Grid &grid);

// Each throws SiteError("cannot write PATH: reason").
void WriteControlPointsFile(const std::string &path, const ControlPointResult &points, const FieldPlacement &placement);
void WriteContributionsFile(const std::string &path, const ControlPointResult &points);
void WriteProtectionZoneFile(const std::string &path, const ProtectionZoneResult &zone,
                             const FieldPlacement &placement);

} // namespace talvex::site
