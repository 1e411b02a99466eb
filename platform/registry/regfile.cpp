/*
 * Reads and writes registry .reg text: a header line, then "[path]" key lines, each followed by
 * value lines holding a quoted string, dword: or hex bytes. scanLines is the single parser; it
 * checks every line and hands key paths and decoded values to callbacks. RegDocument::parse builds
 * the in-memory store from those callbacks, while lookUpKey answers one key and value straight
 * from the text. The store keeps each key as a parent index plus a slice of one shared name
 * string, and each value as slices of one byte string, found by owner and case-blind name through
 * a NameIndex. text() writes keys depth first with siblings sorted without regard to case, and
 * each key's values in the order they were added.
 */
#include "platform/registry/regfile.h"

#include "platform/text/asciitext.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace talvex::registry {
namespace {

constexpr std::string_view Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
// Registry type numbers of text, binary data and a four-byte number.
constexpr std::uint32_t TypeText = 1;
constexpr std::uint32_t TypeBinary = 3;
constexpr std::uint32_t TypeNumber = 4;

using text::lowered;
using text::trimmed;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::uint32_t> parseHexNumber(std::string_view text)
{
    // At most eight digits, so the value fits 32 bits without overflow; blanks, signs and any
    // prefix are rejected.
    if (text.empty() || text.size() > 8)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

bool isControl(unsigned char c)
{
    // C0 controls and DEL; bytes from 0x80 up count as text here.
    return c < 0x20 || c == 0x7f;
}

// Multi-byte sequences must be well-formed UTF-8 for the text to go into quotes, so an
// editor that opens the file as UTF-8 shows and keeps it as it is.
bool isQuotableText(std::string_view text)
{
    const auto byte = [&text](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
    for (std::size_t i = 0; i < text.size();) {
        const std::uint8_t c = byte(i);
        if (c < 0x80) {
            if (isControl(c))
                return false;
            ++i;
            continue;
        }
        // The lead byte tells how many continuation bytes follow; stray continuation bytes and
        // leads of five or more bytes fail below.
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails.
        if (i + extra >= text.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (byte(i + k) & 0x3F);
        }
        // Rejects overlong forms (C0 80 decodes to 0, below 0x80), code points past U+10FFFF and
        // UTF-16 surrogates.
        const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Text, one terminating zero and nothing else zero: written in quotes.
bool isQuotableValue(std::uint32_t type, std::string_view data)
{
    // Only type 1 qualifies; the reader appends exactly one zero to a quoted string, so data with
    // an inner zero or none at the end would not read back equal.
    if (type != TypeText || data.empty() || data.back() != '\0')
        return false;
    const std::string_view text = data.substr(0, data.size() - 1);
    return text.find('\0') == std::string_view::npos && isQuotableText(text);
}

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    // Only backslash and double quote are escaped, the two escapes takeQuoted accepts.
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Reads a quoted string at the start of `text` and removes it from `text`.
std::optional<std::string> takeQuoted(std::string_view &text)
{
    // text is left as it was on every failure; on success it starts just after the closing quote,
    // with "=..." still to read.
    if (text.empty() || text.front() != '"')
        return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            text.remove_prefix(i + 1);
            return out;
        }
        if (isControl(static_cast<unsigned char>(c)))
            return std::nullopt;
        if (c == '\\') {
            // Any escape other than a doubled backslash or backslash-quote fails, as does a lone
            // backslash at the end.
            if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"'))
                return std::nullopt;
            ++i;
        }
        out += text[i];
    }
    // Reaching the end without a closing quote fails.
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> parseHexBytes(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    text = trimmed(text);
    // "hex:" with nothing after it is zero bytes of data.
    if (text.empty())
        return bytes;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view token =
            trimmed(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        // Each comma-separated token must be exactly two hex digits with optional blanks, so "1,2"
        // and a trailing comma both fail.
        if (token.size() != 2 || hexDigit(token[0]) < 0 || hexDigit(token[1]) < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(hexDigit(token[0]) * 16 + hexDigit(token[1])));
        if (comma == std::string_view::npos)
            return bytes;
        start = comma + 1;
    }
}

bool isStorablePath(std::string_view path)
{
    // A leading '-' is refused, and so is any leading, trailing or doubled backslash, since each
    // leaves an empty part.
    if (path.empty() || path.front() == '-')
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('\\', start);
        const std::string_view part =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || !isStorableName(part))
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

bool lessIgnoringCase(std::string_view a, std::string_view b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lowered(x) < lowered(y); });
}

void appendHex(std::string &out, std::string_view data)
{
    // Lines wrap near 80 columns with a backslash, as the editor writes them.
    std::size_t column = out.size() - (out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
    constexpr char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Wraps when a byte and its comma would pass column 78, but never before the first byte; a
        // continuation line starts indented by two.
        if (column + 3 > 78 && i > 0) {
            out += "\\\r\n  ";
            column = 2;
        }
        const auto byte = static_cast<std::uint8_t>(data[i]);
        out += digits[byte >> 4];
        out += digits[byte & 15];
        column += 2;
        if (i + 1 < data.size()) {
            out += ',';
            ++column;
        }
    }
}

void appendValue(std::string &out, std::string_view name, std::uint32_t type, std::string_view data)
{
    // An empty name is the default value, written as '@'.
    out += name.empty() ? std::string("@") : quoted(name);
    out += '=';
    if (isQuotableValue(type, data)) {
        // Written without the terminating zero, which reading adds back.
        out += quoted(data.substr(0, data.size() - 1));
    } else if (type == TypeNumber && data.size() == 4) {
        std::uint32_t number = 0;
        // The four bytes are read little-endian: 01 00 00 00 gives dword:00000001.
        for (int i = 3; i >= 0; --i)
            number = (number << 8) | static_cast<std::uint8_t>(data[static_cast<std::size_t>(i)]);
        char digits[16];
        // "dword:", eight digits and the terminator take 15 of the 16 bytes.
        std::snprintf(digits, sizeof digits, "dword:%08x", number);
        out += digits;
    } else {
        if (type == TypeBinary) {
            out += "hex:";
        } else {
            char prefix[24];
            std::snprintf(prefix, sizeof prefix, "hex(%x):", type);
            out += prefix;
        }
        appendHex(out, data);
    }
    out += "\r\n";
}

// An upper bound of the keys a file text can make: each key line makes at most one key
// more than it has backslashes.
std::size_t mostKeysIn(std::string_view text)
{
    // Counts over the whole text, value lines included, so it can only overestimate: "[a\b]" adds
    // 2 for its two keys.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\\'))
           + static_cast<std::size_t>(std::count(text.begin(), text.end(), '['));
}

} // namespace

bool equalKeyNames(std::string_view a, std::string_view b)
{
    return text::equalIgnoringCase(a, b);
}

bool isStorableName(std::string_view name)
{
    // Empty names pass; only control characters are refused.
    return std::none_of(name.begin(), name.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

namespace {

// One pass over the file's lines: checks each and hands every key line's path to
// `onKey` and every value line to `onValue(name, type, data)`. Holds nothing but the
// line at hand, so it costs the file's length in time and nothing in memory. False, with
// the line and the reason in `error`, when the text is not a file this store wrote or
// could have written.
template <typename OnKey, typename OnValue>
bool scanLines(std::string_view text, std::string *error, OnKey &&onKey, OnValue &&onValue)
{
    // error, when given, gets "line N: reason"; lines count from 1, and a value's continuation
    // lines are reported at its first line.
    std::size_t lineNumber = 0;
    std::size_t next = 0;
    const auto fail = [&](std::size_t at, const char *why) {
        if (error)
            *error = "line " + std::to_string(at) + ": " + why;
        return false;
    };
    // The next line without its break; false at the end of the text.
    const auto takeLine = [&](std::string_view &line) {
        // next passes the size only after the last line, so text ending in a break yields one more
        // empty line, which is skipped as blank.
        if (next > text.size())
            return false;
        std::size_t end = text.find('\n', next);
        if (end == std::string_view::npos)
            end = text.size();
        line = text.substr(next, end - next);
        // A CR before the LF is dropped, so CRLF and LF files read the same; a lone CR does not
        // end a line.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        next = end + 1;
        ++lineNumber;
        return true;
    };

    if (text.substr(0, Utf8Mark.size()) == Utf8Mark)
        text.remove_prefix(Utf8Mark.size());
    std::string_view line;
    bool header = false;
    // Blank lines before the header are skipped; the first non-blank line, trimmed, must equal
    // Header exactly.
    while (takeLine(line)) {
        if (!trimmed(line).empty()) {
            header = trimmed(line) == Header;
            break;
        }
    }
    if (!header)
        return fail(lineNumber == 0 ? 1 : lineNumber, "the first line is not the registry file header");

    bool inKey = false;
    while (takeLine(line)) {
        const std::size_t at = lineNumber;
        line = trimmed(line);
        // Blank lines and ';' comments may stand anywhere after the header.
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // "[]" and a line missing its ']' fail; "[x]" is the shortest key line.
            if (line.back() != ']' || line.size() < 3)
                return fail(at, "a key line must end with ']'");
            const std::string_view path = line.substr(1, line.size() - 2);
            if (!isStorablePath(path))
                return fail(at, "the key path is empty, has an empty part or a control character");
            // Values that follow belong to this key until the next key line.
            onKey(path);
            inKey = true;
            continue;
        }
        if (!inKey)
            return fail(at, "a value comes before any key");

        std::string name;
        // '@' names the default value, which keeps an empty name.
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else {
            auto quotedName = takeQuoted(line);
            if (!quotedName)
                return fail(at, "a value name must be '@' or a quoted string");
            name = std::move(*quotedName);
        }
        line = trimmed(line);
        if (line.empty() || line.front() != '=')
            return fail(at, "'=' is missing after the value name");
        line = trimmed(line.substr(1));

        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        // A quoted value becomes type 1 data with one terminating zero, the form isQuotableValue
        // looks for when writing.
        if (!line.empty() && line.front() == '"') {
            auto textValue = takeQuoted(line);
            if (!textValue || !trimmed(line).empty())
                return fail(at, "a quoted value is not closed or has text behind it");
            type = TypeText;
            data.assign(textValue->begin(), textValue->end());
            data.push_back(0);
        } else if (line.substr(0, 6) == "dword:") {
            const auto number = parseHexNumber(line.substr(6));
            if (!number)
                return fail(at, "a dword value needs one to eight hex digits");
            type = TypeNumber;
            for (int shift = 0; shift < 32; shift += 8)
                data.push_back(static_cast<std::uint8_t>(*number >> shift));
        } else if (line.substr(0, 3) == "hex") {
            std::string_view rest = line.substr(3);
            type = TypeBinary;
            if (!rest.empty() && rest.front() == '(') {
                const std::size_t close = rest.find(')');
                const auto number =
                    close == std::string_view::npos ? std::nullopt : parseHexNumber(rest.substr(1, close - 1));
                if (!number)
                    return fail(at, "hex(N) needs a type number in hex digits");
                type = *number;
                rest.remove_prefix(close + 1);
            }
            if (rest.empty() || rest.front() != ':')
                return fail(at, "':' is missing after hex");
            std::string bytes(rest.substr(1));
            // A trailing backslash continues the byte list on the next line.
            while (!bytes.empty() && trimmed(bytes).back() == '\\') {
                bytes = std::string(trimmed(bytes));
                bytes.pop_back();
                std::string_view continued;
                if (!takeLine(continued))
                    return fail(at, "the byte list continues past the end of the file");
                bytes += trimmed(continued);
            }
            auto parsed = parseHexBytes(bytes);
            if (!parsed)
                return fail(at, "a byte list must be two-digit hex numbers separated by commas");
            data = std::move(*parsed);
        } else {
            return fail(at, "the value is neither a quoted string, dword: nor hex:");
        }
        // Checked after the data, so a bad value name is reported only once its data has parsed.
        if (!isStorableName(name))
            return fail(at, "a value name holds a control character");
        // name and data are moved to the callback, which may keep them.
        onValue(std::move(name), type, std::move(data));
    }
    return true;
}

// Calls `part(index, name)` for each backslash-separated part of the path until it
// returns false; the number of parts seen.
template <typename Part> std::size_t forEachPart(std::string_view path, Part &&part)
{
    // The count includes the part for which part returned false; "a\b" gives 2, and an empty path
    // still gives one empty part.
    std::size_t index = 0;
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('\\', start);
        const std::string_view name =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!part(index++, name) || slash == std::string_view::npos)
            return index;
        start = slash + 1;
    }
}

} // namespace

