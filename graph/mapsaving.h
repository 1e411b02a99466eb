#pragma once

// "Save plot" writing the map: the full-resolution picture painted band by band straight
// into the file on a worker thread, while the window is served and a progress box offers
// to cancel. At no time is more of the map held than one band.

#include "map/mapgeometry.h"

#include <QString>

class QWidget;

namespace talvex {

namespace map {
class MapPicture;
}

// The map's file formats in the order of Save plot's filter list (map::MapFileFormats):
// the bitmap the window has always written first, at index 1, then PNG. Any other index
// writes the bitmap.
map::MapFileFormat MapFormatOfFilterIndex(int filterIndex);

// Writes `picture` to `path`; a null picture (no drawing yet) writes the empty map picture.
// A progress box modal to `parent` appears when the writing takes a while. Returns false
// when the user cancelled, leaving any previous file as it was; a write failure throws
// std::runtime_error "Cannot write file <name>: <reason>", also leaving the old file.
bool SaveMapPicture(QWidget *parent, const map::MapPicture *picture, const QString &path, map::MapFileFormat format);

} // namespace talvex
