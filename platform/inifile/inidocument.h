#pragma once

// The text of one INI file, read with the rules of the private-profile functions and
// edited so that every line an edit does not touch stays byte for byte as it was. Both
// work straight on the text, in one pass and without a copy of every line, so a file of
// many megabytes costs little more than its own size.
//
// Lines before the first section header, blank lines and comments (first non-blank
// character ';') mean nothing to the reader. "[name]" starts a section; "name=value" is
// a key with its value (blanks around both removed, one pair of enclosing quotes taken
// off the value); a bare "name" is a key without a value. Lines end with CRLF, LF or a
// lone CR. The first section or key of a name counts; names match without regard to
// the letter case of A-Z.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvex::profile {

bool equalNames(std::string_view a, std::string_view b); // ASCII letters without regard to case

struct IniEntry
{
    std::string name;
    std::optional<std::string> value; // nullopt for a bare name without '='
};

// Every section name in file order.
std::vector<std::string> scanSectionNames(std::string_view text);
// The keys of the first section of that name, in file order (keys with an empty name
// left out); nullopt when there is no such section.
std::optional<std::vector<IniEntry>> scanSection(std::string_view text, std::string_view section);
// The same one key at a time, holding none of them: `visit(name, value)` is called for
// each until it returns false. False when there is no section of that name.
bool visitSection(std::string_view text, std::string_view section,
                  const std::function<bool(std::string_view name, std::optional<std::string_view> value)> &visit);
std::vector<std::string> scanKeyNames(std::string_view text, std::string_view section);
// The value of the first key of that name in that section; nullopt when the key is
// missing or has no '='.
std::optional<std::string> scanValue(std::string_view text, std::string_view section, std::string_view key);

// The text with the values set in the first section of that name: each key's value is
// replaced where it stands (the key keeps its spelling and line break), a new key goes
// after the section's last key, and a missing section is added, with its header as
// given, at the end of the file. New lines get the file's first line break, or CRLF.
// The caller has checked the names and values with the checks of privateprofile.h.
std::string withValues(std::string_view text, std::string_view section,
                       const std::vector<std::pair<std::string, std::string>> &values);

// The text written after '=' so that reading gives `value` back exactly: a value with
// blanks at either end, or one that starts and ends with the same quote mark, is put
// in double quotes, which the reader takes off again.
std::string encodeValue(std::string_view value);

} // namespace talvex::profile
