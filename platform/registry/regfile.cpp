#include "platform/registry/regfile.h"

#include "platform/text/asciitext.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace talvex::registry {
namespace {

constexpr std::string_view Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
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
    return c < 0x20 || c == 0x7f;
}

// Multi-byte sequences must be well-formed UTF-8 for the text to go into quotes, so an
// editor that opens the file as UTF-8 shows and keeps it as it is.
bool isQuotableText(const std::vector<std::uint8_t> &bytes, std::size_t length)
{
    for (std::size_t i = 0; i < length;) {
        const std::uint8_t c = bytes[i];
        if (c < 0x80) {
            if (isControl(c))
                return false;
            ++i;
            continue;
        }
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
        if (i + extra >= length)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

bool isQuotableValue(const StoredValue &value)
{
    const auto &data = value.data;
    if (value.type != TypeText || data.empty() || data.back() != 0)
        return false;
    const std::size_t length = data.size() - 1;
    if (std::find(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length), 0)
        != data.begin() + static_cast<std::ptrdiff_t>(length))
        return false;
    return isQuotableText(data, length);
}

std::string quoted(std::string_view text)
{
    std::string out = "\"";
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
            if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"'))
                return std::nullopt;
            ++i;
        }
        out += text[i];
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> parseHexBytes(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    text = trimmed(text);
    if (text.empty())
        return bytes;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view token =
            trimmed(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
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

void appendHex(std::string &out, const std::vector<std::uint8_t> &data)
{
    // Lines wrap near 80 columns with a backslash, as the editor writes them.
    std::size_t column = out.size() - (out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
    for (std::size_t i = 0; i < data.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", data[i]);
        if (column + 3 > 78 && i > 0) {
            out += "\\\r\n  ";
            column = 2;
        }
        out += byte;
        column += 2;
        if (i + 1 < data.size()) {
            out += ',';
            ++column;
        }
    }
}

} // namespace

bool equalKeyNames(std::string_view a, std::string_view b)
{
    return text::equalIgnoringCase(a, b);
}

bool isStorableName(std::string_view name)
{
    return std::none_of(name.begin(), name.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

std::optional<RegDocument> RegDocument::parse(std::string_view text, std::string *error)
{
    const auto fail = [error](std::size_t lineNumber, const char *why) -> std::optional<RegDocument> {
        if (error)
            *error = "line " + std::to_string(lineNumber) + ": " + why;
        return std::nullopt;
    };

    if (text.substr(0, Utf8Mark.size()) == Utf8Mark)
        text.remove_prefix(Utf8Mark.size());
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }

    RegDocument document;
    std::size_t index = 0;
    while (index < lines.size() && trimmed(lines[index]).empty())
        ++index;
    if (index >= lines.size() || trimmed(lines[index]) != Header)
        return fail(index + 1, "the first line is not the registry file header");
    ++index;

    std::optional<std::size_t> current;
    for (; index < lines.size(); ++index) {
        const std::size_t lineNumber = index + 1;
        std::string_view line = trimmed(lines[index]);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 3)
                return fail(lineNumber, "a key line must end with ']'");
            const std::string_view path = line.substr(1, line.size() - 2);
            if (!isStorablePath(path))
                return fail(lineNumber, "the key path is empty, has an empty part or a control character");
            current = document.ensureKey(path).index;
            continue;
        }
        if (!current)
            return fail(lineNumber, "a value comes before any key");

        std::string name;
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else {
            auto quotedName = takeQuoted(line);
            if (!quotedName)
                return fail(lineNumber, "a value name must be '@' or a quoted string");
            name = std::move(*quotedName);
        }
        line = trimmed(line);
        if (line.empty() || line.front() != '=')
            return fail(lineNumber, "'=' is missing after the value name");
        line = trimmed(line.substr(1));

        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        if (!line.empty() && line.front() == '"') {
            auto textValue = takeQuoted(line);
            if (!textValue || !trimmed(line).empty())
                return fail(lineNumber, "a quoted value is not closed or has text behind it");
            type = TypeText;
            data.assign(textValue->begin(), textValue->end());
            data.push_back(0);
        } else if (line.substr(0, 6) == "dword:") {
            const auto number = parseHexNumber(line.substr(6));
            if (!number)
                return fail(lineNumber, "a dword value needs one to eight hex digits");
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
                    return fail(lineNumber, "hex(N) needs a type number in hex digits");
                type = *number;
                rest.remove_prefix(close + 1);
            }
            if (rest.empty() || rest.front() != ':')
                return fail(lineNumber, "':' is missing after hex");
            std::string bytes(rest.substr(1));
            // A trailing backslash continues the byte list on the next line.
            while (!bytes.empty() && trimmed(bytes).back() == '\\') {
                bytes = std::string(trimmed(bytes));
                bytes.pop_back();
                if (++index >= lines.size())
                    return fail(lineNumber, "the byte list continues past the end of the file");
                bytes += trimmed(lines[index]);
            }
            auto parsed = parseHexBytes(bytes);
            if (!parsed)
                return fail(lineNumber, "a byte list must be two-digit hex numbers separated by commas");
            data = std::move(*parsed);
        } else {
            return fail(lineNumber, "the value is neither a quoted string, dword: nor hex:");
        }
        if (!isStorableName(name))
            return fail(lineNumber, "a value name holds a control character");
        document.setValue(document.m_keys[*current], name, type, std::move(data));
    }
    return document;
}

std::string RegDocument::text() const
{
    // The children of every key, each list sorted without regard to case; roots last.
    const std::size_t count = m_keys.size();
    std::vector<std::uint32_t> offsets(count + 2, 0);
    const auto slot = [count](std::uint32_t parent) { return parent == StoredKey::NoParent ? count : parent; };
    for (const StoredKey &key : m_keys)
        ++offsets[slot(key.parent) + 1];
    for (std::size_t i = 1; i < offsets.size(); ++i)
        offsets[i] += offsets[i - 1];
    std::vector<std::uint32_t> children(count);
    std::vector<std::uint32_t> filled(offsets.begin(), offsets.end() - 1);
    for (const StoredKey &key : m_keys)
        children[filled[slot(key.parent)]++] = key.index;
    for (std::size_t parent = 0; parent <= count; ++parent) {
        std::sort(
            children.begin() + offsets[parent], children.begin() + offsets[parent + 1],
            [this](std::uint32_t a, std::uint32_t b) { return lessIgnoringCase(m_keys[a].name, m_keys[b].name); });
    }

    std::string out(Header);
    out += "\r\n\r\n";
    // Depth first without recursion (a key may be many thousands of levels deep), with
    // the path of the key in hand grown and cut as the walk goes down and up.
    struct Step
    {
        std::uint32_t key;
        std::uint32_t nextChild;
        std::size_t pathLength; // of the parent's path
    };
    std::string path;
    std::vector<Step> stack;
    const auto enter = [&](std::uint32_t index) {
        const StoredKey &key = m_keys[index];
        stack.push_back({index, offsets[index], path.size()});
        if (key.parent != StoredKey::NoParent)
            path += '\\';
        path += key.name;
        if (key.values.empty() && offsets[index] != offsets[index + 1])
            return;
        out += '[';
        out += path;
        out += "]\r\n";
        for (const StoredValue &value : key.values) {
            out += value.name.empty() ? std::string("@") : quoted(value.name);
            out += '=';
            if (isQuotableValue(value)) {
                out +=
                    quoted(std::string_view(reinterpret_cast<const char *>(value.data.data()), value.data.size() - 1));
            } else if (value.type == TypeNumber && value.data.size() == 4) {
                const std::uint32_t number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16)
                                             | (static_cast<std::uint32_t>(value.data[3]) << 24);
                char digits[16];
                std::snprintf(digits, sizeof digits, "dword:%08x", number);
                out += digits;
            } else {
                if (value.type == TypeBinary) {
                    out += "hex:";
                } else {
                    char prefix[24];
                    std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
                    out += prefix;
                }
                appendHex(out, value.data);
            }
            out += "\r\n";
        }
        out += "\r\n";
    };
    for (std::uint32_t root = offsets[count]; root < offsets[count + 1]; ++root) {
        enter(children[root]);
        while (!stack.empty()) {
            Step &step = stack.back();
            if (step.nextChild == offsets[step.key + 1]) {
                path.resize(step.pathLength);
                stack.pop_back();
                continue;
            }
            enter(children[step.nextChild++]);
        }
    }
    return out;
}

