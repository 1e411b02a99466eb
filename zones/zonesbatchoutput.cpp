/*
 * Builds the talvex-batch output for --zones from the option descriptions and exit status of
 * ZonesBatchOptions, then adds a check and a writer. Both run readOptions, which turns the three
 * option values into a format and a placement or into a message for the user. The writer then
 * computes the zones, writes the file and notes on err a zone that is cut or not placed.
 */
#include "zones/zonesbatchoutput.h"

#include "zones/placement.h"
#include "zones/zonefile.h"
#include "zones/zonegeometry.h"
#include "zones/zonesbatchoptions.h"

namespace talvex::zones {

namespace {

// The placement the options ask for, or the reason they cannot be used.
std::optional<std::string> readOptions(const BatchOptionValues &values, ZoneFormat &format, Placement &placement)
{
    // at() throws std::out_of_range when --zones is absent.
    const std::string &path = values.at(ZonesFlag);
    const std::optional<ZoneFormat> found = ZoneFormatOfPath(path);
    if (!found)
        return std::string(ZonesFlag) + " " + path + ": the file name must end in " + zoneExtensionList();
    format = *found;
    const auto origin = values.find(OriginFlag);
    const auto wind = values.find(WindFlag);
    std::string error;
    // An origin without a wind fails here, and a wind without an origin fails below, so a
    // placement ends up with both or neither.
    if (origin != values.end()) {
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
    // Comes last, so a malformed position or direction is reported before the format's need for
    // one.
    if (NeedsPosition(format) && !placement.origin)
        return std::string(ZonesFlag) + " " + path + " needs " + OriginFlag + " LAT,LON and " + WindFlag
               + " DEG: GeoJSON and KML hold longitude and latitude";
    return std::nullopt;
}

} // namespace

BatchOutput ZonesBatchOutput()
{
    BatchOutput output = ZonesBatchOptions();
    output.check = [](const BatchOptionValues &values) -> std::optional<std::string> {
        ZoneFormat format{};
        Placement placement;
        return readOptions(values, format, placement);
    };
    output.write = [](const BatchCalculation &calculation, const BatchOptionValues &values,
                      std::ostream &err) -> std::optional<std::string> {
        ZoneFormat format{};
        Placement placement;
        // The writer parses the options again because it shares no state with the check.
        if (std::optional<std::string> problem = readOptions(values, format, placement))
            return problem;
        const std::string &path = values.at(ZonesFlag);
        try {
            const ZoneGeometry geometry = ComputeZones(calculation.data);
            WriteZoneFile(path, format, geometry, calculation.data, placement);
            // The file is written even when the zone is cut; this only warns that the polygons end
            // at the map's side edge.
            if (geometry.cut)
                err << "talvex-batch: the zone still exceeds MAC where the map ends, " << geometry.halfWidth
                    << " m to either side of the axis; the zones in " << path << " end there too\n";
        } catch (const ZoneError &error) {
            // Only ZoneError is turned into a message; other exceptions propagate.
            return std::string(error.what());
        }
        // Printed only after a successful write, since every failure has returned earlier.
        if (!placement.origin)
            err << "talvex-batch: " << path << " holds local metres (no --origin): the source is at (0, 0) and "
                << "the wind blows from the west\n";
        return std::nullopt;
    };
    return output;
}

} // namespace talvex::zones
