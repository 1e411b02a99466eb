#include "map/classblock.h"

#include "map/mapclasses.h"
#include "map/vectorclones.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace talvex::map {

// Why a double lane may stand in for the long double evaluation.
//
// A point's class comes from four values, each rounded once in the exact evaluation:
//   s = 1 / ((1 + A q2 q2) (1 + B q2)), q2 = q q, q = y / x    (long double)
//   f = float(s),  c = float(f Cx),  p = float(c / macPer100),  class from p
// The lane evaluates them in double precision, with u = 2^-53:
// - s: with U > 0 every term is positive, so no sum cancels and relative errors add up.
//   q = y (1 / x) is off by at most 3u, q2 7u, q2 q2 15u, A q2 q2 17u, its sum with 1 18u,
//   B q2 9u, its sum with 1 10u, the product 29u and s 30u (to first order; a fused
//   multiply-add only drops roundings). The long double s is off by the same counts of
//   2^-64, so the two differ by less than 32u relative. Where the double s lies farther
//   than that from every point halfway between two floats, the long double s lies on the
//   same side of each and both round to the same f. A double's 52 fraction bits hold a
//   float's 23 and 29 more; halfway points are where those 29 read 2^28 (the one just
//   below a power of two too, which belongs to the binade below), and 32u s is less than
//   64 units of the double's last place. A lane is kept when those bits lie more than
//   HalfwayMargin from 2^28 and s is inside the float's normal range (checked once for a
//   column, where s is smallest); rounding to float is then adding 2^28 to the bits and
//   clearing the 29.
// - c: f and Cx hold 24 significant bits each, so f Cx is exact in double as in long
//   double; it is rounded to float in the bits as above, exactly, unless it lies exactly
//   halfway (the tie goes to even; lanes within one unit of it are evaluated again) or
//   below the float's normal range (a column where that can happen is evaluated in long
//   double throughout). A product of 0 gives c = 0.
// - p: the double c / macPer100 = c (1 / macPer100) is off by at most 3u relative, so
//   below 301 by less than 2^-41 from the long double quotient. The class is the whole
//   part n of p: 99 below 100, 300 from 300 on. p rounds to a float of whole part n unless
//   it lies within a float's half unit (at most 2^-16 below 512) under n + 1; a lane whose
//   double p lies within 2^-14 under a whole number below 301 is evaluated again.
namespace {

using Doubles = double __attribute__((vector_size(32)));
using Bits = std::uint64_t __attribute__((vector_size(32)));
using Ints = std::int32_t __attribute__((vector_size(16)));
using Quarters = std::uint8_t __attribute__((vector_size(16)));
using Bytes = std::uint8_t __attribute__((vector_size(4)));
constexpr int Lanes = 4;
constexpr int Groups = ClassBlock::Size / Lanes;

constexpr std::uint64_t HalfwayMargin = 1024;
constexpr std::uint64_t BelowFloat = (std::uint64_t{1} << 29) - 1; // the 29 fraction bits a float drops
constexpr std::uint64_t Halfway = std::uint64_t{1} << 28;
constexpr double NearWhole = 1 - 0x1p-14;
// All ones in the lanes whose sign bit is set, zero in the others. (A macro: a vector
// passed by value would depend on the instruction set a function is compiled for.)
#define NegativeLanes(x) (Bits{} - (__builtin_bit_cast(Bits, x) >> 63))

constexpr double WholeNumbers = 0x1p52; // adding it to a number below 2^51 rounds that to a whole one

// Writes the block's classes evaluated in double and returns a bit per lane whose class
// must be evaluated again in long double. Every offset times metresPerPixel is at most
// 2^24, so as a double it equals its float; the axial value is finite and not negative.
TALVEX_WIDE_VECTOR_CLONES
std::uint64_t DoubleBlock(double squareTerm, double linearTerm, double percentPerUnit, double perMetre, float axial,
                          int firstOffset, int metresPerPixel, int groups, std::uint8_t *out)
{
    const double cx = axial;
    const double step = static_cast<double>(Lanes) * metresPerPixel;
    Doubles y =
        Doubles{0, 1, 2, 3} * static_cast<double>(metresPerPixel) + static_cast<double>(firstOffset) * metresPerPixel;
    std::array<Bits, Groups> recheck;
    Bits anyRecheck{};
    for (int group = 0; group < groups; ++group, y += step) {
        const Doubles q = y * perMetre;
        const Doubles q2 = q * q;
        const Doubles s = 1.0 / ((1.0 + squareTerm * (q2 * q2)) * (1.0 + linearTerm * q2));
        const Bits sBits = __builtin_bit_cast(Bits, s);
        const Doubles f = __builtin_bit_cast(Doubles, (sBits + Halfway) & ~BelowFloat);
        const Doubles product = f * cx;
        const Bits productBits = __builtin_bit_cast(Bits, product);
        const Doubles c = __builtin_bit_cast(Doubles, (productBits + Halfway) & ~BelowFloat);
        const Doubles p = c * percentPerUnit; // not negative

        // The whole part of p, found by rounding p - 1/2 to a whole number (adding 2^52 and
        // taking it away again): exact unless p is itself a whole number, where the tie
        // may give p - 1 and the lane is evaluated again below. Above 300.5 every class is
        // the darkest.
        // (Doubles are compared by their sign bits, and the tests below are merged into the
        // sign bit of one 64-bit integer per lane: the baseline vector unit has neither a
        // comparison of four doubles nor of 64-bit integers, and would go lane by lane.)
        const Bits belowDarkest = NegativeLanes(p - 300.5);
        const Doubles clamped =
            __builtin_bit_cast(Doubles, (__builtin_bit_cast(Bits, p) & belowDarkest)
                                            | (__builtin_bit_cast(Bits, Doubles{} + 300.5) & ~belowDarkest));
        const Doubles whole = (clamped + (WholeNumbers - 0.5)) - WholeNumbers;
        Ints index = __builtin_convertvector(whole, Ints) - WhiteClass;
        index = index < 0 ? Ints{} : index;
        // The index (0 .. 201) is the low byte of its 32-bit lane.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        const Bytes packed = __builtin_shufflevector(__builtin_bit_cast(Quarters, index),
                                                     __builtin_bit_cast(Quarters, index), 0, 4, 8, 12);
#else
        const Bytes packed = __builtin_shufflevector(__builtin_bit_cast(Quarters, index),
                                                     __builtin_bit_cast(Quarters, index), 3, 7, 11, 15);
#endif
        __builtin_memcpy(out + group * Lanes, &packed, sizeof packed);

        // Each of these is negative where the lane must be evaluated again.
        const Bits nearHalfway = ((sBits + (HalfwayMargin - Halfway)) & BelowFloat) - 2 * HalfwayMargin;
        const Bits productHalfway = ((productBits + (1 - Halfway)) & BelowFloat) - 2; // within one unit
        const Bits nearNextWhole = __builtin_bit_cast(Bits, NearWhole - (clamped - whole));
        const Bits again = (nearHalfway | productHalfway | nearNextWhole) >> 63;
        recheck[static_cast<std::size_t>(group)] = again;
        anyRecheck |= again;
    }
    if ((anyRecheck[0] | anyRecheck[1] | anyRecheck[2] | anyRecheck[3]) == 0)
        return 0;
    std::uint64_t lanes = 0;
    for (int group = 0; group < groups; ++group)
        for (int i = 0; i < Lanes; ++i)
            if (recheck[static_cast<std::size_t>(group)][i])
                lanes |= std::uint64_t{1} << (group * Lanes + i);
    return lanes;
}

} // namespace