const StoredKey *RegDocument::child(std::uint32_t parent, std::string_view name) const
{
    const auto found = m_keyIndex.find(
        parent, name, [this](std::uint32_t, std::uint32_t key) -> std::string_view { return m_keys[key].name; });
    return found ? &m_keys[*found] : nullptr;
}

const StoredKey *RegDocument::findKey(std::string_view path) const
{
    const StoredKey *key = nullptr;
    std::uint32_t parent = StoredKey::NoParent;
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('\\', start);
        const std::string_view part =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        key = child(parent, part);
        if (!key || slash == std::string_view::npos)
            return key;
        parent = key->index;
        start = slash + 1;
    }
}

StoredKey *RegDocument::findKey(std::string_view path)
{
    return const_cast<StoredKey *>(std::as_const(*this).findKey(path));
}

StoredKey &RegDocument::ensureKey(std::string_view path)
{
    std::uint32_t parent = StoredKey::NoParent;
    StoredKey *key = nullptr;
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('\\', start);
        const std::string_view part =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        key = const_cast<StoredKey *>(child(parent, part));
        if (!key) {
            const auto index = static_cast<std::uint32_t>(m_keys.size());
            m_keys.push_back({std::string(part), parent, index, {}});
            m_keyIndex.insert(parent, part, index);
            key = &m_keys.back();
        }
        if (slash == std::string_view::npos)
            return *key;
        parent = key->index;
        start = slash + 1;
    }
}

std::string RegDocument::pathOf(const StoredKey &key) const
{
    std::vector<const StoredKey *> chain;
    std::size_t length = 0;
    for (const StoredKey *at = &key;; at = &m_keys[at->parent]) {
        chain.push_back(at);
        length += at->name.size() + 1;
        if (at->parent == StoredKey::NoParent)
            break;
    }
    std::string path;
    path.reserve(length);
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        if (at != chain.rbegin())
            path += '\\';
        path += (*at)->name;
    }
    return path;
}

const StoredValue *RegDocument::findValue(const StoredKey &key, std::string_view name) const
{
    const auto found = m_valueIndex.find(key.index, name, [this](std::uint32_t owner, std::uint32_t value) {
        return std::string_view(m_keys[owner].values[value].name);
    });
    return found ? &key.values[*found] : nullptr;
}

void RegDocument::setValue(StoredKey &key, std::string_view name, std::uint32_t type, std::vector<std::uint8_t> data)
{
    if (const StoredValue *found = findValue(key, name)) {
        StoredValue &value = key.values[static_cast<std::size_t>(found - key.values.data())];
        value.type = type;
        value.data = std::move(data);
        return;
    }
    m_valueIndex.insert(key.index, name, static_cast<std::uint32_t>(key.values.size()));
    key.values.push_back({std::string(name), type, std::move(data)});
}

} // namespace talvex::registry
