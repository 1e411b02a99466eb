/*
 * Checks that number patterns are read and applied. ParseNumberPattern turns a pattern string into
 * a NumberPattern holding the minimum integer digits, a grouping flag and the minimum and maximum
 * decimals. FormatNumberPattern renders a long double with that pattern, taking the decimal
 * separator first and then the group separator. Each chart pattern is parsed once and reused for
 * every case, and rounding, signs, grouping and special values are checked with both separator
 * orders.
 */
#include "graph/numberpattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace talvex {
namespace {

struct PatternCase
{
    long double value;
    std::string_view pattern;
    const char *english; // separators '.' and ','
    const char *german;  // separators ',' and '.'
};

TEST(NumberPatternTest, ChartPatternsWithBothSeparatorSets)
{
    // Each row gives the value, the pattern, the result with '.' as the decimal and ',' as the
    // group separator, and the result with the two swapped. Rounding happens at the pattern's last
    // decimal, so at four places 0.00005 becomes 0.0001 while 0.00004999 becomes 0.
    const PatternCase cases[] = {
        {0, ConcentrationPattern, "0", "0"},
        {0.1015L, ConcentrationPattern, "0.1015", "0,1015"},
        {0.11151L, ConcentrationPattern, "0.1115", "0,1115"},
        {0.00005L, ConcentrationPattern, "0.0001", "0,0001"}, // half rounds away from zero
        {0.00004999L, ConcentrationPattern, "0", "0"},
        {-0.00004L, ConcentrationPattern, "0", "0"}, // no sign on a shown zero
        {-0.25L, ConcentrationPattern, "-0.25", "-0,25"},
        {1234.5L, ConcentrationPattern, "1234.5", "1234,5"}, // never a thousands separator
        {0.1f, ConcentrationPattern, "0.1", "0,1"},          // a float's tail is rounded away
        {101, DistancePattern, "101", "101"},
        {1234.5L, DistancePattern, "1,234.5", "1.234,5"},
        {999.9996L, DistancePattern, "1,000", "1.000"}, // the carry reaches a new group
        {1234567.0625L, DistancePattern, "1,234,567.063", "1.234.567,063"},
        {-1000, DistancePattern, "-1,000", "-1.000"},
        {0.0004L, DistancePattern, "0", "0"},
        {2270, DistancePattern, "2,270", "2.270"},
        {1e20L, DistancePattern, "100,000,000,000,000,000,000", "100.000.000.000.000.000.000"},
    };
    const NumberPattern concentration = ParseNumberPattern(ConcentrationPattern);
    const NumberPattern distance = ParseNumberPattern(DistancePattern);
    for (const PatternCase &c : cases) {
        // The string_view comparison is by content, so any pattern other than ConcentrationPattern
        // uses the parsed distance pattern.
        const NumberPattern &p = c.pattern == ConcentrationPattern ? concentration : distance;
        EXPECT_EQ(FormatNumberPattern(c.value, p, ".", ","), c.english) << static_cast<double>(c.value);
        EXPECT_EQ(FormatNumberPattern(c.value, p, ",", "."), c.german) << static_cast<double>(c.value);
    }
}

TEST(NumberPatternTest, ReadsDigitsGroupsAndDecimals)
{
    // The one '0' before the point sets one minimum integer digit, the comma turns grouping on,
    // "00" after the point are the required decimals and the two '#' raise the maximum to four.
    const NumberPattern p = ParseNumberPattern("#,##0.00##");
    EXPECT_EQ(p.minIntegerDigits, 1);
    EXPECT_TRUE(p.grouping);
    EXPECT_EQ(p.minDecimals, 2);
    EXPECT_EQ(p.maxDecimals, 4);
    EXPECT_EQ(FormatNumberPattern(3, p, ".", ","), "3.00");
    EXPECT_EQ(FormatNumberPattern(3.14159L, p, ".", ","), "3.1416");
    EXPECT_EQ(FormatNumberPattern(5, ParseNumberPattern("000"), ".", ","), "005");
    // With no '0' before the point the minimum integer digits are zero, so 0.5 is shown without a
    // leading zero.
    EXPECT_EQ(FormatNumberPattern(0.5L, ParseNumberPattern("#.##"), ".", ","), ".5");
}

TEST(NumberPatternTest, MultiByteGroupSeparatorAndSpecialValues)
{
    const NumberPattern p = ParseNumberPattern(DistancePattern);
    // A narrow no-break space, as some locales group digits.
    EXPECT_EQ(FormatNumberPattern(12345.5L, p, ",", "\u202f"), "12\u202f345,5");
    // Infinities and NaN skip the pattern and are written as fixed upper-case words, with a sign
    // only for negative infinity.
    EXPECT_EQ(FormatNumberPattern(std::numeric_limits<long double>::infinity(), p, ".", ","), "INF");
    EXPECT_EQ(FormatNumberPattern(-std::numeric_limits<long double>::infinity(), p, ".", ","), "-INF");
    EXPECT_EQ(FormatNumberPattern(std::nanl(""), p, ".", ","), "NAN");
}

} // namespace
} // namespace talvex
