#include "tests/zones/mapgreys.h"

#include "graph/concentrationmap.h"

namespace talvex::zones::testing {

std::array<std::int64_t, 4> MapGreyPixels(const CalculationData &data)
{
    const int n = static_cast<int>(data.profile.size());
    const std::optional<int> halfWidth =
        map::LateralHalfWidth(data.profile, data.source.MAC, data.source.U, map::LargestHalfWidth(n));
    const map::MapGeometry geometry{n, halfWidth.value_or(0)};
    QImage picture(geometry.size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    WorkingValues working;
    for (int y = 1; y <= geometry.halfWidth; ++y)
        map::PaintOffset(picture, geometry, data.profile, data.source.U, map::MacPer100(data.source.MAC), y, 1, n,
                         working);
    constexpr std::array<int, 4> Levels{100, 150, 200, 300};
    std::array<std::int64_t, 4> counts{};
    for (int row = 0; row < picture.height(); ++row) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(row));
        for (int col = 0; col < picture.width(); ++col) {
            // Class k is painted in the grey 310 - k.
            for (std::size_t level = 0; level < Levels.size(); ++level)
                counts[level] += qRed(line[col]) <= 310 - Levels[level] ? 1 : 0;
        }
    }
    return counts;
}

} // namespace talvex::zones::testing
