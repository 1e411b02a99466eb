// Feeds arbitrary text to the number conversion of the input fields. Whatever the text,
// the conversion either refuses it, throws the overflow fault, or returns a finite value
// that formats and reads back to the same float.
#include "calc/fpfault.h"
#include "calc/numbertext.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char separator = (data[0] & 1) ? ',' : '.';
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    try {
        const auto value = talvex::ParseNumber(text, separator);
        if (!value)
            return 0;
        if (!std::isfinite(*value))
            std::abort();
        const float stored = talvex::StoreInput(*value);
        const std::string shown = talvex::FormatGeneral(stored, separator);
        const auto back = talvex::ParseNumber(shown, separator);
        if (!back || talvex::StoreInput(*back) != stored)
            std::abort();
    } catch (const talvex::FloatingPointFault &fault) {
        if (fault.kind() != talvex::FloatingPointFault::Kind::Overflow)
            std::abort();
    }
    return 0;
}
