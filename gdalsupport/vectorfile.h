#pragma once

// The one writer of vector files for GIS and CAD programs (the zones, a site's isolines).
// Whatever a caller puts into the file, the file is written the same way:
// - by the first driver of the format this installation of GDAL has;
// - numbers with a '.', whatever the user's locale;
// - a DXF drawing in metres (GDAL's header describes one in inches), its polygons as
//   outlines (closed polylines) rather than solid hatches; KML placemarks named by the
//   field "name";
// - GDAL's first failure while writing is the writer's, the caller's error state and
//   handler are left as they were;
// - the whole file is written in memory first (not every driver reports a write that
//   failed for want of space; in memory none can), then its bytes replace the target
//   through the file-replacement module, every write, the flush and the rename checked:
//   a failed write leaves the old file as it was.

#include <gdal_priv.h>

#include <functional>
#include <span>
#include <stdexcept>
#include <string>

namespace talvex::gdalsupport {

// Why the file could not be written (the reason alone: the caller names the file).
class VectorFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct VectorFormat
{
    // The GDAL drivers that write it, best first; null entries are skipped.
    std::span<const char *const> drivers;
    // The file name ending of the file GDAL writes (".kml"), as some drivers go by it.
    const char *extension;
};

// Writes the file at `path`: `fill` gets the empty dataset and adds its layers and
// features. Throws VectorFileError; what `fill` throws passes through unchanged, and in
// both cases the file at `path` stays as it was.
void WriteVectorFile(const std::string &path, const VectorFormat &format,
                     const std::function<void(GDALDataset &dataset)> &fill);

} // namespace talvex::gdalsupport
