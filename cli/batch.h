#pragma once

// talvex-batch: the calculation of the main window from the command line.

#include "cli/batchoutput.h"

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
    BatchProjectError = 5,     // the project named by --project is not in the project file
    BatchPictureError = 6,     // a picture (--map, --chart) could not be written
    BatchReportError = 7,      // the report (--report) could not be written
    BatchZonesError = 8,       // the zones (--zones) could not be written
    BatchSiteFileError = 9,    // the sources of a site (--site) could not be read
    BatchSiteOutputError = 10, // a site's field or isolines could not be written
};

// Runs the tool on the arguments (without the program name). decimalSeparator is the
// locale's, used to read the values and to print the results. `outputs` are the further
// outputs this build of the tool offers.
int RunBatch(const std::vector<std::string> &args, char decimalSeparator, std::ostream &out, std::ostream &err,
             const std::vector<BatchOutput> &outputs = {});

std::string BatchUsage(const std::vector<BatchOutput> &outputs = {});

} // namespace talvex
