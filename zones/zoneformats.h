#pragma once

// The formats the zones are written in: one table that the file writer, the "Save
// zones…" dialog and the batch tool read, and that anything else writing zones uses too.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace talvex::zones {

enum class ZoneFormat { GeoJson, GeoPackage, Kml, Dxf };

struct ZoneFormatInfo
{
    ZoneFormat format;
    const char *name; // as a file dialog names it
    // The file name endings that ask for it, any case; a name without one gets the first.
    std::array<const char *, 2> extensions;
    // The GDAL drivers that write it, best first: LIBKML fills polygons, the plain KML
    // driver only outlines them.
    std::array<const char *, 2> drivers;
    // It holds WGS 84 longitude and latitude, so it needs the source's position; the
    // others hold metres (UTM with a position, local metres without one).
    bool longitudeLatitude;
};

inline constexpr std::array<ZoneFormatInfo, 4> ZoneFormats = {{
    {ZoneFormat::GeoJson, "GeoJSON", {".geojson", ".json"}, {"GeoJSON", nullptr}, true},
    {ZoneFormat::GeoPackage, "GeoPackage", {".gpkg", nullptr}, {"GPKG", nullptr}, false},
    {ZoneFormat::Kml, "KML", {".kml", nullptr}, {"LIBKML", "KML"}, true},
    {ZoneFormat::Dxf, "DXF drawing", {".dxf", nullptr}, {"DXF", nullptr}, false},
}};

const ZoneFormatInfo &zoneFormatInfo(ZoneFormat format);

// The format a file name asks for, by its extension (any case); nullopt for others.
std::optional<ZoneFormat> ZoneFormatOfPath(std::string_view path);

// GeoJSON and KML hold longitude and latitude only, so they need a position.
bool NeedsPosition(ZoneFormat format);

// Every extension, for messages: ".geojson, .json, .gpkg, .kml or .dxf".
std::string zoneExtensionList();

// A file dialog's filter for the format, saying what its coordinates are with or
// without the source's position: "GeoPackage, UTM metres (*.gpkg)".
std::string zoneFileFilter(ZoneFormat format, bool positioned);

} // namespace talvex::zones
