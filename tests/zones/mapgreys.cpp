/*
 * Classes the upper half of the default-scale map point by point, with the same half-width search,
 * scale and MapField the map uses. It counts, for each of four levels, the pixels whose class
 * reaches it. The columns are classed in bands of 256 into one reused buffer. Each count is
 * doubled because the rows below the axis mirror those above.
 */
#include "tests/zones/mapgreys.h"

#include "map/mapclasses.h"
#include "map/mapgeometry.h"

#include <vector>

namespace talvex::zones::testing {

MapGreys MapGreyPixels(const CalculationData &data)
{
    const int n = static_cast<int>(data.profile.size());
    const map::HalfWidthSearch width = map::LateralHalfWidth(data.profile, data.source.MAC, data.source.U);
    const map::MapGeometry geometry{n, width.halfWidth, map::DefaultMetresPerPixel(n, width.halfWidth)};
    const map::MapField field(data.profile, data.source.U, data.source.MAC, geometry.metresPerPixel);
    // 100, 150, 200 and 300 % of MAC, in the order of MapGreys::pixels.
    constexpr std::array<int, 4> Levels{100, 150, 200, 300};
    MapGreys greys;
    greys.metresPerPixel = geometry.metresPerPixel;
    // A band of columns at a time, all offsets: the rows above the axis; the rows below
    // carry the same classes.
    const int rows = geometry.rowsEachSide();
    constexpr int Band = 256;
    std::vector<std::uint8_t> classes(static_cast<std::size_t>(Band) * static_cast<std::size_t>(rows));
    // Columns 1..lastColumn in bands with an exclusive end. For example, lastColumn 600 gives
    // 1..256, 257..512 and 513..600, and the last band is narrower.
    for (int first = 1; first <= geometry.lastColumn(); first += Band) {
        const int end = std::min(geometry.lastColumn() + 1, first + Band);
        // Rows 1..rows (end rows + 1), written with a row stride of Band, whatever the band's
        // width.
        field.classBlock(first, end, 1, rows + 1, classes.data(), Band);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < end - first; ++column) {
                const int pointClass =
                    classes[static_cast<std::size_t>(row) * Band + static_cast<std::size_t>(column)] + map::WhiteClass;
                for (std::size_t level = 0; level < Levels.size(); ++level)
                    greys.pixels[level] += pointClass >= Levels[level] ? 2 : 0;
            }
        }
    }
    return greys;
}

} // namespace talvex::zones::testing
