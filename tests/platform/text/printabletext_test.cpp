// A name from a file printed on a line: every control character a terminal or a reader of
// the line would act on is shown as an escape, and nothing else changes.

#include "platform/text/printabletext.h"

#include <gtest/gtest.h>

#include <string>

namespace talvex::text {
namespace {

TEST(PrintableText, ControlCharactersAreEscapedAndTheRestIsKept)
{
    const struct
    {
        std::string name;
        std::string shown;
    } cases[] = {
        {"Kiln 1", "Kiln 1"},
        {"SO\xE2\x82\x82 Kot\xC3\xA9l", "SO\xE2\x82\x82 Kot\xC3\xA9l"}, // SO₂ Kotél
        {"A\nB", "A\\nB"},
        {"A\r\nB\t", "A\\r\\nB\\t"},
        {"\x1b[2JA", "\\x1b[2JA"},
        {std::string("A\0B", 3), "A\\x00B"},
        {"A\x7f", "A\\x7f"},
        {"A\xC2\x85"
         "B",
         "A\\xc2\\x85B"}, // U+0085, next line
        {"A\xC2\xA0"
         "B",
         "A\xC2\xA0"
         "B"},                    // U+00A0, a no-break space, is printable
        {"A\\nB", "A\\nB"},       // already printable: unchanged
        {"\xFF\xC2", "\xFF\xC2"}, // bytes that are not UTF-8 pass as they are
    };
    for (const auto &c : cases) {
        EXPECT_EQ(printable(c.name), c.shown) << c.name;
        EXPECT_EQ(printable(c.shown), c.shown) << "printing twice changes nothing: " << c.shown;
    }
}

} // namespace
} // namespace talvex::text
