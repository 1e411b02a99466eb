#pragma once

// The zones as a file for GIS and CAD programs, written through GDAL/OGR:
// - GeoJSON (.geojson, .json) and KML (.kml): WGS84 longitude and latitude (RFC 7946);
//   they need the source's position. A polygon that crosses the antimeridian is cut there
//   into pieces, and one round a pole is closed along the pole's edge of the map.
// - GeoPackage (.gpkg) and DXF (.dxf): metres in the UTM zone of the source (the UPS
//   zones beyond 84 degrees north and 80 degrees south), named in the file; without a
//   position, plane metres with the source at (0, 0) and the wind from the west, and
//   the file says so.
//
// Every file holds the four levels (one multipolygon each, with percent_of_mac and mac),
// the source as a point with the ten inputs and the fifteen results, and the disc that
// holds the zone for every wind direction (kind "all_directions").

#include "calc/mathunit.h"
#include "zones/placement.h"
#include "zones/zoneformats.h"
#include "zones/zonegeometry.h"

#include <string>

namespace talvex::zones {

// Writes the file, replacing any file of that name in one step. Throws ZoneError with
// "Cannot write file <path>: <reason>" when it cannot be written; an existing file is
// then left as it was. GDAL is loaded with the module talvex-zonefile on the first call;
// when the module cannot be loaded, the reason (naming it) is the ZoneError's.
void WriteZoneFile(const std::string &path, ZoneFormat format, const ZoneGeometry &geometry,
                   const CalculationData &data, const Placement &placement);

} // namespace talvex::zones
