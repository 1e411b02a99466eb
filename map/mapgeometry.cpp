#include "map/mapgeometry.h"

#include <algorithm>
#include <limits>

namespace talvex::map {

bool FitsViewers(const MapGeometry &geometry)
{
    return geometry.width() <= ViewerSideLimit && geometry.height() <= ViewerSideLimit
           && geometry.pixels() <= ViewerPixelLimit;
}

int DefaultMetresPerPixel(int profileLength, int halfWidth)
{
    // Width and height only shrink as the scale grows, so the first scale that fits is
    // found by counting up. Start where the width alone first fits: a profile of a million
    // metres would otherwise count through sixty scales for nothing.
    const int firstFittingWidth = std::max(1, (profileLength - 1) / (ViewerSideLimit - Margin));
    for (int k = firstFittingWidth;; ++k) {
        if (FitsViewers(MapGeometry{profileLength, halfWidth, k}))
            return k;
    }
}

std::int64_t BmpFileSize(QSize size)
{
    const std::int64_t rowBytes = (std::int64_t{size.width()} * 3 + 3) / 4 * 4;
    return 54 + rowBytes * size.height();
}

bool FitsFormat(const MapGeometry &geometry, MapFileFormat format)
{
    if (format == MapFileFormat::Bmp)
        return BmpFileSize(geometry.size()) <= std::numeric_limits<std::uint32_t>::max();
    // A map's sides stay within a few million pixels (the profile's and the half-width's
    // limits), far inside PNG's 2^31 - 1.
    return true;
}

} // namespace talvex::map
