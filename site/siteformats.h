#pragma once

// The formats of a site's files, as tables like the zones' (zones/zoneformats.h): the
// field's rasters, and the sources' files (the site file is a GeoPackage; sources are
// exported to GeoPackage or GeoJSON, and read from any of the vector files listed). The
// writers, the batch tool's checks and the site window's dialogs read them.

#include "platform/formats/fileformats.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace talvex::site {

enum class RasterFormat { GeoTiff, Xyz };

struct RasterFormatInfo
{
    RasterFormat format;
    const char *name; // as a file dialog names it
    // The file name endings that ask for it, any case; a name without one gets the first.
    std::array<const char *, 2> extensions;
    const char *driver; // the GDAL driver that writes it
};

inline constexpr std::array<RasterFormatInfo, 2> RasterFormats = {{
    {RasterFormat::GeoTiff, "GeoTIFF", {".tif", ".tiff"}, "COG"}, // a GeoTIFF laid out for fast reading
    {RasterFormat::Xyz, "XYZ text", {".xyz", nullptr}, "XYZ"},
}};

const RasterFormatInfo &rasterFormatInfo(RasterFormat format);
std::optional<RasterFormat> RasterFormatOfPath(std::string_view path);
// ".tif, .tiff or .xyz", for messages.
std::string rasterExtensionList();
// "GeoTIFF (*.tif *.tiff)"
std::string rasterFileFilter(RasterFormat format);

enum class SourcesFormat { GeoPackage, GeoJson, Shapefile, Kml, Csv };

struct SourcesFormatInfo
{
    SourcesFormat format;
    const char *name; // as the export's file dialog names it
    std::array<const char *, 2> extensions;
    bool exported; // the sources can be exported to it; every one is read
};

inline constexpr std::array<SourcesFormatInfo, 5> SourcesFormats = {{
    {SourcesFormat::GeoPackage, "GeoPackage", {".gpkg", nullptr}, true},
    {SourcesFormat::GeoJson, "GeoJSON, WGS 84", {".geojson", ".json"}, true},
    {SourcesFormat::Shapefile, "Shapefile", {".shp", nullptr}, false},
    {SourcesFormat::Kml, "KML", {".kml", nullptr}, false},
    {SourcesFormat::Csv, "CSV", {".csv", nullptr}, false},
}};

// The control points' table: CSV, or a GIS file with the same attributes (a drawing keeps
// no attributes, so DXF is none of them).
enum class PointsFormat { Csv, GeoPackage, GeoJson, Kml };

struct PointsFormatInfo
{
    PointsFormat format;
    const char *name; // as a file dialog names it
    std::array<const char *, 2> extensions;
    // The GDAL drivers that write it, best first; none for CSV, which is written as text.
    std::array<const char *, 2> drivers;
    bool longitudeLatitude; // it holds WGS 84 longitude and latitude, so it needs placed sources
};

inline constexpr std::array<PointsFormatInfo, 4> PointsFormats = {{
    {PointsFormat::Csv, "CSV", {".csv", nullptr}, {nullptr, nullptr}, false},
    {PointsFormat::GeoPackage, "GeoPackage", {".gpkg", nullptr}, {"GPKG", nullptr}, false},
    {PointsFormat::GeoJson, "GeoJSON, WGS 84", {".geojson", ".json"}, {"GeoJSON", nullptr}, true},
    {PointsFormat::Kml, "KML", {".kml", nullptr}, {"LIBKML", "KML"}, true},
}};

const PointsFormatInfo &pointsFormatInfo(PointsFormat format);
std::optional<PointsFormat> PointsFormatOfPath(std::string_view path);
// ".csv, .gpkg, .geojson, .json or .kml", for messages.
std::string pointsExtensionList();

// The contributions' table is CSV, and the protection zone's file a GeoPackage, as the site
// file is.
inline constexpr SourcesFormat ContributionsFormat = SourcesFormat::Csv;
inline constexpr SourcesFormat ProtectionZoneFormat = SourcesFormat::GeoPackage;
// Whether the file name ends in one of the format's extensions, any case.
bool HasSourcesExtension(std::string_view path, SourcesFormat format);

// The site file (sources, system and settings in one file) is a GeoPackage.
inline constexpr SourcesFormat SiteFileFormat = SourcesFormat::GeoPackage;

const SourcesFormatInfo &sourcesFormatInfo(SourcesFormat format);
std::optional<SourcesFormat> SourcesFormatOfPath(std::string_view path);
// The site file's extension, ".gpkg".
const char *siteFileExtension();
// "Site (*.gpkg)"
std::string siteFileFilter();
// Every file the sources are read from: "Vector files (*.gpkg *.geojson *.json ...)".
std::string sourcesFilesFilter();
// The export's filter of the format: "GeoJSON, WGS 84 (*.geojson *.json)".
std::string sourcesFileFilter(SourcesFormat format);

} // namespace talvex::site
