#include "site/sitereporttexts.h"

#include "calc/numbertext.h"
#include "site/sitesummary.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace talvex::site {
namespace {

// The exponent's digits raised: "-5" gives "⁻⁵".
std::string Superscript(const std::string &exponent)
{
    static constexpr std::array<const char *, 10> Digits = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string raised;
    for (char c : exponent) {
        if (c == '-')
            raised += "⁻";
        else if (c >= '0' && c <= '9')
            raised += Digits[static_cast<std::size_t>(c - '0')];
    }
    return raised;
}

// "d.dddE-x" or "d.ddde-0x" as "d.ddd × 10⁻ˣ"; any other text as it is.
std::string Typeset(const std::string &text)
{
    const std::size_t e = text.find_first_of("eE");
    if (e == std::string::npos)
        return text;
    const int exponent = std::atoi(text.c_str() + e + 1);
    return text.substr(0, e) + " × 10" + Superscript(std::to_string(exponent));
}

std::string WithSeparator(std::string text, char decimalSeparator)
{
    for (char &c : text) {
        if (c == '.')
            c = decimalSeparator;
    }
    return text;
}

} // namespace

std::string ReportNumber(double value, char decimalSeparator)
{
    // Four digits of a float's seven are exact; the report's values are sums of floats.
    return Typeset(FormatSignificant(static_cast<float>(value), 4, decimalSeparator));
}

std::string FullNumber(double value, char decimalSeparator)
{
    if (!std::isfinite(value))
        return FormatSignificant(static_cast<float>(value), 1, decimalSeparator);
    std::array<char, 64> buffer{};
    const double magnitude = std::fabs(value);
    // Fixed notation over the same range as ReportNumber's, so both read alike.
    const bool fixed = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e7);
    const std::to_chars_result result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                                      fixed ? std::chars_format::fixed : std::chars_format::scientific);
    return Typeset(WithSeparator(std::string(buffer.data(), result.ptr), decimalSeparator));
}

std::string ReportPosition(double value, char decimalSeparator)
{
    return WithSeparator(SummaryCoordinate(value), decimalSeparator);
}

std::string ListSeparator(char decimalSeparator)
{
    return decimalSeparator == ',' ? "; " : ", ";
}

} // namespace talvex::site
