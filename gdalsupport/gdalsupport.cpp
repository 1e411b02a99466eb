#include "gdalsupport/gdalsupport.h"

#include <cpl_error.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace talvex::gdalsupport {

void RegisterDrivers()
{
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

GDALDriver *DriverNamed(const char *name)
{
    RegisterDrivers();
    return GetGDALDriverManager()->GetDriverByName(name);
}

std::string LastGdalError(const char *fallback)
{
    const std::string message = CPLGetLastErrorMsg();
    return message.empty() ? fallback : message;
}

int UtmZoneCode(double latitude, double longitude)
{
    // EPSG numbers the WGS 84 zones 32601..32660 north and 32701..32760 south; the
    // universal polar stereographic systems are 32661 (north) and 32761 (south).
    constexpr int NorthZones = 32600;
    constexpr int SouthZones = 32700;
    constexpr int NorthPole = 32661;
    constexpr int SouthPole = 32761;
    if (latitude > 84)
        return NorthPole;
    if (latitude < -80)
        return SouthPole;
    const int zone = std::clamp(static_cast<int>(std::floor((longitude + 180.0) / 6.0)) + 1, 1, 60);
    return (latitude >= 0 ? NorthZones : SouthZones) + zone;
}

OGRSpatialReference LocalMetresSystem(const char *name)
{
    OGRSpatialReference system;
    system.SetLocalCS(name);
    system.SetLinearUnits(SRS_UL_METER, 1.0);
    system.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return system;
}

} // namespace talvex::gdalsupport
