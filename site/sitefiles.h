#pragma once

// The field of a site as files for GIS programs and scripts, through GDAL:
// - the field as a raster (site/siteformats.h): GeoTIFF (.tif, .tiff; Float32, north up, one pixel per
//   receptor centred on it, in the sources' projected system or local metres) with four
//   described bands: the value (mg/m^3, or for a group the sum of shares of MAC), the share
//   of MAC, the worst wind direction (degrees, from) and the worst wind speed (m/s); or
//   GDAL's XYZ text (.xyz: x, y and the value, one receptor a line, north row first);
// - isolines of the share of MAC through GDAL's contour generator in the zones' formats
//   (zones/zoneformats.h):
//   GeoJSON and KML (WGS84 longitude and latitude; they need sources placed on the
//   earth), GeoPackage and DXF (the sources' system; local metres as an engineering
//   system), each line with its level, through the writer of vector files the zones use
//   (gdalsupport/vectorfile.h).
//
// Each file replaces its target only when complete.

#include "site/sitefield.h"
#include "site/siteformats.h"
#include "zones/zoneformats.h"

#include <optional>
#include <string>
#include <vector>

namespace talvex::site {

// Where a field lies on the earth: the projected system's WKT, or empty for local metres.
struct FieldPlacement
{
    std::string systemWkt;
};

// The file of one layer when a site has several: the layer's name, with every character
// other than a letter, a digit, '-' and '.' made '_', after an underscore before the
// extension: "field.tif" and layer "SO2+NO2" give "field_SO2_NO2.tif".
std::string LayerFileName(const std::string &path, const std::string &layerName);

// The file of every layer under `path`, in the layers' order. Throws SiteError when two
// layers' names give one file ("S O2" and "S_O2" both give field_S_O2.tif), since one
// would replace the other; the message names both.
std::vector<std::string> LayerFileNames(const std::string &path, const std::vector<Layer> &layers);

// Writes one layer's field. Throws SiteError ("cannot write PATH: reason").
void WriteFieldFile(const std::string &path, RasterFormat format, const Layer &layer, const LayerField &field,
                    const WindSet &wind, const Grid &grid, const FieldPlacement &placement);

// The share of MAC of every receptor: the value over MAC for a substance, the value for a
// group.
std::vector<double> ShareOfMac(const Layer &layer, const LayerField &field);

// One isoline as geometry in the field's coordinates, for pictures.
struct Isoline
{
    double level = 0;
    std::vector<std::vector<std::pair<double, double>>> parts;
};

// The isolines of the share of MAC at the levels, through GDAL's contour generator.
std::vector<Isoline> TraceIsolines(const std::vector<double> &share, const Grid &grid,
                                   const std::vector<double> &levels);

// Writes the isolines of one layer (fields level, name). Throws SiteError.
void WriteIsolineFile(const std::string &path, zones::ZoneFormat format, const Layer &layer,
                      const std::vector<Isoline> &isolines, const FieldPlacement &placement);

// The files of every layer, one per layer named as LayerFileNames does, as the batch tool
// and the site window write them; the paths written, in the layers' order. Throw
// SiteError when two layers would share a file, and at the first file that cannot be
// written.
std::vector<std::string> WriteFieldFiles(const std::string &path, RasterFormat format, const std::vector<Layer> &layers,
                                         const std::vector<LayerField> &fields, const WindSet &wind, const Grid &grid,
                                         const FieldPlacement &placement);
std::vector<std::string> WriteIsolineFiles(const std::string &path, zones::ZoneFormat format,
                                           const std::vector<Layer> &layers, const std::vector<LayerField> &fields,
                                           const Grid &grid, const std::vector<double> &levels,
                                           const FieldPlacement &placement);

} // namespace talvex::site
