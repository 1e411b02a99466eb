#pragma once

// talvex-batch --cases: many input sets from one CSV file, calculated on every core, one
// result row per case in input order.

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvex {

// Reads the records of a CSV text one at a time (RFC 4180: fields with commas, quotes or
// line breaks are quoted, a quote inside doubled; records end at CRLF or LF outside
// quotes), so a caller keeps only what it needs of each.
class CsvReader
{
public:
    explicit CsvReader(std::string_view text);

    // The next record's fields into `record`; false at the end of the text and on a fault,
    // which error() then names with its line.
    bool next(std::vector<std::string> &record);
    const std::string &error() const { return m_error; }

private:
    std::string_view m_text;
    std::size_t m_position = 0;
    std::size_t m_line = 1;
    std::string m_error;
};

// Every record of a CSV text, and what is wrong with it if anything is.
struct CsvReadResult
{
    std::vector<std::vector<std::string>> records;
    // Empty when the text is well formed; otherwise what is wrong and on which line.
    std::string error;
};
CsvReadResult ReadCsv(std::string_view text);

// A field as written into a CSV file: quoted when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view field);

// The longest line a cases file may hold, in bytes.
inline constexpr std::size_t MaxCaseLineBytes = 1 << 20;

// The header of the results file.
std::string CasesResultHeader();

// Runs the cases of `casesPath`, writing the rows to `resultsPath` (or to `out` when
// empty). Progress goes to `err` when it is a terminal. Returns the exit status.
int RunCases(const std::string &casesPath, const std::optional<std::string> &resultsPath, std::ostream &out,
             std::ostream &err, bool errIsTerminal);

} // namespace talvex
