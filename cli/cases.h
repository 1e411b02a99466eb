#pragma once

// talvex-batch --cases: many input sets from one CSV file, calculated on every core, one
// result row per case in input order.

#include "platform/text/csvtext.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvex {

// The header of the results file.
std::string CasesResultHeader();

// Runs the cases of `casesPath`, writing the rows to `resultsPath` (or to `out` when
// empty). Progress goes to `err` when it is a terminal. Returns the exit status.
int RunCases(const std::string &casesPath, const std::optional<std::string> &resultsPath, std::ostream &out,
             std::ostream &err, bool errIsTerminal);

} // namespace talvex
