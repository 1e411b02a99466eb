#pragma once

// The checks of one source's typed values, shared by every place sources come from (a
// file the site reader reads, the site window's table, the batch tool): the stack values
// by the main window's rules (each a number and not 0), and what no stack can have (a
// height, diameter, exit velocity or MAC not above 0, a negative mass flow); then the main
// window's plausibility findings of every source, from its one table.

#include "calc/inputvalidation.h"
#include "calc/plausibility.h"
#include "site/sitefield.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Checks one stack value of `field` and stores it into `value`. The number takes '.' or ','
// as its decimal separator (ParseNumberEitherSeparator). The reason it is refused, worded
// to follow the attribute's name ("is missing", "is not a number (\"abc\")", "must not be
// 0", "must be above 0 (\"-30\")", "is too large (\"1e99\")"), or nothing when it is good.
std::optional<std::string> StackValueProblem(std::string_view text, InputField field, float &value);

// A coordinate or another number of a source that may be 0 or negative, with either
// decimal separator; nullopt when the text is no finite number.
std::optional<double> SourceNumber(std::string_view text);

// A plausibility finding of one source of a site.
struct SourceFinding
{
    std::size_t source = 0; // index into the site's sources
    Finding finding;
};

// Every source's findings (CheckStack: the wind's speeds are the site's, not the
// source's), in the order of the sources, each source's warnings first. Numbers use the
// decimal separator given.
std::vector<SourceFinding> SourceFindings(const std::vector<Source> &sources, char decimalSeparator);

// The finding with its source: `source "Kiln": H = 1 m is below 2 m: ...`.
std::string SourceFindingText(const SourceFinding &finding, const std::vector<Source> &sources);

bool HasWarning(const std::vector<SourceFinding> &findings);

} // namespace talvex::site
