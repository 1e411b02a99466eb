#include "gdalsupport/gdalsupport.h"

#include <cpl_error.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <stdexcept>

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

LonLat CentreOf(const std::vector<LonLat> &positions)
{
    constexpr double Radians = M_PI / 180;
    double east = 0;
    double north = 0;
    double latitude = 0;
    for (const LonLat &position : positions) {
        east += std::cos(position.longitude * Radians);
        north += std::sin(position.longitude * Radians);
        latitude += position.latitude;
    }
    if (positions.empty())
        return {};
    // Positions spread evenly around the earth have no direction (a sum of 0): any
    // meridian is as near, and atan2 gives 0.
    return {std::atan2(north, east) / Radians, latitude / static_cast<double>(positions.size())};
}

PlaneScale::PlaneScale(const OGRSpatialReference &projected)
{
    OGRSpatialReference plane(projected);
    plane.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const std::unique_ptr<OGRSpatialReference> geographic(projected.CloneGeogCS());
    if (!geographic)
        throw std::runtime_error("the system has no longitude and latitude of its own");
    geographic->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    m_toGeographic.reset(OGRCreateCoordinateTransformation(&plane, geographic.get()));
    if (!m_toGeographic)
        throw std::runtime_error(LastGdalError("GDAL/PROJ cannot take its positions to longitude and latitude"));
    m_radians = geographic->GetAngularUnits();
    OGRErr error = OGRERR_NONE;
    m_semiMajor = projected.GetSemiMajor(&error);
    const double inverseFlattening = projected.GetInvFlattening();
    const double flattening = inverseFlattening > 0 ? 1 / inverseFlattening : 0;
    m_eccentricity2 = flattening * (2 - flattening);
    // Ten of the system's nominal metres: far enough for the step to be measured to a
    // millionth in double, near enough for the plane's scale not to change over it.
    m_step = 10 / projected.GetLinearUnits();
}

PlaneScale::~PlaneScale() = default;

std::optional<double> PlaneScale::deviationAt(double x, double y) const
{
    std::array<double, 3> xs = {x, x + m_step, x};
    std::array<double, 3> ys = {y, y, y + m_step};
    std::array<int, 3> placed = {};
    if (!m_toGeographic->Transform(3, xs.data(), ys.data(), nullptr, placed.data())
        || std::find(placed.begin(), placed.end(), FALSE) != placed.end())
        return std::nullopt;
    double deviation = 0;
    for (int k = 1; k < 3; ++k) {
        // The step on the ellipsoid, by its radii of curvature at the step's middle: the
        // meridian's (north) and the prime vertical's (east).
        const double middle = (ys[0] + ys[k]) / 2 * m_radians;
        const double w2 = 1 - m_eccentricity2 * std::sin(middle) * std::sin(middle);
        const double meridian = m_semiMajor * (1 - m_eccentricity2) / (w2 * std::sqrt(w2));
        const double primeVertical = m_semiMajor / std::sqrt(w2);
        const double north = (ys[k] - ys[0]) * m_radians * meridian;
        const double east = std::remainder((xs[k] - xs[0]) * m_radians, 2 * M_PI) * primeVertical * std::cos(middle);
        if (!std::isfinite(north) || !std::isfinite(east))
            return std::nullopt;
        // A step east must go east and one north north: a plane whose axes point west or
        // south (the Krovak grid's) is ground metres of the wrong sign, -1 per unit.
        const double forward = k == 1 ? east : north;
        const double length = std::copysign(std::hypot(east, north), forward);
        deviation = std::max(deviation, std::fabs(length / m_step - 1));
    }
    return deviation;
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