std::optional<RegDocument> RegDocument::parse(std::string_view text, std::string *error)
{
    RegDocument document;
    // Reserved, not yet used: the pages are taken only as keys are added, and no key is
    // ever moved to a larger block while a big file is read.
    const std::size_t mostKeys = std::min<std::size_t>(mostKeysIn(text), UINT32_MAX - 1);
    document.m_keys.reserve(mostKeys);
    document.m_keyIndex.reserve(mostKeys, [&document](std::uint32_t key) { return document.keyHash(key); });
    // Always set before any value arrives, because scanLines fails a value line that comes before
    // every key line.
    std::uint32_t current = 0;
    const bool parsed = scanLines(
        text, error, [&](std::string_view path) { current = document.indexOf(document.ensureKey(path)); },
        [&](std::string name, std::uint32_t type, std::vector<std::uint8_t> data) {
            // A value of the same name is replaced, so the last line setting it wins.
            document.setValue(document.m_keys[current], name, type, std::move(data));
        });
    if (!parsed)
        return std::nullopt;
    return document;
}

std::optional<KeyLookup> lookUpKey(std::string_view text, std::string_view path, std::string_view valueName,
                                   std::string *error)
{
    const std::size_t wantedParts = forEachPart(path, [](std::size_t, std::string_view) { return true; });
    // Each part in the letter case of the first key line that reaches it, as the tree
    // built from the same lines keeps it: the path is spelled out as lines reach further.
    std::string spelled;
    std::size_t spelledParts = 0;
    KeyLookup found;
    bool inWanted = false;
    const bool parsed = scanLines(
        text, error,
        [&](std::string_view line) {
            std::string_view wanted = path; // the parts not yet compared
            std::size_t matched = 0;
            // Stops at the first part that differs or lies past the wanted path; matched is how
            // many leading parts agree.
            const std::size_t parts = forEachPart(line, [&](std::size_t index, std::string_view part) {
                if (index >= wantedParts)
                    return false;
                const std::size_t slash = wanted.find('\\');
                const std::string_view want = wanted.substr(0, slash);
                wanted.remove_prefix(slash == std::string_view::npos ? wanted.size() : slash + 1);
                if (!equalKeyNames(part, want))
                    return false;
                // The first line reaching part k fixes its spelling, as ensureKey keeps the
                // spelling of the line that made the key.
                if (index == spelledParts) {
                    if (index > 0)
                        spelled += '\\';
                    spelled += part;
                    ++spelledParts;
                }
                matched = index + 1;
                return true;
            });
            // With path "a\b", the line "[A\B\c]" gives matched 2 and parts 3: the key exists, but
            // the values after it belong to its child and are not read.
            inWanted = matched == wantedParts && parts == wantedParts;
            found.exists = found.exists || matched == wantedParts;
        },
        [&](std::string name, std::uint32_t type, std::vector<std::uint8_t> data) {
            // The default value arrives with an empty name and matches an empty valueName, as from
            // '@'.
            if (!inWanted || !equalKeyNames(name, valueName))
                return;
            // A value set again keeps the letter case of its name from its first line.
            if (found.value) {
                found.value->type = type;
                found.value->data = std::move(data);
            } else {
                found.value = StoredValue{std::move(name), type, std::move(data)};
            }
        });
    if (!parsed)
        return std::nullopt;
    // Otherwise path is left at KeyLookup's default rather than a partial spelling.
    if (found.exists)
        found.path = std::move(spelled);
    return found;
}

