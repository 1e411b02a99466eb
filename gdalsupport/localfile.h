#pragma once

// Every input file the program reads through GDAL is opened here, and only a local file.
// GDAL reads from the network as readily as from the disk: a web address, a path of its
// virtual file systems (/vsicurl/, /vsis3/, ...), a service's connection string (WFS:,
// OAPIF:, PG:), a GeoJSON whose system is a link to a web address, a VRT whose sources are
// any of these. A calculation opens local files only, so that a file someone hands over can
// neither fetch from nor report to any server. Here:
// - the name must be a local regular file: anything that names a place on the network or a
//   service is refused by its look, and a missing file, a folder, a named pipe (which would
//   block the read for ever), a device or a socket by what it is;
// - a VRT's sources must be local regular files too, and theirs, checked before GDAL opens
//   any of them;
// - while the dataset is open, GDAL's network is off on the opening thread: its downloads
//   are refused, its remote file systems find nothing and a VRT runs no code. A file that
//   asked for an address anyway is refused, naming it.

#include "gdalsupport/gdalsupport.h"

#include <stdexcept>
#include <string>

namespace talvex::gdalsupport {

// Why a file was not opened (the reason alone: the caller names the file).
class LocalFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// GDAL's network switched off on this thread for the object's life; nests.
class NetworkOff
{
public:
    NetworkOff();
    ~NetworkOff();
    NetworkOff(const NetworkOff &) = delete;
    NetworkOff &operator=(const NetworkOff &) = delete;

    // The first address GDAL asked for on this thread since the last call; empty when it
    // asked for none.
    static std::string takeRefusedAddress();
};

// A dataset of a local file, open, with the network off on its thread while it is: it must
// be used and closed on the thread that opened it.
class LocalDataset
{
public:
    // Opens `path` read-only with GDAL's `openFlags` (GDAL_OF_VECTOR, ...) by one of
    // `drivers` (a null-terminated list, or nullptr for any). Throws LocalFileError.
    LocalDataset(const std::string &path, unsigned openFlags, const char *const *drivers = nullptr);
    LocalDataset(const LocalDataset &) = delete;
    LocalDataset &operator=(const LocalDataset &) = delete;

    GDALDataset *operator->() const { return m_dataset.get(); }
    GDALDataset &operator*() const { return *m_dataset; }

private:
    NetworkOff m_networkOff; // outlives the dataset: its layers may open sources when read
    Dataset m_dataset;
};

// The reason `path` is not the name of a local file by its look ("it is a web address,
// not a local file"); empty when it may be one.
std::string NotLocalReason(const std::string &path);

} // namespace talvex::gdalsupport
