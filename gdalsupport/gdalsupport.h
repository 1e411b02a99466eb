#pragma once

// What every reader and writer of GDAL files shares: the drivers, registered once; a
// dataset that closes itself; GDAL's last message; and the coordinate systems positions are
// placed in: the UTM zone of a position and the plane of local metres.

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <memory>
#include <string>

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

// GeoPackage's name for a plane in metres placed nowhere on the earth; its readers know it
// as that (srs_id -1) rather than as a system of its own.
inline constexpr char UndefinedCartesianName[] = "Undefined Cartesian SRS";

// Local metres: an engineering system (x east, y north, in metres) placed nowhere on the
// earth, under `name`. A layer without a system would be taken for longitude and latitude
// (GeoPackage's undefined geographic system), and a GIS would read the metres as degrees.
OGRSpatialReference LocalMetresSystem(const char *name = UndefinedCartesianName);

} // namespace talvex::gdalsupport
