#pragma once

// The text of one INI file as lines, with the reading rules of the private-profile
// functions and edits that leave every line they do not touch byte for byte as it was.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvex::profile {

bool equalNames(std::string_view a, std::string_view b); // ASCII letters without regard to case

class IniDocument
{
public:
    enum class LineKind {
        Other,   // blank, comment, or any text before the first section header
        Section, // "[name]"
        Key,     // "name=value", or a bare "name" without '='
    };

    struct Line
    {
        std::string text; // without its line break
        std::string eol;  // "\r\n", "\n", "\r" or empty for a last line without one
        LineKind kind = LineKind::Other;
        std::string name;                 // section or key name, blanks around it removed
        std::optional<std::string> value; // key lines: the value as read; nullopt without '='
    };

    static IniDocument parse(std::string_view text);
    std::string text() const;

    // Names of every section header in file order.
    std::vector<std::string> sectionNames() const;
    // Key names of the first section of that name, in file order; empty when no such section.
    std::vector<std::string> keyNames(std::string_view section) const;
    // The value of the first key of that name in the first section of that name; nullopt
    // when the key is missing or has no '='.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // Replaces the key's value where it stands, adds the key at the end of its section,
    // or adds the section (with its header as given) at the end of the file. The caller
    // has checked the names and the value with the checks of privateprofile.h.
    void setValue(std::string_view section, std::string_view key, std::string_view value);

    const std::vector<Line> &lines() const { return m_lines; }

private:
    std::optional<std::size_t> findSection(std::string_view section) const;
    std::string lineBreak() const;

    std::vector<Line> m_lines;
};

// Readers straight over the file text, for the read calls: the same rules as
// IniDocument, without building the document's lines.
std::vector<std::string> scanSectionNames(std::string_view text);
std::vector<std::string> scanKeyNames(std::string_view text, std::string_view section);
std::optional<std::string> scanValue(std::string_view text, std::string_view section, std::string_view key);

// The text written after '=' so that reading gives `value` back exactly: a value with
// blanks at either end, or one that starts and ends with the same quote mark, is put
// in double quotes, which the reader takes off again.
std::string encodeValue(std::string_view value);

} // namespace talvex::profile