ClassBlock::ClassBlock(float windVelocity, double macPer100)
    : m_formula(windVelocity)
    , m_macPer100(macPer100)
    , m_squareTerm(static_cast<double>(m_formula.squareTerm()))
    , m_linearTerm(static_cast<double>(m_formula.linearTerm()))
    , m_percentPerUnit(1 / macPer100)
    , m_boundsHold(std::isfinite(windVelocity) && windVelocity > 0 && std::isfinite(macPer100) && macPer100 > 0
                   && std::isfinite(m_percentPerUnit))
{
}

std::uint8_t ClassBlock::exactClass(const Column &column, int offset) const
{
    // LateralConcentrationAt, with the wind's terms computed once, and its class.
    const long double y = static_cast<float>(offset * column.metresPerPixel);
    const float factor = static_cast<float>(m_formula.factor(y / column.distance));
    const float c = static_cast<float>(static_cast<long double>(factor) * column.axial);
    return static_cast<std::uint8_t>(ColourClass(c, m_macPer100) - WhiteClass);
}

ClassBlock::Column ClassBlock::column(float distance, float axial, int metresPerPixel, int largestOffset) const
{
    Column column{distance, axial, metresPerPixel};
    if (!m_boundsHold || !std::isfinite(axial) || axial < 0 || !(distance >= 1)
        || static_cast<long long>(largestOffset) * metresPerPixel > (1 << 24))
        return column;
    column.perMetre = 1.0 / distance;
    // The factor falls as the offset grows, so the largest offset holds the smallest factor
    // and the smallest non-zero product (a factor of two spares the rounding errors).
    const double q = static_cast<double>(largestOffset) * metresPerPixel / distance;
    const double q2 = q * q;
    const double smallest = 1 / ((1 + m_squareTerm * (q2 * q2)) * (1 + m_linearTerm * q2));
    column.doubleLanesHold = smallest >= 0x1p-124 && (axial == 0 || smallest * axial >= 0x1p-125);
    return column;
}

int ClassBlock::classes(const Column &column, int firstOffset, int count, std::uint8_t *out) const
{
    count = std::clamp(count, 0, Size);
    if (!column.doubleLanesHold || firstOffset < 0) {
        for (int i = 0; i < count; ++i)
            out[i] = exactClass(column, firstOffset + i);
        return count;
    }
    std::uint64_t recheck = DoubleBlock(m_squareTerm, m_linearTerm, m_percentPerUnit, column.perMetre, column.axial,
                                        firstOffset, column.metresPerPixel, (count + Lanes - 1) / Lanes, out);
    // Lanes past count were evaluated along with the last group; nobody reads them.
    recheck &= count == Size ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    int longDoubleLanes = 0;
    for (; recheck != 0; recheck &= recheck - 1, ++longDoubleLanes)
        out[__builtin_ctzll(recheck)] = exactClass(column, firstOffset + __builtin_ctzll(recheck));
    return longDoubleLanes;
}

} // namespace talvex::map