std::string RegDocument::text() const &
{
    // Every key's first child and next sibling, each family sorted without regard to
    // case: eight bytes a key, and the walk below needs nothing else.
    constexpr std::uint32_t None = UINT32_MAX;
    const auto count = static_cast<std::uint32_t>(m_keys.size());
    std::vector<std::uint32_t> firstChild(count, None);
    std::vector<std::uint32_t> nextSibling(count, None);
    std::uint32_t firstRoot = None;
    // Walking indices downward and pushing each key to the front of its parent's list leaves every
    // list in index order before sorting.
    for (std::uint32_t key = count; key-- > 0;) {
        const std::uint32_t parent = m_keys[key].parent;
        std::uint32_t &head = parent == StoredKey::NoParent ? firstRoot : firstChild[parent];
        nextSibling[key] = head;
        head = key;
    }
    std::vector<std::uint32_t> family;
    const auto sortFamily = [&](std::uint32_t &head) {
        // Families of zero or one key need no sort; family is reused across families.
        if (head == None || nextSibling[head] == None)
            return;
        family.clear();
        for (std::uint32_t key = head; key != None; key = nextSibling[key])
            family.push_back(key);
        std::sort(family.begin(), family.end(), [this](std::uint32_t a, std::uint32_t b) {
            return lessIgnoringCase(nameOf(m_keys[a]), nameOf(m_keys[b]));
        });
        head = family.front();
        for (std::size_t i = 0; i < family.size(); ++i)
            nextSibling[family[i]] = i + 1 < family.size() ? family[i + 1] : None;
    };
    sortFamily(firstRoot);
    for (std::uint32_t key = 0; key < count; ++key)
        sortFamily(firstChild[key]);

    // The values grouped by key, each group in the order its values were added.
    std::vector<std::uint32_t> byKey(m_values.size());
    for (std::size_t i = 0; i < byKey.size(); ++i)
        byKey[i] = static_cast<std::uint32_t>(i);
    // The stable sort keeps each key's values in add order, and partition_point below finds a
    // key's run by binary search.
    std::stable_sort(byKey.begin(), byKey.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return m_values[a].key < m_values[b].key; });

    std::string out(Header);
    out += "\r\n\r\n";
    std::string path;
    const auto write = [&](std::uint32_t key) {
        const auto keyOf = [this](std::uint32_t value) { return m_values[value].key; };
        const auto first =
            std::partition_point(byKey.begin(), byKey.end(), [&](std::uint32_t value) { return keyOf(value) < key; });
        const auto last =
            std::partition_point(first, byKey.end(), [&](std::uint32_t value) { return keyOf(value) == key; });
        // A key with no values but with children is left out, since its path appears in its
        // descendants' lines and reading those makes it again; a key with neither is written, so
        // an empty leaf survives.
        if (first == last && firstChild[key] != None)
            return;
        out += '[';
        out += path;
        out += "]\r\n";
        for (auto at = first; at != last; ++at) {
            const ValueRecord &value = m_values[*at];
            appendValue(out, valueName(value), value.type,
                        std::string_view(m_valueBytes).substr(value.dataAt, value.dataLength));
        }
        // A blank line follows each key's block.
        out += "\r\n";
    };
    // Depth first without recursion or a stack (a key may be millions of levels deep):
    // down to the first child, across to the next sibling, up through the parent, with
    // the path of the key in hand grown and cut on the way.
    std::uint32_t at = firstRoot;
    // path always holds the full path of at, root name first.
    if (at != None) {
        path = nameOf(m_keys[at]);
        write(at);
    }
    // With keys a and a\b: "a" is skipped as written above, then a\b is written, cut to "a\",
    // climbed to "a", cut to empty and ended.
    while (at != None) {
        if (firstChild[at] != None) {
            at = firstChild[at];
            // Going down appends the child's name after a backslash.
            path += '\\';
            path += nameOf(m_keys[at]);
            write(at);
            continue;
        }
        for (;;) {
            // Cuts at's name but keeps the backslash before it, so a sibling's name can take its
            // place.
            path.resize(path.size() - m_keys[at].nameLength);
            if (nextSibling[at] != None) {
                at = nextSibling[at];
                path += nameOf(m_keys[at]);
                write(at);
                break;
            }
            // No sibling: climb to the parent, whose own name is cut on the next pass.
            at = m_keys[at].parent;
            // A root with no next sibling ends the walk; root names have no backslash before them.
            if (at == StoredKey::NoParent) {
                at = None;
                break;
            }
            path.pop_back(); // the backslash before the name just cut
        }
    }
    return out;
}

