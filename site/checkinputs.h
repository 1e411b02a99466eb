#pragma once

// What a site is checked against besides its field, read through GDAL/OGR from any vector
// file engineers keep such data in, and placed in the site's system exactly as the
// sources are (site/sitereader.h):
// - control points: a point geometry or the columns x, y (the sources' metres) or lon, lat,
//   with the attributes `name` and, optionally, `kind` (site/controlpoints.h; names in any
//   case). Every bad row is named with its number, attribute and reason;
// - the plant's outline: one polygon (the layer "outline", or else the first).

#include "site/controlpoints.h"
#include "site/protectionzone.h"

#include <string>
#include <vector>

namespace talvex::site {

// The layers a site file keeps them in, and the readers below take from any file first.
inline constexpr const char *PointsLayerName = "points";
inline constexpr const char *OutlineLayerName = "outline";

// Reads every point of the file (the layer "points", or else the first), placed in the
// site's system (`systemWkt`; empty: local metres). Throws SiteError when the file cannot be
// read, lacks the attribute name or holds no point, and SiteFileError listing every bad row.
std::vector<ControlPoint> ReadControlPoints(const std::string &path, const std::string &systemWkt);

// Reads the plant's outline, placed in the site's system. Throws SiteError when the file
// cannot be read or holds no polygon, or more than one.
Polygon ReadPlantOutline(const std::string &path, const std::string &systemWkt);

} // namespace talvex::site
