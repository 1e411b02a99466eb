#pragma once

// The number texts the whole program shares. Each takes the decimal separator of the
// user's locale as an argument, so the core stays free of any locale machinery.
// The windows look that separator up through Qt (platform/locale), the batch tool
// through the C library (cli/main.cpp); both turn it into the core's one character
// with DecimalSeparatorFrom.

#include <optional>
#include <string>
#include <string_view>

namespace talvex {

// The decimal separator as the core takes it, from a locale's separator text (UTF-8). A
// separator that is not one printable ASCII character (the Arabic decimal separator,
// an empty text) falls back to the full stop, so numbers stay readable and parseable.
char DecimalSeparatorFrom(std::string_view localeSeparator);

// General format of a stored value: 15 significant digits, trailing zeros dropped;
// fixed notation unless the magnitude is below 0.0001 or has more than 15 integer
// digits, then d.dddE-x (capital E, minus sign only, no leading exponent zeros).
// 0.3f gives "0.300000011920929"; 1.1757655e-6f gives "1.17576553293475E-6".
std::string FormatGeneral(float value, char decimalSeparator);

// Fixed notation with four decimals ("%.4f"), halves rounded away from zero.
std::string FormatLog(float value, char decimalSeparator);

// The rounding every fixed-decimals text of the program shares: a finite magnitude
// (>= 0) rounded half away from zero to `decimals` places after the point, from its 18
// correctly rounded significant digits. Those digits decide: the long double 0.15L reads
// 0.150000000000000000 and rounds up to 0.2, the double 0.15 reads 0.149999999999999994
// and rounds down to 0.1. Returns the whole number magnitude x 10^decimals as decimal
// digits without leading zeros; empty when that is zero.
std::string RoundedToDecimals(double magnitude, int decimals);
std::string RoundedToDecimals(long double magnitude, int decimals);

// A value to `digits` significant digits (at least 1), trailing zeros kept as they are
// significant: 2.5841f to 4 gives "2.584", 1.0f gives "1.000", 2269.7f gives "2270".
// Fixed notation for magnitudes from 0.0001 to below 10^7, otherwise d.dddE-x as in
// FormatGeneral. Halves of the stored value round to even digits the way printf does.
std::string FormatSignificant(float value, int digits, char decimalSeparator);

// The shortest text that reads back as the same float: 0.3f gives "0.3", 1e-7f "1E-7".
std::string FormatShortest(float value, char decimalSeparator);

// Reads a typed number: optional blanks around it, an optional sign, digits with the
// given decimal separator, an optional exponent (E or e, optional sign, digits). No
// thousands separators. Returns nullopt when the text is not such a number. The value
// is read as long double and rounded to double; a value beyond the double range throws
// FloatingPointFault (overflow).
std::optional<double> ParseNumber(std::string_view text, char decimalSeparator);

// Reads a number that may take either '.' or ',' as its decimal separator, as ParseNumber
// does with that one. A text holds one number and no thousands separator, so the one
// separator it holds is the decimal one; a text with both is no number.
std::optional<double> ParseNumberEitherSeparator(std::string_view text);

// Rounds a converted input to the float it is stored as: a value too large for a float
// throws FloatingPointFault (overflow); a non-zero value too small becomes 0.
float StoreInput(double value);

} // namespace talvex
