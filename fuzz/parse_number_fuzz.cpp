// Feeds arbitrary text to the number conversion of the input fields. Whatever the text,
// the conversion either refuses it, throws the overflow fault, or returns a finite value
// that formats and reads back to the same float. A text it takes must mean what the C
// library's strtold makes of it: the same value, and the overflow fault exactly where that
// value is past the double range (a number too long to hold is too large or too small by
// its digits, not by its exponent alone).
#include "calc/fpfault.h"
#include "calc/numbertext.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

// What strtold makes of a text the conversion took: blanks trimmed the same way, the
// separator as the C locale writes it.
long double cLibraryValue(std::string_view text, char separator)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    std::string plain(text);
    for (char &c : plain) {
        if (c == separator)
            c = '.';
    }
    char *end = nullptr;
    const long double value = std::strtold(plain.c_str(), &end);
    if (end != plain.c_str() + plain.size())
        std::abort(); // the conversion took a text that is no number
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char separator = (data[0] & 1) ? ',' : '.';
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    // A zero byte ends the text for strtold; the conversion refuses it anyway.
    const bool comparable = text.find('\0') == std::string_view::npos;
    std::optional<double> value;
    try {
        value = talvex::ParseNumber(text, separator);
    } catch (const talvex::FloatingPointFault &fault) {
        if (fault.kind() != talvex::FloatingPointFault::Kind::Overflow)
            std::abort();
        if (comparable
            && std::fabs(cLibraryValue(text, separator))
                   <= static_cast<long double>(std::numeric_limits<double>::max()))
            std::abort(); // an overflow for a number that fits
        return 0;
    }
    if (!value)
        return 0;
    if (!std::isfinite(*value))
        std::abort();
    if (comparable) {
        const long double expected = cLibraryValue(text, separator);
        if (std::fabs(expected) > static_cast<long double>(std::numeric_limits<double>::max())
            || *value != static_cast<double>(expected))
            std::abort();
    }
    try {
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
