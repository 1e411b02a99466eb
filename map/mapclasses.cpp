#include "map/mapclasses.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace talvex::map {

double MacPer100(float mac)
{
    return static_cast<double>(static_cast<long double>(mac) / 100.0L);
}

int ColourClass(float concentration, double macPer100)
{
    const float percent = static_cast<float>(static_cast<long double>(concentration) / macPer100);
    // Compare before converting: an integer conversion of a huge or undefined quotient
    // would not be defined behaviour.
    if (!(percent >= 100.0f))
        return WhiteClass;
    if (percent >= 300.0f)
        return DarkestClass;
    return static_cast<int>(percent);
}

HalfWidthSearch LateralHalfWidth(const ConcentrationProfile &profile, float mac, float windVelocity)
{
    WorkingValues working;
    HalfWidthSearch search;
    int y = 10;
    const std::size_t n = profile.size();
    for (std::size_t x = 10; n > 0 && x <= n - 1 && !search.cut; x += 10) {
        while (LateralConcentrationAt(static_cast<float>(y), static_cast<float>(x), profile[x], windVelocity, working)
               > mac) {
            if (y + 20 > HalfWidthLimit) {
                search.cut = true;
                break;
            }
            y += 10;
        }
    }
    search.halfWidth = y + 10;
    return search;
}

MapField::MapField(const ConcentrationProfile &profile, float windVelocity, float mac, int metresPerPixel)
    : m_profile(profile)
    , m_windVelocity(windVelocity)
    , m_macPer100(MacPer100(mac))
    , m_block(windVelocity, m_macPer100)
    , m_metresPerPixel(std::max(1, metresPerPixel))
    , m_lastColumn(
          profile.empty() ? 0 : static_cast<int>((profile.size() - 1) / static_cast<std::size_t>(m_metresPerPixel)))
    , m_monotoneWind(std::isfinite(windVelocity) && windVelocity > 0 && std::isfinite(m_macPer100) && m_macPer100 > 0)
{
}

int MapField::classAt(int column, int offset) const
{
    WorkingValues working;
    const float c = LateralConcentrationAt(static_cast<float>(offset) * static_cast<float>(m_metresPerPixel),
                                           static_cast<float>(column) * static_cast<float>(m_metresPerPixel),
                                           axialValue(column), m_windVelocity, working);
    return ColourClass(c, m_macPer100);
}

// Why a column may stop at its first white point.
//
// For a fixed distance x >= 1 the map evaluates, for offsets y = 1, 2, ...:
//   q = y / x;  q2 = q * q;  u = U
//   s2 = 1 / ((1 + 28.2 * (u * u) * (q2 * q2)) * (1 + 8.4 * u * q2))   (long double)
//   f = float(s2);  c = float(f * Cx);  percent = float(c / macPer100);  class of percent
// Every step is one correctly rounded operation, and rounding (in any IEEE mode) never
// reverses the order of two values: a <= b gives round(a) <= round(b). So each step that
// is monotone in its varying operand stays monotone after rounding:
// - y -> q is non-decreasing (x > 0); q >= 0, so q2 and q2 * q2 are non-decreasing.
// - With u > 0, 28.2 * (u * u) and 8.4 * u are positive constants of the column, so both
//   products and both sums 1 + ... are non-decreasing, and both sums are >= 1.
// - The product of two non-decreasing factors >= 1 is non-decreasing and positive, so its
//   reciprocal s2, and f = float(s2), are non-increasing and >= 0.
// - With Cx >= 0 (finite), f * Cx and c are non-increasing; with macPer100 > 0 (finite)
//   so is percent; and the class is a non-decreasing step function of percent (99 for
//   anything not >= 100, NaN included).
// Hence the class never rises as y grows: once a point is white, every point farther from
// the axis in that column is white too, and skipping them changes no pixel. Where U or MAC
// is not positive and finite, or the profile value is negative or not finite, none of this
// holds and every point is evaluated.
bool MapField::fallsOffMonotonically(int column) const
{
    const float axial = axialValue(column);
    return m_monotoneWind && std::isfinite(axial) && axial >= 0;
}

int MapField::classColumn(int column, int firstOffset, int endOffset, std::uint8_t *out) const
{
    const int k = m_metresPerPixel;
    const float distance = static_cast<float>(column * k);
    const float axial = axialValue(column);
    const bool stopAtWhite = fallsOffMonotonically(column);
    const int blocks = (std::max(0, endOffset - firstOffset) + ClassBlock::Size - 1) / ClassBlock::Size;
    const ClassBlock::Column blockColumn =
        m_block.column(distance, axial, k, firstOffset + blocks * ClassBlock::Size - 1);
    std::array<std::uint8_t, ClassBlock::Size> classes{};
    for (int offset = firstOffset; offset < endOffset; offset += ClassBlock::Size) {
        const int count = std::min(ClassBlock::Size, endOffset - offset);
        m_block.classes(blockColumn, offset, count, classes.data());
        const auto end = classes.begin() + count;
        // Classes never rise along the column (see above): from its first white point on,
        // the column is white.
        const auto white = stopAtWhite ? std::find(classes.begin(), end, std::uint8_t{0}) : end;
        const auto written = white == end ? end : white + 1;
        if (written - classes.begin() == ClassBlock::Size)
            std::memcpy(out + (offset - firstOffset), classes.data(), ClassBlock::Size); // stays in registers
        else
            std::copy(classes.begin(), written, out + (offset - firstOffset));
        if (white != end)
            return offset - firstOffset + static_cast<int>(written - classes.begin());
    }
    return endOffset - firstOffset;
}

void MapField::classBlock(int firstColumn, int endColumn, int firstOffset, int endOffset, std::uint8_t *out,
                          std::ptrdiff_t stride) const
{
    std::vector<std::uint8_t> column(static_cast<std::size_t>(std::max(0, endOffset - firstOffset)));
    for (int j = firstColumn; j < endColumn; ++j) {
        const int head = classColumn(j, firstOffset, endOffset, column.data());
        std::uint8_t *cell = out + (j - firstColumn);
        for (int i = 0; i < endOffset - firstOffset; ++i, cell += stride)
            *cell = i < head ? column[static_cast<std::size_t>(i)] : 0;
    }
}

} // namespace talvex::map
