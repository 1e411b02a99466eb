/*
 * Checks the file names given to outputs. isValidUtf8 walks the bytes one encoded sequence at a
 * time, and outputNameProblem uses it after the empty check to build the flag's message, or
 * returns nothing when the name can be used.
 */
#include "batchoutput/outputname.h"

namespace talvex {

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        char32_t smallest = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, smallest = 0x10000;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text is refused.
        if (text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms are refused here: C0 80 decodes to 0, below the smallest value of 0x80
        // for two bytes.
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::optional<std::string> outputNameProblem(std::string_view flag, std::string_view name)
{
    // The empty check comes first, so an empty name gets this message and not the UTF-8 one.
    if (name.empty())
        return std::string(flag) + " needs a file name";
    if (!isValidUtf8(name))
        return std::string(flag) + ": the file name is not valid UTF-8; give this output a name in UTF-8";
    return std::nullopt;
}

} // namespace talvex
