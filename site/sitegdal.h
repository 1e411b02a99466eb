#pragma once

// What the site library's readers and writers of GDAL files share: the drivers, a dataset
// that closes itself, GDAL's last message, and a file written beside its target and moved
// over it (the file-replacement module), as every file of ours is.

#include <gdal_priv.h>

#include <functional>
#include <memory>
#include <string>

namespace talvex::site {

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

// Flushes and closes a dataset being written; throws SiteError with GDAL's message when
// GDAL failed anywhere since the last reset of its error state, or while closing.
void FinishWriting(Dataset &dataset);

// Runs `write` on a path beside `path` (a private folder, the same file name) and moves the
// finished file over `path`. A SiteError from `write`, or a failure to place the file,
// becomes SiteError("cannot write PATH: reason"); the old file is then left as it was.
void WriteStaged(const std::string &path, const std::function<void(const std::string &staged)> &write);

} // namespace talvex::site
