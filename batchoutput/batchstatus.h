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
    BatchProjectError = 5, // the project named by --project is not in the project file
    BatchPictureError = 6, // a picture (--map, --chart) could not be written
    BatchReportError = 7,  // the report (--report) could not be written
    BatchZonesError = 8,   // the zones (--zones) could not be written
};

struct BatchStatusMeaning
{
    BatchStatus status;
    std::string_view meaning; // as --help says it after the number: "0 done"
};

inline constexpr std::array<BatchStatusMeaning, 9> BatchStatuses{{
    {BatchOk, "done"},
    {BatchUsageError, "bad arguments"},
    {BatchInvalidInput, "invalid input"},
    {BatchCalculationFault, "floating-point fault"},
    {BatchFileError, "the profile file could not be written"},
    {BatchProjectError, "no such project or the project file cannot be read"},
    {BatchPictureError, "a picture could not be written"},
    {BatchReportError, "the report could not be written"},
    {BatchZonesError, "the zones could not be written"},
}};

// The statuses the tool itself gives, whatever outputs it offers.
inline constexpr BatchStatus LastCoreStatus = BatchProjectError;

} // namespace talvex
