#pragma once

// Conversion and validation of the ten typed inputs, shared by the main window and the
// batch tool so both accept and refuse exactly the same texts.

#include "calc/mathunit.h"

#include <array>
#include <string>
#include <string_view>

namespace talvex {

// The order in which the fields are read and stored: MAC, H, D, dT, M, W0, Xf, A, F, U.
enum class InputField { MAC, H, D, dT, M, W0, Xf, A, F, U };
inline constexpr std::size_t InputFieldCount = 10;

// The field names as the batch tool and the logs call them, in InputField order.
inline constexpr std::array<const char *, InputFieldCount> InputFieldNames = {"MAC", "H",  "D", "dT", "M",
                                                                              "W0",  "Xf", "A", "F",  "U"};

float &FieldOf(SourceParameters &source, InputField field);
float FieldOf(const SourceParameters &source, InputField field);

struct ValidationOutcome
{
    bool zeroValue = false;       // some field held 0
    bool conversionError = false; // some field held no number
    bool ok() const { return !zeroValue && !conversionError; }
};

// One typed input by the rules below: a text that is no number, or is 0, is refused and
// `value` left as it was; any other is stored into `value` as its float. A value too large
// for a float throws FloatingPointFault(overflow).
enum class InputCheck { Ok, NotANumber, Zero };
InputCheck CheckInput(std::string_view text, float &value, char decimalSeparator);

// Converts every text in InputField order and stores the good ones in `source`, even
// when others fail. A value too large for a float throws FloatingPointFault(overflow)
// at that field: the fields before it are stored, the later ones are not read.
ValidationOutcome ConvertInputs(const std::array<std::string_view, InputFieldCount> &texts, SourceParameters &source,
                                char decimalSeparator);

// The message for a failed validation, lines separated by "\r\n"; empty when ok.
std::string ValidationMessage(const ValidationOutcome &outcome);

} // namespace talvex
