#pragma once

// What every reader and writer of GDAL files shares: the drivers, registered once; a
// dataset that closes itself; GDAL's last message; and the coordinate systems positions are
// placed in: the UTM zone of a position and the plane of local metres.

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvex::gdalsupport {

struct DatasetCloser
{
    void operator()(GDALDataset *dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

// Registers GDAL's drivers, once.
void RegisterDrivers();

// The driver, or nullptr when this installation of GDAL lacks it.
GDALDriver *DriverNamed(const char *name);

// GDAL's last error message, or `fallback` when it left none.
std::string LastGdalError(const char *fallback);

// The EPSG code of the UTM zone of a position in WGS 84 degrees (the polar stereographic
// zones beyond the latitudes UTM covers).
int UtmZoneCode(double latitude, double longitude);

// A position in degrees of longitude and latitude.
struct LonLat
{
    double longitude = 0;
    double latitude = 0;
};

// The centre of positions whose UTM zone places them all: their mean latitude and the
// circular mean of their longitudes (the direction of the sum of their unit vectors), so
// that positions on both sides of the antimeridian have their centre there, not at the
// Greenwich meridian on the far side of the earth, whose zone turns north upside down.
LonLat CentreOf(const std::vector<LonLat> &positions);

// How far the plane of a projected system departs from ground metres: a step of its
// coordinates east and one north, each taken to longitude and latitude and measured on
// its ellipsoid. A system in feet is 0.3048 ground metres per unit, web Mercator at 60
// degrees 0.5, and UTM 0.9996 at a zone's central meridian.
class PlaneScale
{
public:
    // Throws std::runtime_error when GDAL/PROJ cannot take the system's positions to
    // longitude and latitude.
    explicit PlaneScale(const OGRSpatialReference &projected);
    ~PlaneScale();
    PlaneScale(const PlaneScale &) = delete;
    PlaneScale &operator=(const PlaneScale &) = delete;

    // The larger of |ground metres per unit - 1| east and north at (x, y), in the system's
    // traditional order (easting, northing), a step that goes west or south counting as
    // negative metres; nullopt when the position cannot be taken to longitude and latitude.
    std::optional<double> deviationAt(double x, double y) const;

private:
    std::unique_ptr<OGRCoordinateTransformation> m_toGeographic;
    double m_step = 1;      // the step of the coordinates measured, in the system's units
    double m_radians = 1;   // radians per angular unit of the geographic system
    double m_semiMajor = 0; // m
    double m_eccentricity2 = 0;
};

// GeoPackage's name for a plane in metres placed nowhere on the earth; its readers know it
// as that (srs_id -1) rather than as a system of its own.
inline constexpr char UndefinedCartesianName[] = "Undefined Cartesian SRS";

// Local metres: an engineering system (x east, y north, in metres) placed nowhere on the
// earth, under `name`. A layer without a system would be taken for longitude and latitude
// (GeoPackage's undefined geographic system), and a GIS would read the metres as degrees.
OGRSpatialReference LocalMetresSystem(const char *name = UndefinedCartesianName);

} // namespace talvex::gdalsupport