std::string RegDocument::text() &&
{
    // An rvalue document gives up both hash tables before building the text, freeing their memory;
    // text() const reads only keys, values and the two byte strings.
    m_keyIndex = {};
    m_valueIndex = {};
    return std::as_const(*this).text();
}

std::string_view RegDocument::nameOf(const StoredKey &key) const
{
    return std::string_view(m_keyNames).substr(key.nameAt, key.nameLength);
}

std::uint32_t RegDocument::keyHash(std::uint32_t key) const
{
    // The hash a key went in with, which NameIndex needs to place it again when it grows.
    return NameIndex::hashOf(m_keys[key].parent, nameOf(m_keys[key]));
}

const StoredKey *RegDocument::child(std::uint32_t parent, std::string_view name) const
{
    const auto found = m_keyIndex.find(NameIndex::hashOf(parent, name), [&](std::uint32_t key) {
        // The owner is added to the name hash, so different owners can share a hash, and the
        // parent is checked too.
        return m_keys[key].parent == parent && equalKeyNames(nameOf(m_keys[key]), name);
    });
    return found ? &m_keys[*found] : nullptr;
}

const StoredKey *RegDocument::findKey(std::string_view path) const
{
    const StoredKey *key = nullptr;
    std::uint32_t parent = StoredKey::NoParent;
    // Stops at the first missing part and returns nullptr; otherwise the key of the last part.
    forEachPart(path, [&](std::size_t, std::string_view part) {
        key = child(parent, part);
        if (key)
            parent = indexOf(*key);
        return key != nullptr;
    });
    return key;
}

