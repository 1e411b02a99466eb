#include "platform/inifile/inidocument.h"

#include "platform/text/asciitext.h"

#include <algorithm>

namespace talvex::profile {
namespace {

using text::isBlank;
using text::trimmed;

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

enum class LineKind {
    Other,   // blank, comment, or any text before the first section header
    Section, // "[name]"
    Key,     // "name=value", or a bare "name" without '='
};

struct ParsedLine
{
    LineKind kind = LineKind::Other;
    std::string_view name;
    std::optional<std::string_view> value;
};

// The next line of the text from `start`: its content and its line break (CRLF, LF or
// a lone CR). Returns where the line after it starts.
std::size_t splitLine(std::string_view text, std::size_t start, std::string_view &content, std::string_view &eol)
{
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
        content = text.substr(start);
        eol = {};
        return text.size();
    }
    content = text.substr(start, end - start);
    const std::size_t breakLength = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
    eol = text.substr(end, breakLength);
    return end + breakLength;
}

// What one line is. Lines before the first section header, blank lines and comments
// (first non-blank character ';') are nothing to the reader.
ParsedLine parseLine(std::string_view content, bool firstLine, bool inSection)
{
    ParsedLine line;
    // A byte-order mark from an editor is not part of the first line's text.
    if (firstLine && content.substr(0, Utf8Mark.size()) == Utf8Mark)
        content.remove_prefix(Utf8Mark.size());
    content = trimmed(content);
    if (!content.empty() && content.front() == '[') {
        content.remove_prefix(1);
        const auto close = content.rfind(']');
        if (close != std::string_view::npos)
            content = content.substr(0, close);
        line.kind = LineKind::Section;
        line.name = trimmed(content);
    } else if (inSection && !content.empty() && content.front() != ';') {
        line.kind = LineKind::Key;
        const auto equals = content.find('=');
        if (equals == std::string_view::npos) {
            line.name = content;
        } else {
            line.name = trimmed(content.substr(0, equals));
            std::string_view value = trimmed(content.substr(equals + 1));
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            line.value = value;
        }
    }
    return line;
}

// Where a line lies in the text.
struct LinePlace
{
    std::size_t start = 0; // first character
    std::size_t end = 0;   // one past the last character before the line break
    std::size_t next = 0;  // where the next line starts
};

// Calls `visit(parsedLine, place)` for every line until it returns false.
template <typename Visit> void scan(std::string_view text, Visit visit)
{
    bool inSection = false;
    bool first = true;
    std::string_view content;
    std::string_view eol;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t next = splitLine(text, start, content, eol);
        const ParsedLine line = parseLine(content, first, inSection);
        first = false;
        inSection = inSection || line.kind == LineKind::Section;
        if (!visit(line, LinePlace{start, start + content.size(), next}))
            return;
        start = next;
    }
}

std::string_view firstLineBreak(std::string_view text)
{
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos)
        return "\r\n";
    return text.substr(end, (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
}

} // namespace

bool equalNames(std::string_view a, std::string_view b)
{
    return text::equalIgnoringCase(a, b);
}

std::vector<std::string> scanSectionNames(std::string_view text)
{
    std::vector<std::string> names;
    scan(text, [&names](const ParsedLine &line, const LinePlace &) {
        if (line.kind == LineKind::Section)
            names.emplace_back(line.name);
        return true;
    });
    return names;
}

bool visitSection(std::string_view text, std::string_view section,
                  const std::function<bool(std::string_view name, std::optional<std::string_view> value)> &visit)
{
    bool inside = false;
    bool found = false;
    scan(text, [&](const ParsedLine &line, const LinePlace &) {
        if (line.kind == LineKind::Section) {
            if (inside)
                return false; // only the first section of that name counts
            inside = found = equalNames(line.name, section);
        } else if (inside && line.kind == LineKind::Key && !line.name.empty()) {
            return visit(line.name, line.value);
        }
        return true;
    });
    return found;
}

std::optional<std::vector<IniEntry>> scanSection(std::string_view text, std::string_view section)
{
    std::vector<IniEntry> entries;
    const bool found =
        visitSection(text, section, [&entries](std::string_view name, std::optional<std::string_view> value) {
            entries.push_back({std::string(name), value ? std::optional<std::string>(*value) : std::nullopt});
            return true;
        });
    if (!found)
        return std::nullopt;
    return entries;
}

