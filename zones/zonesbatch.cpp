/*
 * Adds the zone export to talvex-batch: it describes the --zones, --origin and --wind-from options
 * and supplies a check and a writer. Both lambdas run ReadOptions, which turns the option values
 * into a format and a placement or into a message for the user. The check can therefore reject bad
 * options on its own, and the writer repeats the parse to get its format and placement. A failure
 * comes back as a message string, while notices that do not stop the output go to err.
 */
#include "zones/zonesbatch.h"

#include "zones/placement.h"
#include "zones/zonefile.h"
#include "zones/zonegeometry.h"

namespace talvex::zones {

namespace {

constexpr char ZonesFlag[] = "--zones";
constexpr char OriginFlag[] = "--origin";
constexpr char WindFlag[] = "--wind-from";

// The placement the options ask for, or the reason they cannot be used.
std::optional<std::string> ReadOptions(const BatchOptionValues &values, ZoneFormat &format, Placement &placement)
{
    // at() needs the --zones value to be present and throws std::out_of_range otherwise.
    const std::string &path = values.at(ZonesFlag);
    const std::optional<ZoneFormat> found = ZoneFormatOfPath(path);
    if (!found)
        return std::string(ZonesFlag) + " " + path + ": the file name must end in " + zoneExtensionList();
    format = *found;
    const auto origin = values.find(OriginFlag);
    const auto wind = values.find(WindFlag);
    std::string error;
    // --origin and --wind-from are accepted only together: this branch rejects an origin without a
    // wind, and the one below rejects a wind without an origin, so a placement has both or
    // neither.
    if (origin != values.end()) {
        // An empty result means the text was not a position, and error then holds the reason.
        placement.origin = ParsePosition(origin->second, error);
        if (!placement.origin)
            return std::string(OriginFlag) + ": " + error;
        if (wind == values.end())
            return std::string(OriginFlag) + " needs " + WindFlag + " DEG, the direction the wind blows from";
    }
    if (wind != values.end()) {
        const std::optional<double> direction = ParseWindDirection(wind->second, error);
        if (!direction)
            return std::string(WindFlag) + ": " + error;
        if (!placement.origin)
            return std::string(WindFlag) + " needs " + OriginFlag
                   + " LAT,LON; without a position the zone is in local metres with the wind from the west";
        placement.windFrom = *direction;
    }
    // Checked last, so a malformed --origin or --wind-from is reported first; with neither option,
    // .gpkg and .dxf pass here and are written in local metres.
    if (NeedsPosition(format) && !placement.origin)
        return std::string(ZonesFlag) + " " + path + " needs " + OriginFlag + " LAT,LON and " + WindFlag
               + " DEG: GeoJSON and KML hold longitude and latitude";
    return std::nullopt;
}

} // namespace

BatchOutput ZonesBatchOutput()
{
    BatchOutput output;
    output.options = {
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
    };
    output.failureStatus = 8;
    output.failureMeaning = "the zones could not be written";
    // The parsed format and placement are thrown away; only the message matters here.
    output.check = [](const BatchOptionValues &values) -> std::optional<std::string> {
        ZoneFormat format{};
        Placement placement;
        return ReadOptions(values, format, placement);
    };
    output.write = [](const BatchCalculation &calculation, const BatchOptionValues &values,
                      std::ostream &err) -> std::optional<std::string> {
        ZoneFormat format{};
        Placement placement;
        // The writer parses again because it shares no state with the check.
        if (std::optional<std::string> problem = ReadOptions(values, format, placement))
            return problem;
        const std::string &path = values.at(ZonesFlag);
        try {
            // Uses the default column search, ColumnSearch::Fastest.
            const ZoneGeometry geometry = ComputeZones(calculation.data);
            WriteZoneFile(path, format, geometry, calculation.data, placement);
            // A cut zone is still written; the warning only says the polygons stop halfWidth
            // metres from the axis, at the map's side edge.
            if (geometry.cut)
                err << "talvex-batch: the zone still exceeds MAC where the map ends, " << geometry.halfWidth
                    << " m to either side of the axis; the zones in " << path << " end there too\n";
        } catch (const ZoneError &error) {
            // Only ZoneError becomes a message for the user; any other exception leaves the
            // lambda.
            return std::string(error.what());
        }
        // Reached only after a successful write, because every failure has already returned.
        if (!placement.origin)
            err << "talvex-batch: " << path << " holds local metres (no --origin): the source is at (0, 0) and "
                << "the wind blows from the west\n";
        return std::nullopt;
    };
    return output;
}

} // namespace talvex::zones
