#pragma once

// The exit statuses of talvex-batch and what each one means, in one table: the tool, its
// outputs, its --help and the README all take them from here.

#include <array>
#include <string_view>

namespace talvex {

enum BatchStatus : int {
    BatchOk = 0,
    BatchUsageError = 1,
    BatchInvalidInput = 2,
    BatchCalculationFault = 3,
    BatchFileError = 4,
    BatchProjectError = 5,     // the project named by --project is not in the project file
    BatchPictureError = 6,     // a picture (--map, --chart) could not be written
    BatchReportError = 7,      // the report (--report) could not be written
    BatchZonesError = 8,       // the zones (--zones) could not be written
    BatchImplausible = 9,      // --strict and a plausibility check warned
    BatchSiteFileError = 10,   // the sources of a site (--site) could not be read
    BatchSiteOutputError = 11, // a site's field or isolines could not be written
    BatchCaseFailed = 12,      // --cases: a case failed validation or its calculation; its row says why
    BatchCasesFileError = 13,  // --cases: the cases file cannot be read or its header is wrong
    BatchOutOfMemory = 14,     // what the input asks for does not fit in the memory there is; the message names it
};

struct BatchStatusMeaning
{
    BatchStatus status;
    std::string_view meaning; // as --help says it after the number: "0 done"
    // The tool itself gives it, whatever outputs this build offers.
    bool fromTheTool = false;
};

inline constexpr std::array<BatchStatusMeaning, 15> BatchStatuses{{
    {BatchOk, "done", true},
    {BatchUsageError, "bad arguments", true},
    {BatchInvalidInput, "invalid input", true},
    {BatchCalculationFault, "floating-point fault", true},
    {BatchFileError, "the profile or the results could not be written", true},
    {BatchProjectError, "no such project or the project file cannot be read", true},
    {BatchPictureError, "a picture could not be written"},
    {BatchReportError, "the report could not be written"},
    {BatchZonesError, "the zones could not be written"},
    {BatchImplausible, "a plausibility check warned and --strict was given", true},
    {BatchSiteFileError, "a site's sources, points or outline cannot be read (--site)"},
    {BatchSiteOutputError, "a site's output file could not be written (--site)"},
    {BatchCaseFailed, "a case failed (its row says why)", true},
    {BatchCasesFileError, "the cases file cannot be read or its header is wrong", true},
    {BatchOutOfMemory, "not enough memory for what the input asks (the message names it)", true},
}};

} // namespace talvex
