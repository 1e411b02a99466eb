#pragma once

// talvex-batch: the calculation of the main window from the command line.

#include <iosfwd>
#include <string>
#include <vector>

namespace talvex {

// Exit statuses of the batch tool.
enum BatchStatus : int {
    BatchOk = 0,
    BatchUsageError = 1,
    BatchInvalidInput = 2,
    BatchCalculationFault = 3,
    BatchFileError = 4,
    BatchProjectError = 5, // the project named by --project is not in the project file
};

// Runs the tool on the arguments (without the program name). decimalSeparator is the
// locale's, used to read the values and to print the results.
int RunBatch(const std::vector<std::string> &args, char decimalSeparator, std::ostream &out, std::ostream &err);

std::string BatchUsage();

} // namespace talvex