StoredKey *RegDocument::findKey(std::string_view path)
{
    // The const search returns a pointer into this object's m_keys, which are not const here.
    return const_cast<StoredKey *>(std::as_const(*this).findKey(path));
}

StoredKey &RegDocument::ensureKey(std::string_view path)
{
    std::uint32_t parent = StoredKey::NoParent;
    // Below a key made just now there is nothing to find.
    bool made = false;
    forEachPart(path, [&](std::size_t, std::string_view part) {
        // Once a part has been made, none below it can exist, so lookups stop.
        if (const StoredKey *key = made ? nullptr : child(parent, part)) {
            parent = indexOf(*key);
            return true;
        }
        made = true;
        const auto index = static_cast<std::uint32_t>(m_keys.size());
        const auto nameAt = static_cast<std::uint32_t>(m_keyNames.size());
        m_keyNames += part;
        // The name lives in m_keyNames at nameAt, and the new key's number is its index in m_keys.
        m_keys.push_back({parent, nameAt, static_cast<std::uint32_t>(part.size())});
        m_keyIndex.insert(NameIndex::hashOf(parent, part), index, [this](std::uint32_t key) { return keyHash(key); });
        parent = index;
        return true;
    });
    // A reference into m_keys, which a later push_back may move; parse turns it into an index at
    // once.
    return m_keys[parent];
}

