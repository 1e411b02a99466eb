#pragma once

// The number texts of the site report, in the decimal separator it is written with: values
// to four significant digits with a typeset power of ten where one is needed, the same
// values at full precision for the appendix, and positions to the centimetre. Plain C++.

#include <string>

namespace talvex::site {

// Four significant digits; a magnitude below 0.0001 or from 10^7 on as "5.210 × 10⁻⁵",
// never as "5.21e-05".
std::string ReportNumber(double value, char decimalSeparator);

// The shortest text that reads back as the same double, in the same notation: 0.1 gives
// "0.1", 5.2098123e-5 "5.2098123 × 10⁻⁵".
std::string FullNumber(double value, char decimalSeparator);

// A position to the centimetre, without trailing zeros or an exponent: 5548355.5 stays
// "5548355.5".
std::string ReportPosition(double value, char decimalSeparator);

// What separates the numbers of a list or a pair: ", ", or "; " where the decimal
// separator is a comma.
std::string ListSeparator(char decimalSeparator);

} // namespace talvex::site
