/*
 * Turns a picture pattern into digit counts and formats long double values with them.
 * ParseNumberPattern counts the pattern's characters into a NumberPattern, which
 * FormatNumberPattern then applies. Formatting rounds the value to maxDecimals digits and splits
 * the digit string into integer and fraction parts. It trims the fraction down to minDecimals,
 * pads the integer part to minIntegerDigits, and then adds the sign, groups and separators.
 */
#include "graph/numberpattern.h"

#include "calc/numbertext.h"

#include <cmath>

namespace talvex {

NumberPattern ParseNumberPattern(std::string_view pattern)
{
    NumberPattern result;
    // Only explicit '0's count, so "#.##" needs no integer digit at all.
    result.minIntegerDigits = 0;
    bool afterPoint = false;
    for (const char c : pattern) {
        // A second '.' only keeps afterPoint set, and a ',' after the point is ignored.
        if (c == '.') {
            afterPoint = true;
        } else if (afterPoint) {
            if (c == '0') {
                ++result.minDecimals;
                ++result.maxDecimals;
            } else if (c == '#') {
                ++result.maxDecimals;
            }
        } else if (c == '0') {
            ++result.minIntegerDigits;
        } else if (c == ',') {
            result.grouping = true;
        }
    }
    return result;
}

std::string FormatNumberPattern(long double value, const NumberPattern &pattern, std::string_view decimalSeparator,
                                std::string_view groupSeparator)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";

    // |value| x 10^maxDecimals, rounded, split into the integer and the decimal digits.
    const auto decimals = static_cast<std::size_t>(pattern.maxDecimals);
    std::string scaled = RoundedToDecimals(std::fabs(value), pattern.maxDecimals);
    // Padding guarantees the fraction its maxDecimals digits. For example, 0.05 at four decimals
    // gives "500", padded to "0500", so the integer part is "" and the fraction is "0500", trimmed
    // to "05".
    if (scaled.size() < decimals)
        scaled.insert(0, decimals - scaled.size(), '0');
    std::string integerPart = scaled.substr(0, scaled.size() - decimals);
    std::string fraction = scaled.substr(scaled.size() - decimals);
    while (fraction.size() > static_cast<std::size_t>(pattern.minDecimals) && fraction.back() == '0')
        fraction.pop_back();

    // Leading zeros go first, then minIntegerDigits zeros come back; the empty "" from above
    // becomes "0" under "###0.####".
    const std::size_t firstSignificant = integerPart.find_first_not_of('0');
    integerPart = firstSignificant == std::string::npos ? std::string() : integerPart.substr(firstSignificant);
    if (integerPart.size() < static_cast<std::size_t>(pattern.minIntegerDigits))
        integerPart.insert(0, static_cast<std::size_t>(pattern.minIntegerDigits) - integerPart.size(), '0');

    std::string text;
    // A tiny negative such as -0.00001 at four decimals shows as "0" without a minus.
    const bool shownAsZero =
        integerPart.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
    if (value < 0 && !shownAsZero)
        text.push_back('-');
    if (pattern.grouping) {
        for (std::size_t i = 0; i < integerPart.size(); ++i) {
            // A separator goes before every digit that has a multiple of three digits after it, so
            // "1234567" becomes "1,234,567".
            if (i > 0 && (integerPart.size() - i) % 3 == 0)
                text.append(groupSeparator);
            text.push_back(integerPart[i]);
        }
    } else {
        text += integerPart;
    }
    if (!fraction.empty()) {
        text.append(decimalSeparator);
        text += fraction;
    }
    if (text.empty() || text == "-")
        text += '0'; // a pattern without any '0' still shows a zero value
    return text;
}

} // namespace talvex
