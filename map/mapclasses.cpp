#include "map/mapclasses.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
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
    , m_formula(windVelocity)
    , m_macPer100(MacPer100(mac))
    , m_metresPerPixel(std::max(1, metresPerPixel))
    , m_lastColumn(
          profile.empty() ? 0 : static_cast<int>((profile.size() - 1) / static_cast<std::size_t>(m_metresPerPixel)))
    , m_monotoneWind(std::isfinite(windVelocity) && windVelocity > 0 && std::isfinite(m_macPer100) && m_macPer100 > 0)
{
    m_thresholdsHold = std::isfinite(m_macPer100) && m_macPer100 > 0;
    if (!m_thresholdsHold)
        return;
    // The class of c >= 0 never falls as c grows (the quotient by a positive MAC and both
    // roundings keep the order), so each class k begins at one float: found by bisecting
    // the non-negative floats, which are ordered as their bit patterns, from 0 to infinity
    // (whose class is the darkest).
    m_thresholds[0] = -std::numeric_limits<float>::infinity();
    for (int k = WhiteClass + 1; k <= DarkestClass; ++k) {
        std::uint32_t low = 0;                                                                     // class below k
        std::uint32_t high = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity()); // class >= k
        while (high - low > 1) {
            const std::uint32_t middle = low + (high - low) / 2;
            if (ColourClass(std::bit_cast<float>(middle), m_macPer100) >= k)
                high = middle;
            else
                low = middle;
        }
        m_thresholds[static_cast<std::size_t>(k - WhiteClass)] = std::bit_cast<float>(high);
    }
    m_percentGuess = static_cast<float>(1 / m_macPer100);
}

inline int MapField::classOfConcentration(float c) const
{
    if (!m_thresholdsHold)
        return ColourClass(c, m_macPer100);
    // Negative concentrations, NaN and everything below the first threshold are white.
    if (!(c >= m_thresholds[1]))
        return WhiteClass;
    if (c >= m_thresholds[DarkestClass - WhiteClass])
        return DarkestClass;
    // Here 100 <= class < 300; start near c's per cent of MAC and step to the exact class.
    const float guess = c * m_percentGuess;
    int k = guess >= 100.0f && guess < 300.0f ? static_cast<int>(guess) : (guess < 100.0f ? 100 : 299);
    while (c < m_thresholds[static_cast<std::size_t>(k - WhiteClass)])
        --k;
    while (c >= m_thresholds[static_cast<std::size_t>(k + 1 - WhiteClass)])
        ++k;
    return k;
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
    // The same operations as LateralConcentrationAt and ColourClass, with what belongs to
    // the column computed once.
    const long double distance = static_cast<float>(column * k);
    const float axial = axialValue(column);
    const auto classAtOffset = [&](int offset) {
        const long double y = static_cast<float>(offset * k);
        const float factor = static_cast<float>(m_formula.factor(y / distance));
        return classOfConcentration(static_cast<float>(static_cast<long double>(factor) * axial));
    };
    const auto put = [&](int offset, int colourClass) {
        out[offset - firstOffset] = static_cast<std::uint8_t>(colourClass - WhiteClass);
    };

    if (!fallsOffMonotonically(column)) {
        for (int offset = firstOffset; offset < endOffset; ++offset)
            put(offset, classAtOffset(offset));
        return endOffset - firstOffset;
    }

    // Classes never rise along the column (see above), so every offset between two of one
    // class has that class, and everything after the first white point is white. The
    // column goes in chunks: where both ends of a chunk share a class, so does all of it;
    // otherwise its inner points are evaluated, independently of each other so the
    // processor overlaps them.
    constexpr int Chunk = 16;
    for (int offset = firstOffset; offset < endOffset;) {
        const int first = classAtOffset(offset);
        put(offset, first);
        if (first == WhiteClass)
            return offset + 1 - firstOffset;
        const int last = std::min(endOffset, offset + Chunk) - 1;
        const int lastClass = last > offset ? classAtOffset(last) : first;
        if (lastClass == first) {
            for (int o = offset + 1; o <= last; ++o)
                put(o, first);
            offset = last + 1;
            continue;
        }
        std::array<int, Chunk> inner{};
        for (int o = offset + 1; o < last; ++o)
            inner[static_cast<std::size_t>(o - offset)] = classAtOffset(o);
        for (int o = offset + 1; o < last; ++o) {
            const int colourClass = inner[static_cast<std::size_t>(o - offset)];
            put(o, colourClass);
            if (colourClass == WhiteClass)
                return o + 1 - firstOffset;
        }
        put(last, lastClass);
        if (lastClass == WhiteClass)
            return last + 1 - firstOffset;
        offset = last + 1;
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
