#include "site/sourcecheck.h"

#include "calc/fpfault.h"

namespace talvex::site {

std::string QuotedValue(std::string_view text)
{
    return "(\"" + std::string(text) + "\")";
}

std::optional<std::string> StackValueProblem(std::string_view text, float &value, char decimalSeparator)
{
    try {
        switch (CheckInput(text, value, decimalSeparator)) {
        case InputCheck::NotANumber:
            return "is not a number " + QuotedValue(text);
        case InputCheck::Zero:
            return std::string("must not be 0");
        case InputCheck::Ok:
            return std::nullopt;
        }
    } catch (const FloatingPointFault &) {
        return "is too large " + QuotedValue(text);
    }
    return std::nullopt;
}

} // namespace talvex::site
