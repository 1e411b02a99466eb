#pragma once

// The map's classes turned into picture rows. The classes are held column by column (as
// the columns are evaluated), the picture row by row: tiles of 16 columns by 16 offsets
// are turned over in registers into rows of classes, and each row of classes becomes a
// row of pixels, written from start to end.

#include <QRgb>

#include <cstddef>
#include <cstdint>

namespace talvex::map {

inline constexpr int ClassTileSize = 16;

// The colour of class index i (class - WhiteClass, 0 .. 201): the class's ClassGrey.
QRgb ClassIndexColour(std::uint8_t index);

// Turns a tile of ClassTileSize x ClassTileSize classes over: the class at columns[j * columnStride
// + i] goes to rows[i * rowStride + j].
void TransposeTile(const std::uint8_t *columns, std::ptrdiff_t columnStride, std::uint8_t *rows,
                   std::ptrdiff_t rowStride);

// Writes the colours of `count` class indices to the pixels at `first` and, unless null,
// at `second`.
void ComposeRow(const std::uint8_t *classes, int count, QRgb *first, QRgb *second);

} // namespace talvex::map
