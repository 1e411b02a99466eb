/*
 * Carries out the profile functions on the whole text of the file. A read loads the file, scans it
 * with inidocument.h and copies the answer into the caller's buffer, cut to fit and ended by zero
 * bytes. A write first checks the section, keys and values, and only when all of them pass does
 * atomicfile::update replace the text with what withValues makes of it. A refusal and a failed
 * write both come back in a WriteResult.
 */
#include "platform/inifile/privateprofile.h"

#include "platform/atomicfile/atomicfile.h"
#include "platform/inifile/inidocument.h"

#include <algorithm>
#include <cstring>

namespace talvex::profile {
namespace {

std::string load(const std::string &path)
{
    // A file that is missing or cannot be read holds no sections, as for the system
    // functions; only writing reports errors.
    atomicfile::FileError error;
    auto text = atomicfile::readFile(path, atomicfile::StoreSizeLimit, error);
    return text ? std::move(*text) : std::string();
}

std::uint32_t copyValue(std::string_view text, char *buffer, std::uint32_t bufferSize)
{
    if (!buffer || bufferSize == 0)
        return 0;
    // At most bufferSize - 1 bytes are copied, so the zero byte always fits, and the count
    // returned leaves that byte out. "hello" into a 4-byte buffer gives "hel" and 3. A null buffer
    // or a size of 0 gets nothing and 0.
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), bufferSize - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return count;
}

std::uint32_t copyNameList(const std::vector<std::string> &names, char *buffer, std::uint32_t bufferSize)
{
    if (!buffer || bufferSize == 0)
        return 0;
    // A one-byte buffer has room only for the list's end, so the list reads as empty.
    if (bufferSize == 1) {
        buffer[0] = '\0';
        return 0;
    }
    // One byte stays free for the zero byte that ends the list.
    std::uint32_t used = 0;
    for (const std::string &name : names) {
        const std::size_t needed = name.size() + 1;
        // With 8 bytes and the names "abc" and "defgh", "abc" takes 4 bytes and "defgh" needs 6,
        // and 10 > 7. So room is 2, "de" is copied, bytes 6 and 7 become zero, and 6 is returned.
        if (used + needed > bufferSize - 1) {
            // The last name that partly fits is cut; two zero bytes end the list.
            const std::uint32_t room = used < bufferSize - 2 ? bufferSize - 2 - used : 0;
            std::memcpy(buffer + used, name.data(), std::min<std::size_t>(room, name.size()));
            buffer[bufferSize - 2] = '\0';
            buffer[bufferSize - 1] = '\0';
            return bufferSize - 2;
        }
        std::memcpy(buffer + used, name.data(), name.size());
        used += static_cast<std::uint32_t>(name.size());
        buffer[used++] = '\0';
    }
    // This zero and the one after the last name end the list. An empty list gets two zero bytes at
    // its start and returns 0.
    buffer[used] = '\0';
    if (used == 0 && bufferSize > 1)
        buffer[1] = '\0';
    return used;
}

std::string quoted(std::string_view text)
{
    return '"' + std::string(text) + '"';
}

std::string commonRefusal(std::string_view text, std::string_view what)
{
    // The set is given with its length of 3, so the zero byte is part of it; a plain literal would
    // end before that byte.
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return std::string(what) + " must not hold a line break or a zero byte";
    return {};
}

bool blankAtEnd(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return !text.empty() && (blank(text.front()) || blank(text.back()));
}

// Checks the section first, then each pair in the given order, and returns the first reason found,
// or an empty string when all of them pass. A value's reason names its key.
std::string refusal(std::string_view section, const std::vector<std::pair<std::string, std::string>> &values)
{
    if (auto why = whySectionRefused(section); !why.empty())
        return why;
    for (const auto &[key, value] : values) {
        if (auto why = whyKeyRefused(key); !why.empty())
            return why;
        if (auto why = whyValueRefused(value); !why.empty())
            return why + " (value of " + key + ")";
    }
    return {};
}

WriteResult apply(std::string_view section, const std::vector<std::pair<std::string, std::string>> &values,
                  const std::string &path)
{
    WriteResult result;
    // A refusal returns before atomicfile::update is called, so nothing is written.
    if (auto why = refusal(section, values); !why.empty()) {
        result.status = WriteResult::Status::Refused;
        result.reason = std::move(why);
        return result;
    }
    const atomicfile::FileError error = atomicfile::update(
        path, [&](const std::string &current) { return atomicfile::Edit{withValues(current, section, values)}; });
    if (error) {
        result.status = WriteResult::Status::Failed;
        result.error = error.code;
        // The file's own reason is kept only when the file refused; otherwise the error code alone
        // is reported.
        if (error.refused)
            result.fileRefusal = error.reason;
    }
    return result;
}

} // namespace

std::uint32_t readValue(std::string_view section, std::string_view key, std::string_view defaultValue, char *buffer,
                        std::uint32_t bufferSize, const std::string &path)
{
    const auto value = scanValue(load(path), section, key);
    if (value)
        return copyValue(*value, buffer, bufferSize);
    // Only trailing spaces are taken off, and only from the default, not from a found value: a
    // default of "abc  " gives "abc".
    while (!defaultValue.empty() && defaultValue.back() == ' ')
        defaultValue.remove_suffix(1);
    return copyValue(defaultValue, buffer, bufferSize);
}

std::uint32_t readSectionNames(char *buffer, std::uint32_t bufferSize, const std::string &path)
{
    return copyNameList(scanSectionNames(load(path)), buffer, bufferSize);
}

std::uint32_t readKeyNames(std::string_view section, char *buffer, std::uint32_t bufferSize, const std::string &path)
{
    return copyNameList(scanKeyNames(load(path), section), buffer, bufferSize);
}

WriteResult writeValue(std::string_view section, std::string_view key, std::string_view value, const std::string &path)
{
    return apply(section, {{std::string(key), std::string(value)}}, path);
}

WriteResult writeValues(std::string_view section, const std::vector<std::pair<std::string, std::string>> &values,
                        const std::string &path)
{
    return apply(section, values, path);
}

std::string whySectionRefused(std::string_view section)
{
    const std::string what = "The section name " + quoted(section);
    if (section.empty())
        return "A section name must not be empty";
    if (auto why = commonRefusal(section, what); !why.empty())
        return why;
    if (section.find_first_of("[]") != std::string_view::npos)
        return what + " must not hold a square bracket";
    // The reader trims the blanks around names, so a name with a blank at either end would not
    // come back as written.
    if (blankAtEnd(section))
        return what + " must not begin or end with a blank";
    return {};
}

std::string whyKeyRefused(std::string_view key)
{
    const std::string what = "The value name " + quoted(key);
    if (key.empty())
        return "A value name must not be empty";
    if (auto why = commonRefusal(key, what); !why.empty())
        return why;
    // The reader splits a key line at its first '=', so a key holding one would come back cut.
    if (key.find('=') != std::string_view::npos)
        return what + " must not hold '='";
    // A line starting with ';' reads as a comment and one starting with '[' as a section header,
    // so such a key could not be read back.
    if (key.front() == ';' || key.front() == '[')
        return what + " must not begin with ';' or '['";
    if (blankAtEnd(key))
        return what + " must not begin or end with a blank";
    return {};
}

std::string whyValueRefused(std::string_view value)
{
    // Only line breaks and zero bytes are refused; blanks at the ends and enclosing quotes are
    // kept by encodeValue when the line is written.
    return commonRefusal(value, "A value");
}

} // namespace talvex::profile