std::vector<std::string> scanKeyNames(std::string_view text, std::string_view section)
{
    std::vector<std::string> names;
    if (auto entries = scanSection(text, section)) {
        for (IniEntry &entry : *entries)
            names.push_back(std::move(entry.name));
    }
    return names;
}

std::optional<std::string> scanValue(std::string_view text, std::string_view section, std::string_view key)
{
    std::optional<std::string> found;
    bool inside = false;
    scan(text, [&](const ParsedLine &line, const LinePlace &) {
        if (line.kind == LineKind::Section) {
            if (inside)
                return false;
            inside = equalNames(line.name, section);
        } else if (inside && line.kind == LineKind::Key && equalNames(line.name, key)) {
            if (line.value)
                found = std::string(*line.value);
            return false;
        }
        return true;
    });
    return found;
}

std::string withValues(std::string_view text, std::string_view section,
                       const std::vector<std::pair<std::string, std::string>> &values)
{
    const std::string_view eol = firstLineBreak(text);

    // The value each key ends with (a key given twice takes its last value), in the
    // order the keys were first given.
    std::vector<std::pair<std::string_view, std::string_view>> wanted;
    for (const auto &given : values) {
        const std::string_view key = given.first;
        const auto same =
            std::find_if(wanted.begin(), wanted.end(), [key](const auto &pair) { return equalNames(pair.first, key); });
        if (same == wanted.end())
            wanted.emplace_back(key, given.second);
        else
            same->second = given.second;
    }

    // One pass finds the section, the lines of its keys that are set, and where new keys go.
    struct Replacement
    {
        LinePlace place;
        std::string_view name; // as the file spells it
        std::string_view value;
    };
    std::vector<Replacement> replacements;
    std::vector<bool> found(wanted.size(), false);
    bool inside = false;
    bool sectionFound = false;
    LinePlace insertAfter;
    scan(text, [&](const ParsedLine &line, const LinePlace &place) {
        if (line.kind == LineKind::Section) {
            if (inside)
                return false;
            inside = equalNames(line.name, section);
            sectionFound = inside;
            insertAfter = place;
        } else if (inside && line.kind == LineKind::Key) {
            insertAfter = place;
            for (std::size_t i = 0; i < wanted.size(); ++i) {
                if (!found[i] && equalNames(line.name, wanted[i].first)) {
                    found[i] = true;
                    replacements.push_back({place, line.name, wanted[i].second});
                    break;
                }
            }
        }
        return true;
    });

    std::string out;
    out.reserve(text.size() + 64 * wanted.size() + section.size());
    const auto keyLine = [&out](std::string_view name, std::string_view value) {
        out += name;
        out += '=';
        out += encodeValue(value);
    };
    std::size_t copied = 0;
    for (const Replacement &replacement : replacements) {
        out.append(text.substr(copied, replacement.place.start - copied));
        keyLine(replacement.name, replacement.value);
        copied = replacement.place.end; // the line keeps its own line break
    }
    std::string added;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (found[i])
            continue;
        added += wanted[i].first;
        added += '=';
        added += encodeValue(wanted[i].second);
        added += eol;
    }
    if (sectionFound) {
        out.append(text.substr(copied, insertAfter.next - copied));
        copied = insertAfter.next;
        if (!added.empty() && insertAfter.next == insertAfter.end) // the last line had no line break
            out += eol;
        out += added;
        out.append(text.substr(copied));
    } else {
        out.append(text.substr(copied));
        if (!out.empty() && out.back() != '\n' && out.back() != '\r')
            out += eol;
        out += '[';
        out += section;
        out += ']';
        out += eol;
        out += added;
    }
    return out;
}

std::string encodeValue(std::string_view value)
{
    if (value.empty())
        return {};
    const bool blankAtEnd = isBlank(value.front()) || isBlank(value.back());
    const bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    if (blankAtEnd || quoted)
        return '"' + std::string(value) + '"';
    return std::string(value);
}

} // namespace talvex::profile
