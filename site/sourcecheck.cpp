#include "site/sourcecheck.h"

#include "calc/fpfault.h"
#include "calc/numbertext.h"
#include "platform/text/printabletext.h"

#include <algorithm>
#include <cmath>

namespace talvex::site {
namespace {

// What no stack can have, by field: a height, a mouth, an exit velocity and a MAC are
// above 0 (0 itself is refused as in the main window); a mass flow is never negative.
bool Impossible(InputField field, double value)
{
    switch (field) {
    case InputField::MAC:
    case InputField::H:
    case InputField::D:
    case InputField::W0:
    case InputField::M:
        return value < 0;
    default:
        return false;
    }
}

bool Blank(std::string_view text)
{
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

} // namespace

std::string QuotedValue(std::string_view text)
{
    return "(\"" + std::string(text) + "\")";
}

std::optional<std::string> StackValueProblem(std::string_view text, InputField field, float &value)
{
    if (Blank(text))
        return std::string("is missing");
    try {
        const std::optional<double> number = ParseNumberEitherSeparator(text);
        if (!number)
            return "is not a number " + QuotedValue(text);
        if (*number == 0)
            return std::string("must not be 0");
        if (Impossible(field, *number))
            return "must be above 0 " + QuotedValue(text);
        value = StoreInput(*number);
    } catch (const FloatingPointFault &) {
        return "is too large " + QuotedValue(text);
    }
    return std::nullopt;
}

std::optional<double> SourceNumber(std::string_view text)
{
    try {
        const std::optional<double> value = ParseNumberEitherSeparator(text);
        if (value && std::isfinite(*value))
            return value;
    } catch (const FloatingPointFault &) {
    }
    return std::nullopt;
}

std::vector<SourceFinding> SourceFindings(const std::vector<Source> &sources, char decimalSeparator)
{
    std::vector<SourceFinding> findings;
    for (std::size_t k = 0; k < sources.size(); ++k) {
        std::optional<DispersionResults> results;
        try {
            results = CharacteristicsOf(sources[k]);
        } catch (const SourceFault &) {
            // The calculation reports the fault; the inputs are still checked.
        }
        // A source read without Xf carries 0, "not given", which is no finding.
        SourceParameters stack = sources[k].stack;
        if (stack.Xf == 0)
            stack.Xf = 1;
        for (Finding &finding : CheckStack(stack, results ? &*results : nullptr, decimalSeparator))
            findings.push_back({k, std::move(finding)});
    }
    return findings;
}

std::string SourceFindingText(const SourceFinding &finding, const std::vector<Source> &sources)
{
    // The name comes from a file: printable, so it cannot forge a line of the output or log.
    return "source \"" + text::printable(sources.at(finding.source).name) + "\": " + finding.finding.text;
}

bool HasWarning(const std::vector<SourceFinding> &findings)
{
    return std::any_of(findings.begin(), findings.end(),
                       [](const SourceFinding &f) { return f.finding.grade == FindingGrade::Warning; });
}

} // namespace talvex::site
