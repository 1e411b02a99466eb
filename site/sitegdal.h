#pragma once

// What the site library's readers and writers of GDAL files share beyond what every GDAL
// file of ours shares (gdalsupport/): GDAL's failures as SiteError, and a file written
// beside its target and moved over it (the file-replacement module), as every file of ours
// is. The shared names are used here under the site's namespace.

#include "gdalsupport/gdalsupport.h"
#include "gdalsupport/localfile.h"

#include <functional>
#include <string>

namespace talvex::site {

using gdalsupport::Dataset;
using gdalsupport::DriverNamed;
using gdalsupport::LastGdalError;
using gdalsupport::LocalDataset;
using gdalsupport::LocalFileError;
using gdalsupport::RegisterDrivers;
using gdalsupport::UtmZoneCode;

// The vector file at `path`, opened as every input is (local files only, GDAL's network
// off while it is open); SiteError("cannot read the WHAT from PATH: reason") when it
// cannot be.
LocalDataset OpenInput(const std::string &path, const char *what);

// Flushes and closes a dataset being written; throws SiteError with GDAL's message when
// GDAL failed anywhere since the last reset of its error state, or while closing.
void FinishWriting(Dataset &dataset);

// Runs `write` on a path beside `path` (a private folder, the same file name) and moves the
// finished file over `path`. A SiteError from `write`, or a failure to place the file,
// becomes SiteError("cannot write PATH: reason"); the old file is then left as it was.
void WriteStaged(const std::string &path, const std::function<void(const std::string &staged)> &write);

} // namespace talvex::site
