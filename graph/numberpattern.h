#pragma once

// Number texts in the picture patterns the chart's axes use ("###0.####" for
// concentrations, "#,##0.###" for distances): '0' is a digit always shown, '#' a digit
// shown only when significant, ',' anywhere in the integer part asks for thousands
// groups, '.' marks the decimals. The separators are arguments, so the windows pass the
// user's own and the tests can try others.

#include <string>
#include <string_view>

namespace talvex {

struct NumberPattern
{
    int minIntegerDigits = 1; // '0's before the point
    bool grouping = false;    // a ',' before the point
    int minDecimals = 0;      // '0's after the point
    int maxDecimals = 0;      // '0's and '#'s after the point
};

// Reads a pattern made of '#', '0', ',' and at most one '.'. Anything else in it is
// ignored.
NumberPattern ParseNumberPattern(std::string_view pattern);

// The value rounded half away from zero to the pattern's decimals (from its 18
// significant digits, so 0.15 shows as 0.2 with one decimal as a reader expects),
// trailing optional zeros and a bare decimal separator dropped, a minus sign only when
// the shown text is not zero. Infinities and NaN come out as "INF", "-INF", "NAN".
std::string FormatNumberPattern(long double value, const NumberPattern &pattern, std::string_view decimalSeparator,
                                std::string_view groupSeparator);

// The two patterns of the chart.
inline constexpr std::string_view ConcentrationPattern = "###0.####";
inline constexpr std::string_view DistancePattern = "#,##0.###";

} // namespace talvex
