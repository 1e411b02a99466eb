#pragma once

// A site as one file: its sources, where they lie and the settings it is calculated with,
// in a GeoPackage a GIS opens as it is. The sources are the file's first layer, "sources"
// (a point a source, with the attributes the site reader reads), and the settings a table
// of their own, "site_settings", one row a setting:
//
//   setting          name        value
//   extent                       xMin,yMin,xMax,yMax (absent: automatic)
//   step                         metres (absent: automatic)
//   directions                   degrees, comma-separated (absent: every direction_step)
//   direction_step               degrees
//   speeds                       m/s, comma-separated (absent: automatic)
//   background       substance   mg/m^3
//   group            group name  a substance of the group (a row each, in order)
//   levels                       shares of MAC, comma-separated
//   zone_class                   the plant's class, 1 to 5 (absent: none)
//   zone_width                   metres (absent: the class's)
//   rhumbs                       8 or 16 (absent: 8)
//   wind_rose                    % of the year per rhumb, comma-separated (absent: none)
//   boundary_step                metres (absent: 100)
//
// A site checked against control points and a plant's outline keeps them as the layers
// "points" (a point each, with name and kind) and "outline" (one polygon), in the
// sources' system.
//   backdrop                     a raster's path, relative to the site file's folder or absolute (absent: none)
//
// A calculated field is kept in a third table, "site_results", one row a layer: its name
// (layer), what it was calculated from (inputs, LayerInputs' text) and its receptors in
// row order from the south-west as little-endian arrays (value: 8-byte doubles;
// worst_speed and worst_direction: 4-byte integers, indices into the layer's speeds and
// the wind's directions).
//
// Numbers are written as the shortest text that reads back to the same value, with '.'.

#include "site/sitefield.h"
#include "site/sitesettings.h"
#include "site/storedresult.h"

#include <optional>
#include <string>
#include <vector>

namespace talvex::site {

// A site as the window keeps it: the sources, where they lie, and the settings it is calculated with.
struct SiteDocument
{
    std::vector<Source> sources;
    std::string systemWkt;  // projected system of the positions; empty: local metres
    std::string systemName; // "WGS 84 / UTM zone 33N" or "local metres"
    SiteSettings settings;
    std::string layerNote = {}; // as SiteSources::layerNote
    // What the site is checked against, in the sources' system: the control points and the
    // plant's outline (site/checkinputs.h reads them from other files too).
    std::vector<ControlPoint> points = {};
    std::optional<Polygon> outline = {};
    // The last calculated field, per layer, with what it was calculated from; empty when
    // the site was saved without one.
    std::vector<StoredLayerResult> results = {};
};

// Reads a site: any vector file ReadSiteSources reads (settings then the defaults), or a site file written by
// WriteSiteDocument (its settings too). Throws SiteError / SiteFileError as ReadSiteSources does, and SiteError
// naming the setting when a stored setting is unreadable.
SiteDocument ReadSiteDocument(const std::string &path);

// True when `path` is a site file WriteSiteDocument writes and Save may replace whole: a
// GeoPackage holding the table of settings and no layer but the sources, the settings, the
// points and the outline, nor any grid. A file that holds anything else of the user's (or cannot be read) is false.
bool IsSiteFile(const std::string &path);

// Reads a table of settings alone, in the columns setting, name and value described above:
// a site file's, or the first table of any file GDAL reads (a CSV, say). Throws SiteError
// when the file cannot be read or lacks the columns, and naming the setting that is
// unreadable.
SiteSettings ReadSiteSettings(const std::string &path);

// Writes the site file: a GeoPackage (.gpkg) with the point layer of sources that ReadSiteSources reads back
// exactly (every double bit for bit, names in UTF-8, the system kept) and that a GIS opens as it is, plus the
// settings in a table of their own. Written whole beside the target and moved over it (the file-replacement
// module); on failure the old file is untouched. Throws SiteError("cannot write PATH: reason").
void WriteSiteDocument(const std::string &path, const SiteDocument &site);

// Exports the sources alone to GeoPackage (.gpkg) or GeoJSON (.geojson/.json; WGS84 longitude/latitude as RFC 7946
// asks, so only for sources in a projected system: local metres are refused with a SiteError saying so).
// Throws SiteError.
void ExportSources(const std::string &path, const SiteDocument &site);

} // namespace talvex::site
