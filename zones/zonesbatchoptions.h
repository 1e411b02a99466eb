#pragma once

// talvex-batch --zones FILE [--origin LAT,LON --wind-from DEG]: the options and exit
// status of the zones, plain C++ so the tool lists them without loading the zones' module.

#include "batchoutput/batchoutput.h"

namespace talvex::zones {

inline constexpr char ZonesFlag[] = "--zones";
inline constexpr char OriginFlag[] = "--origin";
inline constexpr char WindFlag[] = "--wind-from";

// The output's options and exit status, without its check and writer.
inline BatchOutput ZonesBatchOptions()
{
    return describedOutput(
        {
            {ZonesFlag, "FILE",
             "write the zone above MAC for GIS and CAD programs: polygons of\n"
             "100, 150, 200 and 300 % of MAC, the source with its inputs and\n"
             "results, and the disc the zone reaches in any wind direction;\n"
             "the format follows the extension: .geojson or .json, .kml\n"
             "(WGS84 longitude/latitude), .gpkg, .dxf (metres in the source's\n"
             "UTM zone)"},
            {OriginFlag, "LAT,LON",
             "the source's position in WGS84 degrees, e.g. 50.0875,14.4213\n"
             "(needed for .geojson, .json and .kml; without it .gpkg and .dxf\n"
             "hold metres with the source at 0,0 and the wind from the west)"},
            {WindFlag, "DEG",
             "the direction the wind blows from, degrees clockwise from north\n"
             "(0 to 360); the zone lies downwind. Needed with --origin"},
        },
        BatchZonesError, "zones");
}

} // namespace talvex::zones
