#pragma once

// One completed calculation as the program keeps it for its outputs: the window records
// one for its report, the batch tool one for the outputs it was asked for, and the report,
// the pictures and the zones are written from it alike.

#include "calc/inputvalidation.h"
#include "calc/mathunit.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace talvex {

// What a calculation is about, for the title block of its report: entered before a
// report in the window, given as options to the batch tool. Any of them may be empty.
struct CaseDescription
{
    std::string site;      // the site or plant
    std::string source;    // the name of the source (stack)
    std::string substance; // the pollutant whose MAC is entered
    std::string author;
    std::string notes; // free text, lines separated by '\n'
};

struct CalculationRecord
{
    // The inputs, the fifteen quantities and the profile.
    CalculationData data;
    // The ten input texts as they were converted (typed, given or read from the project),
    // in UTF-8, in InputField order.
    std::array<std::string, InputFieldCount> inputTexts;
    // The log lines of the calculation, in order, without time stamps.
    std::vector<std::string> logLines;
    // The project the values were taken from, if any.
    std::optional<std::string> projectName;
    // The decimal separator every number is shown with.
    char decimalSeparator = '.';
    // When the calculation ran.
    std::chrono::system_clock::time_point calculatedAt;
    // What the calculation is about.
    CaseDescription about;
};

} // namespace talvex
