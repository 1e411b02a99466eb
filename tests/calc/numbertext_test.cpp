// The shared number texts, each case with both decimal separators.
#include "calc/fpfault.h"
#include "calc/numbertext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace talvex {
namespace {

// The expected text is written with '.'; the same case is checked with ','.
std::string withSeparator(std::string text, char separator)
{
    for (char &c : text) {
        if (c == '.')
            c = separator;
    }
    return text;
}

// A stored value and the text expected for it.
struct FloatText
{
    float value;
    const char *text;
};

TEST(FormatGeneralTest, FifteenSignificantDigitsOfTheStoredFloat)
{
    const FloatText cases[] = {
        {0.0f, "0"},
        {1.0f, "1"},
        {-2.5f, "-2.5"},
        {0.3f, "0.300000011920929"},
        {1.17576553293475e-6f, "1.17576553293475E-6"},
        {718.985656738281f, "718.985656738281"},
        {0.0001f, "9.99999974737875E-5"},          // the float just below 0.0001 is scientific
        {0.000100000005f, "0.000100000004749745"}, // the float above it is fixed
        {1e-5f, "9.99999974737875E-6"},
        {2e-5f, "1.99999994947575E-5"},
        {1e15f, "999999986991104"},     // fifteen integer digits: still fixed
        {1e16f, "1.00000002725642E16"}, // sixteen: scientific, no plus sign
        {-1e30f, "-1.00000001504747E30"},
        {3.0e-40f, "2.99999784331907E-40"}, // a subnormal float keeps fewer bits
        {100.0f, "100"},
        {1e-10f, "1.00000001335143E-10"},
        {0.5f, "0.5"},
    };
    for (const FloatText &c : cases) {
        for (char separator : {'.', ','}) {
            SCOPED_TRACE(std::string(c.text) + " with " + separator);
            EXPECT_EQ(FormatGeneral(c.value, separator), withSeparator(c.text, separator));
        }
    }
}

TEST(FormatGeneralTest, RoundingCarriesIntoTheExponent)
{
    // 9.99999999...E-5 rounded to 15 digits is 1E-4, which is shown fixed.
    const float justBelow = std::nextafter(0.0001f, 0.0f);
    EXPECT_EQ(FormatGeneral(justBelow, '.'), "9.99999901978299E-5");
    EXPECT_EQ(FormatGeneral(9.99999999999999e14f, '.'), "999999986991104");
}

// The report's precision: significant digits, the zeros among them kept.
TEST(FormatSignificantTest, FourSignificantDigitsOfTheStoredFloat)
{
    const FloatText cases[] = {
        {0.0f, "0"},
        {1.0f, "1.000"},
        {2.58408403f, "2.584"},
        {-2.58408403f, "-2.584"},
        {0.101488218f, "0.1015"},
        {718.985657f, "719.0"},
        {9.99996f, "10.00"},   // rounding carries into the next decade
        {2269.7f, "2270"},     // four digits before the point
        {123456.0f, "123500"}, // more than four: zeros, not false digits
        {0.00012346f, "0.0001235"},
        {0.00001234f, "1.234E-5"},
        {12345678.0f, "1.235E7"},
    };
    for (const FloatText &c : cases) {
        for (char separator : {'.', ','}) {
            SCOPED_TRACE(std::string(c.text) + " with " + separator);
            EXPECT_EQ(FormatSignificant(c.value, 4, separator), withSeparator(c.text, separator));
        }
    }
}

TEST(FormatShortestTest, TheShortestTextThatReadsBackAsTheFloat)
{
    const FloatText cases[] = {{0.3f, "0.3"}, {-50.0f, "-50"}, {0.05f, "0.05"}, {1e-7f, "1E-7"}, {2.5e20f, "2.5E20"}};
    for (const FloatText &c : cases) {
        for (char separator : {'.', ','}) {
            SCOPED_TRACE(std::string(c.text) + " with " + separator);
            const std::string text = FormatShortest(c.value, separator);
            EXPECT_EQ(text, withSeparator(c.text, separator));
            EXPECT_EQ(StoreInput(*ParseNumber(text, separator)), c.value);
        }
    }
}

TEST(FormatLogTest, FourDecimalsHalvesAwayFromZero)
{
    const FloatText cases[] = {
        {0.3f, "0.3000"},       {31.4159265f, "31.4159"}, {0.03125f, "0.0313"}, // an exact half rounds away from zero
        {-0.03125f, "-0.0313"}, {0.00004f, "0.0000"},     {0.00005f, "0.0000"}, // the float is a hair below 0.00005
        {0.00006f, "0.0001"},   {-0.00001f, "0.0000"},                          // no minus sign on a zero
        {1.0f, "1.0000"},       {9.99996f, "10.0000"},    {12345678.0f, "12345678.0000"}, {0.0f, "0.0000"},
    };
    for (const FloatText &c : cases) {
        for (char separator : {'.', ','}) {
            SCOPED_TRACE(std::string(c.text) + " with " + separator);
            EXPECT_EQ(FormatLog(c.value, separator), withSeparator(c.text, separator));
        }
    }
}

TEST(RoundedToDecimalsTest, HalvesAwayFromZeroOnTheEighteenDigitReading)
{
    struct Case
    {
        long double value;
        int decimals;
        const char *digits; // the rounded value x 10^decimals
    };
    const Case cases[] = {
        {0, 4, ""},
        {0.00004999L, 4, ""},
        {0.00005L, 4, "1"}, // the rounding point just before the first digit
        {2.5L, 0, "3"},
        {1234.5L, 0, "1235"},
        {9.99996L, 4, "100000"}, // the carry adds a digit in front
        {1e20L, 2, "10000000000000000000000"},
        {1234567.0625L, 3, "1234567063"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(RoundedToDecimals(c.value, c.decimals), c.digits);
        EXPECT_EQ(RoundedToDecimals(static_cast<double>(c.value), c.decimals), c.digits);
    }
    // Where the two readings differ, each overload rounds its own.
    EXPECT_EQ(RoundedToDecimals(0.15L, 1), "2");
    EXPECT_EQ(RoundedToDecimals(0.15, 1), "1");
}

TEST(DecimalSeparatorFromTest, OnePrintableAsciiCharacterOrTheFullStop)
{
    const struct
    {
        std::string_view locale;
        char separator;
    } cases[] = {
        {".", '.'}, {",", ','},  {"'", '\''}, {"", '.'}, {"\xd9\xab", '.'}, // the Arabic decimal separator in UTF-8
        {" ", '.'}, {",,", '.'},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecimalSeparatorFrom(c.locale), c.separator) << c.locale;
}

TEST(ParseNumberTest, AcceptsWhatTheInputFieldsAccept)
{
    struct Case
    {
        const char *text; // written with '.', checked with ',' too
        std::optional<double> value;
    };
    const Case cases[] = {
        {"0.05", 0.05},
        {"  12.5  ", 12.5},
        {"+3", 3.0},
        {"-0.3", -0.3},
        {"1.5e3", 1500.0},
        {"1.5E-3", 0.0015},
        {"2e+2", 200.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"0", 0.0},
        {"1e-50", 1e-50},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {".", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1e", std::nullopt},
        {"e5", std::nullopt},
        {"1 000", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"--1", std::nullopt},
        {"1-", std::nullopt},
        {"12a", std::nullopt},
    };
    for (const Case &c : cases) {
        for (char separator : {'.', ','}) {
            SCOPED_TRACE(std::string("'") + c.text + "' with " + separator);
            EXPECT_EQ(ParseNumber(withSeparator(c.text, separator), separator), c.value);
        }
    }
}

TEST(ParseNumberTest, TheOtherSeparatorIsNoNumber)
{
    EXPECT_EQ(ParseNumber("1,5", '.'), std::nullopt);
    EXPECT_EQ(ParseNumber("1.5", ','), std::nullopt);
    EXPECT_EQ(ParseNumber("1,000.5", '.'), std::nullopt); // no thousands separators
}

TEST(ParseNumberTest, TooLargeIsTheOverflowFaultTooSmallBecomesZero)
{
    const std::string fortyDigits(40, '9');
    const auto forty = ParseNumber(fortyDigits, '.');
    ASSERT_TRUE(forty.has_value());
    try {
        StoreInput(*forty);
        ADD_FAILURE() << "no overflow";
    } catch (const FloatingPointFault &fault) {
        EXPECT_STREQ(fault.what(), "Floating point overflow");
    }
    // Beyond even the extended range: the digits decide as much as the exponent.
    const std::string manyDigits(5000, '9');
    const std::string manyZeros(5000, '0');
    for (const std::string &huge : {std::string("1e400"), std::string("1e99999"), manyDigits, "-" + manyDigits,
                                    "1" + manyZeros + "e-10", "0." + manyZeros + "1e+9999"})
        EXPECT_THROW(ParseNumber(huge, '.'), FloatingPointFault) << huge.substr(0, 20);
    for (const std::string &tiny : {std::string("1e-99999"), "0." + manyZeros + "1", "1" + manyZeros + "e-9999"})
        EXPECT_EQ(ParseNumber(tiny, '.'), 0.0) << tiny.substr(0, 20);

    const auto tiny = ParseNumber("1e-50", '.');
    ASSERT_TRUE(tiny.has_value());
    EXPECT_NE(*tiny, 0.0);              // passes the zero test ...
    EXPECT_EQ(StoreInput(*tiny), 0.0f); // ... and is stored as 0
    EXPECT_EQ(StoreInput(3.4028234e38), 3.4028234e38f);
}

TEST(ParseNumberTest, StoredValueIsTheNearestFloat)
{
    EXPECT_EQ(StoreInput(*ParseNumber("0.3", '.')), 0.3f);
    EXPECT_EQ(StoreInput(*ParseNumber("0,05", ',')), 0.05f);
}

} // namespace
} // namespace talvex
