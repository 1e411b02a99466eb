/*
 * Turns INI text into a vector of lines, each keeping its exact text and line break. That lets
 * text() give the parsed input back unchanged, and setValue alters only the lines it replaces or
 * inserts, apart from giving a last line its missing break. parseLine classifies one line, given
 * whether it is the first line and whether a header came before it. parse stores that result for
 * every line, while scan and the scan* readers apply the same classification straight over the
 * text and can stop early. Lookups by name use the first section of that name and compare names
 * with equalNames, and encodeValue writes values that parseLine reads back as given.
 */
#include "platform/profile/inidocument.h"

#include "platform/text/asciitext.h"

#include <algorithm>

namespace talvex::profile {
namespace {

using text::isBlank;
using text::trimmed;

// UTF-8 byte-order mark; it is ignored only when classifying the first line and is never removed
// from the stored text.
constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

// Views into the line being classified, so they live only as long as the text given to parse or
// scan; value stays nullopt for non-key lines and for keys without '='.
struct ParsedLine
{
    IniDocument::LineKind kind = IniDocument::LineKind::Other;
    std::string_view name;
    std::optional<std::string_view> value;
};

// The next line of the text from `start`: its content and its line break (CRLF, LF or
// a lone CR). Returns where the line after it starts.
std::size_t splitLine(std::string_view text, std::size_t start, std::string_view &content, std::string_view &eol)
{
    // Whichever of CR or LF comes first ends the line; "a\r\nb" from 0 finds 1, takes a two-byte
    // break and returns 3.
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
        content = text.substr(start);
        // The last line without a break gets an empty eol, and returning the size ends every
        // caller's loop.
        eol = {};
        return text.size();
    }
    content = text.substr(start, end - start);
    // CR followed by LF is one break; a CR as the last byte, or followed by anything else, is a
    // break of its own.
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
    // Blanks around the whole line never count, so "  [a]  " is a header and " ;x" is a comment.
    content = trimmed(content);
    // A header is recognised even before the first section, and seeing one is what lets later key
    // lines count.
    if (!content.empty() && content.front() == '[') {
        content.remove_prefix(1);
        // The last ']' closes the name, so "[a]b]" names "a]b"; with no ']' at all the rest of the
        // line is the name, as in "[abc".
        const auto close = content.rfind(']');
        if (close != std::string_view::npos)
            content = content.substr(0, close);
        line.kind = IniDocument::LineKind::Section;
        line.name = trimmed(content);
    } else if (inSection && !content.empty() && content.front() != ';') {
        line.kind = IniDocument::LineKind::Key;
        const auto equals = content.find('=');
        // A bare name keeps the whole trimmed line and has no value, which the readers report as
        // nullopt.
        if (equals == std::string_view::npos) {
            line.name = content;
        } else {
            // The name may be empty, as for "=x"; keyNames and scanKeyNames leave such keys out.
            line.name = trimmed(content.substr(0, equals));
            std::string_view value = trimmed(content.substr(equals + 1));
            // One matching pair of outer quotes comes off, so ' a ' reads as " a " with its
            // blanks; a value that opens with one quote mark and closes with the other keeps both.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            line.value = value;
        }
    }
    return line;
}

// Calls `visit(parsedLine)` for every line until it returns false.
template <typename Visit> void scan(std::string_view text, Visit visit)
{
    // Once a header has been seen every later line may be a key, exactly as in parse.
    bool inSection = false;
    bool first = true;
    std::string_view content;
    std::string_view eol;
    for (std::size_t start = 0; start < text.size();) {
        start = splitLine(text, start, content, eol);
        // Only the very first line is checked for the byte-order mark.
        const ParsedLine line = parseLine(content, first, inSection);
        first = false;
        inSection = inSection || line.kind == IniDocument::LineKind::Section;
        // A false from the visitor stops the scan, and the rest of the text is never split.
        if (!visit(line))
            return;
    }
}

} // namespace

bool equalNames(std::string_view a, std::string_view b)
{
    return text::equalIgnoringCase(a, b);
}

IniDocument IniDocument::parse(std::string_view text)
{
    IniDocument document;
    bool inSection = false;
    std::string_view content;
    std::string_view eol;
    for (std::size_t start = 0; start < text.size();) {
        start = splitLine(text, start, content, eol);
        // An empty line list marks the first line, the only one where a byte-order mark is
        // skipped.
        const ParsedLine parsed = parseLine(content, document.m_lines.empty(), inSection);
        Line line;
        // The untrimmed content, byte-order mark included, so text() rebuilds the input byte for
        // byte.
        line.text = std::string(content);
        line.eol = std::string(eol);
        line.kind = parsed.kind;
        line.name = std::string(parsed.name);
        if (parsed.value)
            line.value = std::string(*parsed.value);
        inSection = inSection || parsed.kind == LineKind::Section;
        document.m_lines.push_back(std::move(line));
    }
    return document;
}

std::string IniDocument::text() const
{
    // For a document from parse this equals the parsed text; an empty document gives an empty
    // string.
    std::string out;
    for (const Line &line : m_lines) {
        out += line.text;
        out += line.eol;
    }
    return out;
}

std::vector<std::string> IniDocument::sectionNames() const
{
    std::vector<std::string> names;
    for (const Line &line : m_lines) {
        if (line.kind == LineKind::Section)
            names.push_back(line.name);
    }
    return names;
}

std::optional<std::size_t> IniDocument::findSection(std::string_view section) const
{
    // Returns the first header whose name matches without regard to case; a later header of the
    // same name is never found, here or by the callers.
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == LineKind::Section && equalNames(m_lines[i].name, section))
            return i;
    }
    return std::nullopt;
}

