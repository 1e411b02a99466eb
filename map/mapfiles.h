#pragma once

// The map written to a file band by band: at no time is more of the picture held than one
// band, whatever the map's size. The file is replaced in one step; a failed or cancelled
// write leaves any previous file as it was.

#include "map/mapgeometry.h"
#include "platform/formats/pictureformats.h"

#include <QImage>
#include <QString>

#include <array>
#include <exception>
#include <functional>
#include <optional>

namespace talvex::map {

class MapPicture;

// The map's formats in the picture table, in the order its save dialog offers them.
struct MapFileFormatInfo
{
    MapFileFormat format;
    formats::PictureFormat picture;
};

inline constexpr std::array<MapFileFormatInfo, 2> MapFileFormats = {{
    {MapFileFormat::Bmp, formats::PictureFormat::Bitmap},
    {MapFileFormat::Png, formats::PictureFormat::Png},
}};

// The format a file name asks for by its extension (.png or .bmp, any case).
std::optional<MapFileFormat> FormatOfFileName(const QString &path);

// Thrown when the progress callback asked to stop.
struct MapWriteCancelled : std::exception
{
    const char *what() const noexcept override { return "the picture was not saved: cancelled"; }
};

// Called after each band with the rows written so far and the rows in all; returning false
// cancels the write.
using MapWriteProgress = std::function<bool(int rowsDone, int rowsTotal)>;

// Rows in one band for a picture this wide: a few million pixels (a few megabytes), and
// never so few that walking each column to its first white point is repeated often.
int BandRows(int pictureWidth);

// Paints the picture band by band, from the top or from the bottom, and hands each band
// with the picture row of its top to `sink`. The points of each band are evaluated on up to
// `threads` threads. `keepGoing`, asked before each band, may stop the work; returns whether
// every band was painted.
bool PaintInBands(const MapPicture &picture, bool bottomUp, int threads,
                  const std::function<void(const QImage &band, int firstRow)> &sink,
                  const std::function<bool()> &keepGoing = {});

// Writes the map to `path` in `format`. Throws std::runtime_error "Cannot write file
// <path>: <reason>" on failure and MapWriteCancelled when progress asked to stop. The
// picture must fit the format (FitsFormat).
void WriteMapFile(const MapPicture &picture, const QString &path, MapFileFormat format,
                  const MapWriteProgress &progress = {}, int threads = 1);

// Writes a picture held in memory (the empty map, say) the same way.
void WritePictureFile(const QImage &picture, const QString &path, MapFileFormat format);

} // namespace talvex::map
