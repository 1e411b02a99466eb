#pragma once

// Further outputs of talvex-batch (pictures, the report, the zones), each added by the
// library that draws or writes it. The calculation itself knows nothing of them: the
// tool parses their options, calculates, then hands each requested output what the
// calculation produced.

#include "batchoutput/batchstatus.h"
#include "calc/inputvalidation.h"
#include "calc/mathunit.h"

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace talvex {

// Everything a finished calculation of the tool produced.
struct BatchCalculation
{
    CalculationData data;
    // The ten input texts as they were converted (given, or read from the project).
    std::array<std::string, InputFieldCount> inputTexts;
    // The log lines of the calculation, in order, without time stamps.
    std::vector<std::string> logLines;
    // The project the values were taken from, if any.
    std::optional<std::string> projectName;
    // The decimal separator of the user's locale.
    char decimalSeparator = '.';
    // When the calculation ran.
    std::chrono::system_clock::time_point calculatedAt;
};

// One option of an output: "--map FILE" is {"--map", "FILE", "write the map ..."}.
struct BatchOption
{
    std::string flag;
    std::string argument;
    std::string help; // one or more lines, without the option itself; '\n' between lines
};

// The values given for an output's options, by flag.
using BatchOptionValues = std::map<std::string, std::string>;

struct BatchOutput
{
    // The options this output takes; the first one asks for the output, the others only
    // modify it and are refused without it.
    std::vector<BatchOption> options;
    // The exit status for a failure of this output; --help says what it means from the
    // table of statuses.
    BatchStatus failureStatus = BatchOk;
    // Checks the option values before anything is calculated; returns an error text
    // (without the program name) or nothing.
    std::function<std::optional<std::string>(const BatchOptionValues &)> check;
    // Writes the output; returns an error text or nothing. `err` may take warnings.
    std::function<std::optional<std::string>(const BatchCalculation &, const BatchOptionValues &, std::ostream &err)>
        write;
    // The module holding the check and the writer ("pictures"), when the tool knows the
    // output by its options alone; empty when they are given here.
    std::string module;
    // Fills in the check and the writer from that module; returns an error text naming
    // the module, or nothing. Called once, before the check, when the output is asked for.
    std::function<std::optional<std::string>(BatchOutput &)> load;
};

// An output known by its options, its exit status and its module, before its check and
// writer are added.
inline BatchOutput describedOutput(std::vector<BatchOption> options, BatchStatus failureStatus, std::string module)
{
    BatchOutput output;
    output.options = std::move(options);
    output.failureStatus = failureStatus;
    output.module = std::move(module);
    return output;
}

} // namespace talvex