std::string RegDocument::pathOf(const StoredKey &key) const
{
    std::size_t length = 0;
    for (const StoredKey *at = &key;; at = &m_keys[at->parent]) {
        // Each level adds its name and one separator; the extra one counted for the root comes off
        // below.
        length += at->nameLength + 1;
        if (at->parent == StoredKey::NoParent)
            break;
    }
    // Filled from its end, walking up from the key.
    std::string path(length - 1, '\\');
    std::size_t end = path.size();
    for (const StoredKey *at = &key;; at = &m_keys[at->parent]) {
        end -= at->nameLength;
        path.replace(end, at->nameLength, nameOf(*at));
        if (at->parent == StoredKey::NoParent)
            break;
        --end;
    }
    return path;
}

std::string_view RegDocument::valueName(const ValueRecord &value) const
{
    return std::string_view(m_valueBytes).substr(value.nameAt, value.nameLength);
}

StoredValue RegDocument::valueOf(const ValueRecord &value) const
{
    const std::string_view data = std::string_view(m_valueBytes).substr(value.dataAt, value.dataLength);
    // Copies name and data out of m_valueBytes.
    return {std::string(valueName(value)), value.type, std::vector<std::uint8_t>(data.begin(), data.end())};
}

std::optional<std::uint32_t> RegDocument::findValueRecord(std::uint32_t key, std::string_view name) const
{
    // The owner in the hash is the key's index, the same as in setValue's insert.
    return m_valueIndex.find(NameIndex::hashOf(key, name), [&](std::uint32_t value) {
        return m_values[value].key == key && equalKeyNames(valueName(m_values[value]), name);
    });
}

