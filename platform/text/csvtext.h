#pragma once

// CSV text as the program reads and writes it (RFC 4180), for every table of ours: the
// batch tool's cases and results, a site's control points and contributions.

#include <cstddef>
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

} // namespace talvex
