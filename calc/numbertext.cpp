#include "calc/numbertext.h"

#include "calc/fpfault.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace talvex {
namespace {

// The value as 18 correctly rounded significant digits and the decimal exponent of the
// first one; the rounding to fewer digits is then done on these, halves away from zero.
struct DecimalDigits
{
    std::array<char, 18> digits{};
    int exponent = 0; // value = d0.d1d2... x 10^exponent
};

// For a double or a long double: both are read to the same 18 digits, the double
// several times faster.
template <typename Real> DecimalDigits toDecimalDigits(Real magnitude)
{
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 17);
    DecimalDigits out;
    const char *p = buffer;
    std::size_t count = 0;
    for (; p != result.ptr && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9' && count < out.digits.size())
            out.digits[count++] = *p;
    }
    if (p != result.ptr && *p == 'e') {
        ++p;
        bool negative = false;
        if (*p == '+' || *p == '-')
            negative = (*p++ == '-');
        int e = 0;
        std::from_chars(p, result.ptr, e);
        out.exponent = negative ? -e : e;
    }
    return out;
}

// Rounds the digit string to `keep` digits (keep >= 1); a carry out of the first digit
// turns "999" into "100" and raises the exponent.
std::string roundDigits(const DecimalDigits &d, std::size_t keep, int &exponent)
{
    std::string digits(d.digits.begin(), d.digits.begin() + keep);
    exponent = d.exponent;
    if (keep < d.digits.size() && d.digits[keep] >= '5') {
        std::size_t i = keep;
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
            if (i == 0) {
                digits.insert(digits.begin(), '1');
                digits.pop_back();
                ++exponent;
            }
        }
    }
    return digits;
}

std::string scaledDigits(const DecimalDigits &d, int decimals)
{
    const long long keep = d.exponent + 1LL + decimals; // digits before the rounding point
    if (keep <= 0)
        return keep == 0 && d.digits[0] >= '5' ? std::string(1, '1') : std::string();
    const auto available = static_cast<long long>(d.digits.size());
    if (keep >= available) {
        std::string scaled(d.digits.begin(), d.digits.end());
        scaled.append(static_cast<std::size_t>(keep - available), '0');
        return scaled;
    }
    int exponent = 0;
    std::string scaled = roundDigits(d, static_cast<std::size_t>(keep), exponent);
    if (exponent != d.exponent)
        scaled += '0'; // the carry added a digit in front
    return scaled;
}

template <typename Real> std::string roundedToDecimals(Real magnitude, int decimals)
{
    if (magnitude == 0)
        return {};
    return scaledDigits(toDecimalDigits(magnitude), decimals);
}

} // namespace

char DecimalSeparatorFrom(std::string_view localeSeparator)
{
    if (localeSeparator.size() == 1 && localeSeparator[0] > 0x20 && localeSeparator[0] < 0x7F)
        return localeSeparator[0];
    return '.';
}

std::string RoundedToDecimals(double magnitude, int decimals)
{
    return roundedToDecimals(magnitude, decimals);
}

std::string RoundedToDecimals(long double magnitude, int decimals)
{
    return roundedToDecimals(magnitude, decimals);
}

std::string FormatGeneral(float value, char decimalSeparator)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";

    const DecimalDigits d = toDecimalDigits(std::fabs(static_cast<double>(value)));
    int exponent = 0;
    std::string digits = roundDigits(d, 15, exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out;
    if (value < 0)
        out += '-';

    if (exponent < -4 || exponent >= 15) {
        out += digits[0];
        if (digits.size() > 1) {
            out += decimalSeparator;
            out.append(digits, 1);
        }
        out += 'E';
        if (exponent < 0)
            out += '-';
        out += std::to_string(std::abs(exponent));
        return out;
    }

    if (exponent < 0) {
        out += '0';
        out += decimalSeparator;
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    const std::size_t integerDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integerDigits) {
        out += digits;
        out.append(integerDigits - digits.size(), '0');
    } else {
        out.append(digits, 0, integerDigits);
        out += decimalSeparator;
        out.append(digits, integerDigits);
    }
    return out;
}

std::string FormatLog(float value, char decimalSeparator)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";

    constexpr int decimals = 4;
    // The value times 10^4, rounded to a whole number.
    std::string scaled = RoundedToDecimals(std::fabs(static_cast<double>(value)), decimals);
    const bool isZero = scaled.empty();
    if (scaled.size() < decimals + 1)
        scaled.insert(0, decimals + 1 - scaled.size(), '0');

    std::string out;
    if (value < 0 && !isZero)
        out += '-';
    out.append(scaled, 0, scaled.size() - decimals);
    out += decimalSeparator;
    out.append(scaled, scaled.size() - decimals);
    return out;
}

