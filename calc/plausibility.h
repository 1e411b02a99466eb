#pragma once

// Plausibility checks of a calculation's inputs: values the formulas accept but that are
// almost surely a mistake (warnings), or legal but unusual enough for a second look
// (notes). They never refuse a calculation; the window logs them, the batch tool prints
// them and the report lists them.

#include "calc/mathunit.h"

#include <string>
#include <vector>

namespace talvex {

enum class FindingGrade { Warning, Note };

struct Finding
{
    FindingGrade grade;
    // One sentence naming the field, its value and why it is doubtful.
    std::string text;
};

// The findings for converted inputs, warnings first, each grade in the order of the input
// page. Numbers use the decimal separator given.
std::vector<Finding> CheckInputs(const SourceParameters &source, char decimalSeparator);

// The findings that need the chain's results as well (after it completed), added to those
// of CheckInputs in the same order.
std::vector<Finding> CheckCalculation(const SourceParameters &source, const DispersionResults &results,
                                      char decimalSeparator);

// The findings of CheckCalculation for one stack of a site: its wind set supplies the
// speeds, so U is not checked, and the sum of its stacks may reach a MAC that one stack's
// Cm does not, so that note is left out. The results are read only for f, which does not
// depend on U, so the chain at any speed serves; without them (the chain faulted) the
// inputs alone are checked.
std::vector<Finding> CheckStack(const SourceParameters &source, const DispersionResults *results,
                                char decimalSeparator);

// "warning" or "note".
const char *GradeName(FindingGrade grade);

bool HasWarning(const std::vector<Finding> &findings);

} // namespace talvex