std::vector<std::string> IniDocument::keyNames(std::string_view section) const
{
    std::vector<std::string> names;
    const auto header = findSection(section);
    if (!header)
        return names;
    // A section's body runs to the next header of any name, so keys under a repeated section
    // further down are not listed, while a key written twice is listed twice.
    for (std::size_t i = *header + 1; i < m_lines.size() && m_lines[i].kind != LineKind::Section; ++i) {
        if (m_lines[i].kind == LineKind::Key && !m_lines[i].name.empty())
            names.push_back(m_lines[i].name);
    }
    return names;
}

std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const
{
    const auto header = findSection(section);
    if (!header)
        return std::nullopt;
    for (std::size_t i = *header + 1; i < m_lines.size() && m_lines[i].kind != LineKind::Section; ++i) {
        // The first matching key decides, even a bare name whose nullopt hides a later key of that
        // name that has a value.
        if (m_lines[i].kind == LineKind::Key && equalNames(m_lines[i].name, key))
            return m_lines[i].value;
    }
    return std::nullopt;
}

std::string IniDocument::lineBreak() const
{
    // The first break in the file, so added lines match its style; "\r\n" when no line has one.
    for (const Line &line : m_lines) {
        if (!line.eol.empty())
            return line.eol;
    }
    return "\r\n";
}

void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string eol = lineBreak();
    // The stored text holds the encoded value while value keeps the plain one, just as parse would
    // read that text.
    const auto keyLine = [&](std::string_view name) {
        Line line;
        line.text = std::string(name) + '=' + encodeValue(value);
        line.eol = eol;
        line.kind = LineKind::Key;
        line.name = std::string(name);
        line.value = std::string(value);
        return line;
    };

    const auto header = findSection(section);
    if (!header) {
        // A last line without a break gets one first, so the new header starts a line of its own.
        if (!m_lines.empty() && m_lines.back().eol.empty())
            m_lines.back().eol = eol;
        Line line;
        line.text = '[' + std::string(section) + ']';
        line.eol = eol;
        line.kind = LineKind::Section;
        line.name = std::string(section);
        // Header and key both end with a break, so the file ends with one afterwards.
        m_lines.push_back(std::move(line));
        m_lines.push_back(keyLine(key));
        return;
    }

    // Moves past each key line of the section, so a new key lands after the last key and before
    // trailing blank lines or comments; in "[s]\na=1\n\n;c" it goes in at index 2.
    std::size_t insertAt = *header + 1;
    for (std::size_t i = *header + 1; i < m_lines.size() && m_lines[i].kind != LineKind::Section; ++i) {
        Line &line = m_lines[i];
        if (line.kind != LineKind::Key)
            continue;
        if (equalNames(line.name, key)) {
            // The key keeps the spelling it has in the file; only its text changes.
            const std::string name = line.name;
            const std::string lineEnd = line.eol;
            // The replaced line keeps the name's spelling from the file and its own break, which
            // is empty when it was the file's last line.
            line = keyLine(name);
            line.eol = lineEnd;
            return;
        }
        insertAt = i + 1;
    }
    // Only a last line can lack a break, and the new line would otherwise join it; insertAt is at
    // least 1 because it starts after the header.
    if (m_lines[insertAt - 1].eol.empty())
        m_lines[insertAt - 1].eol = eol;
    Line added = keyLine(key);
    if (insertAt == m_lines.size())
        added.eol = eol;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(added));
}

std::vector<std::string> scanSectionNames(std::string_view text)
{
    std::vector<std::string> names;
    // Gives the same list as parse followed by sectionNames, without storing any lines.
    scan(text, [&names](const ParsedLine &line) {
        if (line.kind == IniDocument::LineKind::Section)
            names.emplace_back(line.name);
        return true;
    });
    return names;
}

std::vector<std::string> scanKeyNames(std::string_view text, std::string_view section)
{
    std::vector<std::string> names;
    bool inside = false;
    scan(text, [&](const ParsedLine &line) {
        if (line.kind == IniDocument::LineKind::Section) {
            // Once inside the wanted section, the next header ends the scan, matching keyNames.
            if (inside)
                return false; // only the first section of that name counts
            inside = equalNames(line.name, section);
        } else if (inside && line.kind == IniDocument::LineKind::Key && !line.name.empty()) {
            names.emplace_back(line.name);
        }
        return true;
    });
    return names;
}

std::optional<std::string> scanValue(std::string_view text, std::string_view section, std::string_view key)
{
    std::optional<std::string> found;
    bool inside = false;
    scan(text, [&](const ParsedLine &line) {
        if (line.kind == IniDocument::LineKind::Section) {
            if (inside)
                return false;
            inside = equalNames(line.name, section);
        } else if (inside && line.kind == IniDocument::LineKind::Key && equalNames(line.name, key)) {
            if (line.value)
                found = std::string(*line.value);
            // The first matching key ends the scan; without '=' it leaves nullopt, as value()
            // does.
            return false;
        }
        return true;
    });
    return found;
}

std::string encodeValue(std::string_view value)
{
    // An empty value is written as nothing after '=' and reads back empty.
    if (value.empty())
        return {};
    // The reader trims blanks, so " a" is written inside double quotes and comes back with its
    // leading blank.
    const bool blankAtEnd = isBlank(value.front()) || isBlank(value.back());
    // A value already in matching quotes would lose them on reading, so 'x' is wrapped in double
    // quotes and only those come off again.
    const bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    if (blankAtEnd || quoted)
        return '"' + std::string(value) + '"';
    return std::string(value);
}

} // namespace talvex::profile
