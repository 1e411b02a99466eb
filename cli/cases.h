#pragma once

// talvex-batch --cases: many input sets from one CSV file, calculated on every core, one
// result row per case in input order.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvex {

// The fields of one CSV record (RFC 4180: fields with commas, quotes or line breaks are
// quoted, a quote inside doubled). Records end at CRLF or LF outside quotes.
struct CsvReadResult
{
    std::vector<std::vector<std::string>> records;
    // Empty when the text is well formed; otherwise what is wrong and on which line.
    std::string error;
};
CsvReadResult ReadCsv(std::string_view text);

// A field as written into a CSV file: quoted when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view field);

// The header of the results file.
std::string CasesResultHeader();

// Runs the cases of `casesPath`, writing the rows to `resultsPath` (or to `out` when
// empty). Progress goes to `err` when it is a terminal. Returns the exit status.
int RunCases(const std::string &casesPath, const std::optional<std::string> &resultsPath, std::ostream &out,
             std::ostream &err, bool errIsTerminal);

} // namespace talvex
