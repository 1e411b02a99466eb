#pragma once

// The checks of one source's typed values, shared by every place sources come from (a
// file the site reader reads, the site window's table): the stack values by the main
// window's rules, each a number and not 0.

#include "calc/inputvalidation.h"

#include <optional>
#include <string>
#include <string_view>

namespace talvex::site {

// The stack attributes of a source in the order they are checked and shown; Xf, carried
// but optional, is not among them.
struct StackAttribute
{
    const char *name;
    InputField field;
};
inline constexpr StackAttribute StackAttributes[] = {
    {"MAC", InputField::MAC}, {"H", InputField::H},   {"D", InputField::D}, {"dT", InputField::dT},
    {"M", InputField::M},     {"W0", InputField::W0}, {"A", InputField::A}, {"F", InputField::F},
};

// `text` in quotes and brackets, as a reason quotes what was given: ("abc").
std::string QuotedValue(std::string_view text);

// Checks one stack value and stores it into `value`; the reason it is refused, worded to
// follow the attribute's name ("is not a number (\"abc\")", "must not be 0", "is too
// large (\"1e99\")"), or nothing when it is good.
std::optional<std::string> StackValueProblem(std::string_view text, float &value, char decimalSeparator);

} // namespace talvex::site
