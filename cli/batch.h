#pragma once

// talvex-batch: the calculation of the main window from the command line.

#include "batchoutput/batchoutput.h"
#include "batchoutput/batchstatus.h"
#include "calc/mathunit.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace talvex {

// Flushes `out`, the tool's standard output, after a run that ended with `status`. When it
// could not take what was written (a full disk), says so on `err` and turns success into
// BatchFileError; another status stays, the run having said what went wrong first.
int StandardOutputWritten(std::ostream &out, std::ostream &err, int status);

// Runs the tool on the arguments (without the program name). decimalSeparator is the
// locale's, used to read the values and to print the results. `outputs` are the further
// outputs this build of the tool offers. errIsTerminal: `err` is a terminal, which then
// shows the progress of --cases.
int RunBatch(const std::vector<std::string> &args, char decimalSeparator, std::ostream &out, std::ostream &err,
             const std::vector<BatchOutput> &outputs = {}, bool errIsTerminal = false);

std::string BatchUsage(const std::vector<BatchOutput> &outputs = {});

// One case as the tool calculates it: converts calculation.inputTexts with
// calculation.decimalSeparator, calculates, and prints the log lines and the results to
// `out` (the validation message or the fault to `err`). Returns BatchOk,
// BatchInvalidInput or BatchCalculationFault; `calculation` holds what was calculated.
// `checks` chooses how the calculation watches for faults; both give the same output.
int calculateCase(BatchCalculation &calculation, std::ostream &out, std::ostream &err,
                  FaultChecks checks = FaultChecks::OnceAtEnd);

} // namespace talvex
