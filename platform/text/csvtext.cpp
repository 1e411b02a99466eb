/*
 * Reads CSV text one record per call and writes single fields. CsvReader keeps its offset, current
 * line and first error between calls to next(). ReadCsv calls next() until it returns false, then
 * copies the error. Once an error is set, every later next() returns false.
 */
#include "platform/text/csvtext.h"

namespace talvex {

CsvReader::CsvReader(std::string_view text)
    : m_text(text)
{
}

bool CsvReader::next(std::vector<std::string> &record)
{
    if (!m_error.empty() || m_position >= m_text.size())
        return false;
    // The record's strings are reused, so reading many records allocates little.
    std::size_t fields = 0;
    const auto startField = [&]() -> std::string & {
        if (fields == record.size())
            record.emplace_back();
        std::string &field = record[fields++];
        field.clear();
        return field;
    };
    std::string *field = &startField();
    bool quoted = false;    // inside a quoted field
    bool wasQuoted = false; // the current field was quoted and its closing quote seen
    std::size_t i = m_position;
    while (i < m_text.size()) {
        const char c = m_text[i++];
        if (quoted) {
            if (c == '"') {
                // Inside quotes, a doubled quote adds one quote: "a""b" gives a"b.
                if (i < m_text.size() && m_text[i] == '"') {
                    *field += '"';
                    ++i;
                } else {
                    quoted = false;
                    wasQuoted = true;
                }
            } else {
                if (c == '\n')
                    ++m_line;
                *field += c;
            }
            continue;
        }
        if (c == ',') {
            field = &startField();
            wasQuoted = false;
        } else if (c == '\n' || (c == '\r' && i < m_text.size() && m_text[i] == '\n')) {
            if (c == '\r')
                ++i;
            ++m_line;
            break;
        } else if (c == '"' && field->empty() && !wasQuoted) {
            quoted = true;
        } else if (wasQuoted || c == '"') {
            m_error = "line " + std::to_string(m_line) + ": a quote inside a field that is not quoted, or text after "
                      + "a closing quote (quote the whole field and double the quotes inside it)";
            return false;
        } else {
            *field += c;
        }
    }
    if (quoted) {
        m_error = "line " + std::to_string(m_line) + ": a quoted field is not closed";
        return false;
    }
    // A last record without a line break is still returned; "a\n\n" gives two records, the second
    // one empty field.
    m_position = i;
    // Drops strings left over from a longer earlier record: three fields read after five leave
    // three.
    record.resize(fields);
    return true;
}

CsvReadResult ReadCsv(std::string_view text)
{
    CsvReadResult result;
    CsvReader reader(text);
    std::vector<std::string> record;
    while (reader.next(record))
        result.records.push_back(record);
    result.error = reader.error();
    return result;
}

std::string CsvField(std::string_view field)
{
    // For example, a,b is written as "a,b" and "x" as """x""".
    if (field.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(field);
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace talvex