namespace {

// For a number in the form ParseNumber builds ("-0012.5e-7"): how many places its first
// non-zero digit stands before the decimal point (3 for 123.4, 0 for 0.5, -2 for 0.005),
// with the exponent added. Saturates far outside any floating-point range.
long long DecimalMagnitude(std::string_view normal)
{
    constexpr long long Far = 1'000'000'000'000LL;
    std::size_t i = normal.empty() || normal.front() != '-' ? 0 : 1;
    const std::size_t mantissaEnd = std::min(normal.find('e'), normal.size());
    // The place of the digit at i, counted down as the digits go by.
    long long place = static_cast<long long>(std::min(normal.find('.'), mantissaEnd) - i);
    long long magnitude = -Far; // all zeros: no place at all
    for (; i < mantissaEnd; ++i) {
        if (normal[i] == '.')
            continue;
        if (normal[i] != '0') {
            magnitude = place;
            break;
        }
        --place;
    }
    long long exponent = 0;
    if (mantissaEnd < normal.size()) {
        std::size_t e = mantissaEnd + 1;
        const bool negative = e < normal.size() && normal[e] == '-';
        if (e < normal.size() && (normal[e] == '-' || normal[e] == '+'))
            ++e;
        for (; e < normal.size() && exponent < Far; ++e)
            exponent = exponent * 10 + (normal[e] - '0');
        if (negative)
            exponent = -exponent;
    }
    return magnitude + exponent;
}

} // namespace

std::optional<double> ParseNumber(std::string_view text, char decimalSeparator)
{
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;

    // Rewrite the number into the form from_chars reads ('.' as separator, no '+').
    std::string normal;
    normal.reserve(end - begin);
    std::size_t i = begin;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            normal += '-';
        ++i;
    }
    std::size_t mantissaDigits = 0;
    for (; i < end && isDigit(text[i]); ++i, ++mantissaDigits)
        normal += text[i];
    if (i < end && text[i] == decimalSeparator) {
        normal += '.';
        for (++i; i < end && isDigit(text[i]); ++i, ++mantissaDigits)
            normal += text[i];
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        normal += 'e';
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-'))
            normal += text[i++];
        std::size_t exponentDigits = 0;
        for (; i < end && isDigit(text[i]); ++i, ++exponentDigits)
            normal += text[i];
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != end)
        return std::nullopt;

    long double extended = 0;
    const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), extended);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the extended range: too large is the overflow of storing it; too small
        // reads as zero. Which one it is depends on the digits as much as on the
        // exponent: 5,000 digits without an exponent are too large, and so is
        // "1<5,000 zeros>e-10".
        if (DecimalMagnitude(normal) > 0)
            throw FloatingPointFault(FloatingPointFault::Kind::Overflow);
        return 0.0;
    }
    if (result.ec != std::errc() || result.ptr != normal.data() + normal.size())
        return std::nullopt;
    if (std::fabs(extended) > static_cast<long double>(std::numeric_limits<double>::max()))
        throw FloatingPointFault(FloatingPointFault::Kind::Overflow);
    return static_cast<double>(extended);
}

std::optional<double> ParseNumberEitherSeparator(std::string_view text)
{
    const bool comma = text.find(',') != std::string_view::npos;
    if (comma && text.find('.') != std::string_view::npos)
        return std::nullopt;
    return ParseNumber(text, comma ? ',' : '.');
}

float StoreInput(double value)
{
    return storeAsFloat(value);
}

std::string FormatSignificant(float value, int digits, char decimalSeparator)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    digits = std::max(digits, 1);
    if (value == 0)
        return "0";
    // printf rounds the stored value itself to the digits: "d.ddde+x".
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.*e", digits - 1, std::fabs(static_cast<double>(value)));
    const std::string scientific(buffer.data());
    const std::size_t e = scientific.find('e');
    std::string mantissa = scientific.substr(0, e);
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
    const int exponent = std::atoi(scientific.c_str() + e + 1);

    std::string text = value < 0 ? "-" : "";
    const int last = static_cast<int>(mantissa.size()) - 1;
    if (exponent >= -4 && exponent < 7) {
        if (exponent >= last) {
            text += mantissa + std::string(static_cast<std::size_t>(exponent - last), '0');
        } else if (exponent >= 0) {
            const auto point = static_cast<std::size_t>(exponent + 1);
            text += mantissa.substr(0, point) + decimalSeparator + mantissa.substr(point);
        } else {
            text += std::string("0") + decimalSeparator + std::string(static_cast<std::size_t>(-exponent - 1), '0')
                    + mantissa;
        }
        return text;
    }
    text += mantissa.substr(0, 1);
    if (mantissa.size() > 1)
        text += decimalSeparator + mantissa.substr(1);
    return text + "E" + std::to_string(exponent);
}

std::string FormatShortest(float value, char decimalSeparator)
{
    std::array<char, 64> buffer{};
    const std::to_chars_result result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), result.ptr);
    for (char &c : text) {
        if (c == '.')
            c = decimalSeparator;
        else if (c == 'e')
            c = 'E';
    }
    // "1E-07" reads better as "1E-7".
    const std::size_t e = text.find('E');
    if (e != std::string::npos) {
        std::size_t digit = e + 1;
        if (digit < text.size() && (text[digit] == '-' || text[digit] == '+'))
            ++digit;
        if (text[digit - 1] == '+')
            text.erase(--digit, 1);
        while (digit + 1 < text.size() && text[digit] == '0')
            text.erase(digit, 1);
    }
    return text;
}

} // namespace talvex
