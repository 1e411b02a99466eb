#include "graph/numberpattern.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace talvex {

NumberPattern ParseNumberPattern(std::string_view pattern)
{
    NumberPattern result;
    result.minIntegerDigits = 0;
    bool afterPoint = false;
    for (const char c : pattern) {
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

    // 18 significant digits d.ddd...e±x: the value is 0.digits times 10^(exponent + 1).
    constexpr int significant = 18;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*Le", significant - 1, std::fabs(value));
    std::string digits;
    const char *p = buffer;
    for (; *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            digits.push_back(*p);
    }
    int integerDigits = std::atoi(p + 1) + 1; // digits before the decimal point
    if (value == 0)
        integerDigits = 1;

    // Round the digit string at the last decimal the pattern shows, half away from zero.
    const long long keep = static_cast<long long>(integerDigits) + pattern.maxDecimals;
    if (keep < 0) {
        digits.assign(1, '0');
        integerDigits = 1;
    } else if (keep < significant) {
        const bool roundUp = digits[static_cast<std::size_t>(keep)] >= '5';
        digits.resize(static_cast<std::size_t>(keep));
        if (roundUp) {
            std::size_t i = digits.size();
            while (i > 0 && digits[i - 1] == '9') {
                digits[i - 1] = '0';
                --i;
            }
            if (i == 0) {
                digits.insert(digits.begin(), '1');
                ++integerDigits;
            } else {
                ++digits[i - 1];
            }
        }
    }

    // Split into the integer and the decimal digits.
    std::string integerPart;
    std::string fraction;
    if (integerDigits > 0) {
        const auto n = static_cast<std::size_t>(integerDigits);
        integerPart = digits.substr(0, std::min(n, digits.size()));
        if (n > digits.size())
            integerPart.append(n - digits.size(), '0');
        if (n < digits.size())
            fraction = digits.substr(n);
    } else {
        fraction.assign(static_cast<std::size_t>(-integerDigits), '0');
        fraction += digits;
    }
    if (fraction.size() > static_cast<std::size_t>(pattern.maxDecimals))
        fraction.resize(static_cast<std::size_t>(pattern.maxDecimals));
    if (fraction.size() < static_cast<std::size_t>(pattern.minDecimals))
        fraction.append(static_cast<std::size_t>(pattern.minDecimals) - fraction.size(), '0');
    while (fraction.size() > static_cast<std::size_t>(pattern.minDecimals) && fraction.back() == '0')
        fraction.pop_back();

    const std::size_t firstSignificant = integerPart.find_first_not_of('0');
    integerPart = firstSignificant == std::string::npos ? std::string() : integerPart.substr(firstSignificant);
    if (integerPart.size() < static_cast<std::size_t>(pattern.minIntegerDigits))
        integerPart.insert(0, static_cast<std::size_t>(pattern.minIntegerDigits) - integerPart.size(), '0');

    std::string text;
    const bool shownAsZero =
        integerPart.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
    if (value < 0 && !shownAsZero)
        text.push_back('-');
    if (pattern.grouping) {
        for (std::size_t i = 0; i < integerPart.size(); ++i) {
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