std::optional<StoredValue> RegDocument::findValue(const StoredKey &key, std::string_view name) const
{
    const auto found = findValueRecord(indexOf(key), name);
    return found ? std::optional<StoredValue>(valueOf(m_values[*found])) : std::nullopt;
}

void RegDocument::setValue(const StoredKey &key, std::string_view name, std::uint32_t type,
                           std::vector<std::uint8_t> data)
{
    const auto found = findValueRecord(indexOf(key), name);
    ValueRecord value;
    if (found) {
        // An existing value keeps its record, its stored name spelling and its place in m_values,
        // so it is written where it was.
        value = m_values[*found];
    } else {
        value.key = indexOf(key);
        // A new value's name goes into m_valueBytes, with its data right after it.
        value.nameAt = m_valueBytes.size();
        value.nameLength = static_cast<std::uint32_t>(name.size());
        m_valueBytes += name;
    }
    value.type = type;
    // New data where it fits in the old place, else after everything: a file that sets
    // one value many times costs no more than its own lines.
    if (!found || data.size() > value.dataLength) {
        value.dataAt = m_valueBytes.size();
        m_valueBytes.append(data.begin(), data.end());
    } else {
        std::copy(data.begin(), data.end(), m_valueBytes.begin() + static_cast<std::ptrdiff_t>(value.dataAt));
    }
    value.dataLength = static_cast<std::uint32_t>(data.size());
    if (found) {
        m_values[*found] = value;
        return;
    }
    const auto index = static_cast<std::uint32_t>(m_values.size());
    m_values.push_back(value);
    // Hashes of stored values, for placing them again when the index grows.
    m_valueIndex.insert(NameIndex::hashOf(indexOf(key), name), index, [this](std::uint32_t item) {
        return NameIndex::hashOf(m_values[item].key, valueName(m_values[item]));
    });
}

void RegDocument::forEachValue(const std::function<void(const StoredKey &, const StoredValue &)> &visit) const
{
    // Visits in add order across all keys, each value copied out by valueOf.
    for (const ValueRecord &value : m_values)
        visit(m_keys[value.key], valueOf(value));
}

} // namespace talvex::registry
