#pragma once

// A name that came from a file, made safe to print on a line of standard output, standard
// error or a log: a control character (a line break, a carriage return, an escape that a
// terminal obeys) would let a file forge lines or hide what follows, so each one is shown
// as a backslash escape instead ("\n", "\r", "\t", "\x1b"). Everything else, UTF-8
// included, passes unchanged.

#include <string>
#include <string_view>

namespace talvex::text {

inline std::string printable(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto byte = static_cast<unsigned char>(text[k]);
        // U+0080 to U+009F, the C1 controls, are 0xc2 0x80..0x9f in UTF-8; some terminals
        // obey them as they obey the escape.
        const bool c1 = byte == 0xc2 && k + 1 < text.size() && static_cast<unsigned char>(text[k + 1]) >= 0x80
                        && static_cast<unsigned char>(text[k + 1]) <= 0x9f;
        if (byte >= 0x20 && byte != 0x7f && !c1) {
            shown += text[k];
            continue;
        }
        switch (byte) {
        case '\n':
            shown += "\\n";
            break;
        case '\r':
            shown += "\\r";
            break;
        case '\t':
            shown += "\\t";
            break;
        default: {
            const auto escaped = c1 ? static_cast<unsigned char>(text[++k]) : byte;
            shown += "\\x";
            if (c1)
                shown += "c2\\x";
            shown += Hex[escaped >> 4];
            shown += Hex[escaped & 0xf];
        }
        }
    }
    return shown;
}

} // namespace talvex::text
