#pragma once

// The size and layout of the map's picture at a whole number of metres per pixel, and the
// rule that picks that number.

#include <QSize>

#include <cstdint>
#include <optional>

namespace talvex::map {

// Column of the source (distance 0); also the margin above the map that holds the top
// scale and the legend, and the margin left of it that holds the lateral scale.
inline constexpr int Margin = 30;

// The picture of a profile of profileLength entries (N) with the lateral half-width
// halfWidth (Ymax, metres), one pixel for every metresPerPixel metres in both directions.
// At one metre per pixel: width N + 30, height 2 Ymax + 30, centre row Ymax + 30; the
// column of distance x m is 30 + x, the rows of offset y are centre - y and centre + y - 1.
// At K metres per pixel the picture samples every K-th metre: column 30 + j is the
// distance j K, rows centre - y and centre + y - 1 the offset y K.
struct MapGeometry
{
    int profileLength = 0; // N
    int halfWidth = 0;     // Ymax, metres
    int metresPerPixel = 1;

    // Map columns 1 .. lastColumn() (distances K .. the last sampled profile entry).
    int lastColumn() const { return profileLength > 0 ? (profileLength - 1) / metresPerPixel : 0; }
    // Offsets 1 .. rowsEachSide() above and below the axis: enough to cover Ymax.
    int rowsEachSide() const { return (halfWidth + metresPerPixel - 1) / metresPerPixel; }
    int width() const { return lastColumn() + 1 + Margin; }
    int height() const { return 2 * rowsEachSide() + Margin; }
    int centre() const { return rowsEachSide() + Margin; }
    QSize size() const { return {width(), height()}; }
    std::int64_t pixels() const { return std::int64_t{width()} * height(); }
};

// The largest picture the program offers by default: at most 16,000 pixels wide or high
// and 128 million pixels in all. Common viewers open that with their default limits
// (ImageMagick as Debian configures it refuses anything wider or higher than 16,000
// pixels, or much larger in all); a map beyond it is drawn at a coarser scale.
inline constexpr int ViewerSideLimit = 16'000;
inline constexpr std::int64_t ViewerPixelLimit = 128'000'000;

bool FitsViewers(const MapGeometry &geometry);

// The scale of a map whose picture is not chosen by the user: one metre per pixel when that
// picture fits the limits above, otherwise the first (finest) whole number of metres per
// pixel at which it does.
int DefaultMetresPerPixel(int profileLength, int halfWidth);

// The picture formats the map is written in, and the largest picture each can hold: a
// BMP's sizes are 32-bit (its file size included), a PNG's sides 31-bit.
enum class MapFileFormat {
    Bmp,
    Png,
};

bool FitsFormat(const MapGeometry &geometry, MapFileFormat format);

// Size in bytes of the BMP of a picture of this size (24 bits a pixel, rows padded to
// four bytes, with the 54-byte headers).
std::int64_t BmpFileSize(QSize size);

} // namespace talvex::map
