#pragma once

// What the readers of a site's vector files share about a row: its texts, and its position
// as the file gives it (a point, or the columns x, y or lon, lat), and how positions given
// in a file are brought into the site's system of ground metres.

#include "site/sitereader.h"

#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvex::site {

// The attribute's text, or nullopt when the row leaves it empty.
std::optional<std::string> TextOf(const OGRFeature &feature, int index);

// The row's position: a point geometry, else the columns x, y or lon, lat. `lonLat` says
// whether x and y are longitude and latitude. Each problem is added to `problems`.
void ReadRowPosition(const OGRFeature &feature, const OGRFeatureDefn &definition,
                     const OGRSpatialReference *layerSystem, std::size_t row, double &x, double &y, bool &lonLat,
                     std::vector<RowProblem> &problems);

// WGS 84 longitude and latitude, longitude first.
OGRSpatialReference Wgs84();

// Throws SiteError when GDAL/PROJ knows no way from one system to the other.
std::unique_ptr<OGRCoordinateTransformation> Transformation(const OGRSpatialReference &from,
                                                            const OGRSpatialReference &to);

// A position read from a file: x, y in the layer's system, or longitude and latitude.
struct FilePosition
{
    double x = 0;
    double y = 0;
    bool lonLat = false;
};

// Brings positions read from a layer into the site's system (`systemWkt`; empty: local
// metres), as the sources were placed: a layer in the site's own system is kept, longitude
// and latitude and any other system placed on the earth are taken into it, and positions
// without a system are the sources' metres (a local system's unit taken to metres). Throws
// SiteError, naming `what` ("the points"), when the positions are placed on the earth and
// the site is not, or GDAL/PROJ cannot take one of them (`nameOf` names it) into it.
void PlaceInSiteSystem(std::vector<FilePosition> &positions, const OGRSpatialReference *layerSystem,
                       const std::string &systemWkt, const std::string &what,
                       const std::function<std::string(std::size_t)> &nameOf);

} // namespace talvex::site
