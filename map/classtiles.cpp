#include "map/classtiles.h"

#include "map/mapclasses.h"
#include "map/vectorclones.h"

#include <cstring>

namespace talvex::map {

namespace {

using Bytes = std::uint8_t __attribute__((vector_size(16)));
using Halves = std::uint16_t __attribute__((vector_size(16)));
using Words = std::uint32_t __attribute__((vector_size(16)));
using Longs = std::uint64_t __attribute__((vector_size(16)));

constexpr std::uint32_t Opaque = 0xff000000u;
// The class's grey as one subtraction from its index, which the vector code needs.
constexpr std::uint8_t GreyOfFirstIndex = ClassGrey(WhiteClass + 1) + 1; // grey = 211 - index, index 1 .. 201
static_assert(ClassGrey(WhiteClass + 1) == GreyOfFirstIndex - 1
              && ClassGrey(DarkestClass) == GreyOfFirstIndex - (DarkestClass - WhiteClass));

// The interleavings of two vectors' lower or upper halves, byte by byte or two bytes by
// two bytes. (Macros, not functions: a vector passed by value would depend on the
// instruction set a function is compiled for.)
#define LowBytes(x, y) __builtin_shufflevector(x, y, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23)
#define HighBytes(x, y) __builtin_shufflevector(x, y, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31)
#define LowHalves(x, y) __builtin_bit_cast(Bytes, __builtin_shufflevector(x, y, 0, 8, 1, 9, 2, 10, 3, 11))
#define HighHalves(x, y) __builtin_bit_cast(Bytes, __builtin_shufflevector(x, y, 4, 12, 5, 13, 6, 14, 7, 15))

} // namespace

QRgb ClassIndexColour(std::uint8_t index)
{
    const auto grey = static_cast<std::uint32_t>(ClassGrey(WhiteClass + index));
    return Opaque | grey << 16 | grey << 8 | grey;
}

TALVEX_WIDE_VECTOR_CLONES
void TransposeTile(const std::uint8_t *columns, std::ptrdiff_t columnStride, std::uint8_t *rows,
                   std::ptrdiff_t rowStride)
{
    // Column j's sixteen classes, then turned over in four rounds of interleaving (bytes,
    // pairs, fours, eights) into row i's sixteen classes.
    Bytes t[ClassTileSize];
    for (int j = 0; j < ClassTileSize; ++j)
        std::memcpy(&t[j], columns + j * columnStride, sizeof(Bytes));
    Bytes a[ClassTileSize];
    for (int k = 0; k < ClassTileSize; k += 2) {
        a[k] = LowBytes(t[k], t[k + 1]);
        a[k + 1] = HighBytes(t[k], t[k + 1]);
    }
    Halves b[ClassTileSize];
    for (int k = 0; k < ClassTileSize; k += 4) {
        for (int m = 0; m < 2; ++m) {
            const Halves x = __builtin_bit_cast(Halves, a[k + m]);
            const Halves y = __builtin_bit_cast(Halves, a[k + 2 + m]);
            b[k + 2 * m] = __builtin_bit_cast(Halves, LowHalves(x, y));
            b[k + 2 * m + 1] = __builtin_bit_cast(Halves, HighHalves(x, y));
        }
    }
    // b[4k + q] holds columns 4k .. 4k + 3 of rows 4q .. 4q + 3, a row per four bytes.
    for (int q = 0; q < 4; ++q) {
        const Words w0 = __builtin_bit_cast(Words, b[q]);
        const Words w1 = __builtin_bit_cast(Words, b[4 + q]);
        const Words w2 = __builtin_bit_cast(Words, b[8 + q]);
        const Words w3 = __builtin_bit_cast(Words, b[12 + q]);
        const Longs left0 = __builtin_bit_cast(Longs, __builtin_shufflevector(w0, w1, 0, 4, 1, 5));
        const Longs left1 = __builtin_bit_cast(Longs, __builtin_shufflevector(w0, w1, 2, 6, 3, 7));
        const Longs right0 = __builtin_bit_cast(Longs, __builtin_shufflevector(w2, w3, 0, 4, 1, 5));
        const Longs right1 = __builtin_bit_cast(Longs, __builtin_shufflevector(w2, w3, 2, 6, 3, 7));
        const Longs r[4] = {__builtin_shufflevector(left0, right0, 0, 2), __builtin_shufflevector(left0, right0, 1, 3),
                            __builtin_shufflevector(left1, right1, 0, 2), __builtin_shufflevector(left1, right1, 1, 3)};
        for (int k = 0; k < 4; ++k)
            std::memcpy(rows + (4 * q + k) * rowStride, &r[k], sizeof(Longs));
    }
}

TALVEX_WIDE_VECTOR_CLONES
void ComposeRow(const std::uint8_t *classes, int count, QRgb *first, QRgb *second)
{
    // Each class index becomes its grey byte (211 - index, 255 for index 0), and each grey
    // byte a pixel of three such bytes and an opaque alpha, in the order QRgb has in memory.
    const Bytes opaque = Bytes{} + 0xff;
    int done = 0;
    const auto sixteen = [&](const std::uint8_t *from, QRgb *to, QRgb *alsoTo, int pixelCount) {
        Bytes index;
        std::memcpy(&index, from, sizeof index);
        const Bytes grey = (GreyOfFirstIndex - index) | __builtin_bit_cast(Bytes, index == 0);
        const Halves twiceLow = __builtin_bit_cast(Halves, LowBytes(grey, grey));
        const Halves twiceHigh = __builtin_bit_cast(Halves, HighBytes(grey, grey));
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        const Halves alphaLow = __builtin_bit_cast(Halves, LowBytes(grey, opaque));
        const Halves alphaHigh = __builtin_bit_cast(Halves, HighBytes(grey, opaque));
        const Bytes pixels[4] = {LowHalves(twiceLow, alphaLow), HighHalves(twiceLow, alphaLow),
                                 LowHalves(twiceHigh, alphaHigh), HighHalves(twiceHigh, alphaHigh)};
#else
        const Halves alphaLow = __builtin_bit_cast(Halves, LowBytes(opaque, grey));
        const Halves alphaHigh = __builtin_bit_cast(Halves, HighBytes(opaque, grey));
        const Bytes pixels[4] = {LowHalves(alphaLow, twiceLow), HighHalves(alphaLow, twiceLow),
                                 LowHalves(alphaHigh, twiceHigh), HighHalves(alphaHigh, twiceHigh)};
#endif
        // A whole run is copied with its size known, so the copy stays in registers.
        if (pixelCount == ClassTileSize) {
            std::memcpy(to, pixels, sizeof pixels);
            if (alsoTo)
                std::memcpy(alsoTo, pixels, sizeof pixels);
        } else {
            const std::size_t bytes = static_cast<std::size_t>(pixelCount) * sizeof(QRgb);
            std::memcpy(to, pixels, bytes);
            if (alsoTo)
                std::memcpy(alsoTo, pixels, bytes);
        }
    };
    for (; done + ClassTileSize <= count; done += ClassTileSize)
        sixteen(classes + done, first + done, second ? second + done : nullptr, ClassTileSize);
    if (done < count) {
        std::uint8_t tail[ClassTileSize] = {};
        std::memcpy(tail, classes + done, static_cast<std::size_t>(count - done));
        sixteen(tail, first + done, second ? second + done : nullptr, count - done);
    }
}

} // namespace talvex::map
