/*
 * Puts IniFile on the buffer-based profile functions of privateprofile.h. Reads go through
 * fixed-size character buffers and are turned back into strings, name lists are split at their
 * zero bytes, and a write's result becomes a ProfileError when the write was refused or failed.
 */
#include "platform/inifile/inifile.h"

#include "platform/inifile/privateprofile.h"

#include <cstring>

namespace talvex::profile {
namespace {

// Each name ends in a zero byte and one more zero byte follows the last, so the loop stops at that
// empty name or at `length`. For "ab\0c\0\0" with a length of 5 it gives "ab" and "c".
std::vector<std::string> splitNameList(const char *buffer, std::uint32_t length)
{
    std::vector<std::string> names;
    std::uint32_t start = 0;
    while (start < length && buffer[start] != '\0') {
        const std::size_t size = std::strlen(buffer + start);
        names.emplace_back(buffer + start, size);
        start += static_cast<std::uint32_t>(size) + 1;
    }
    return names;
}

void throwOnFailure(const WriteResult &result, const std::string &path)
{
    // A refusal reports the reason of the refused name or value, and a failure reports the path,
    // with the file's own refusal added when there is one.
    switch (result.status) {
    case WriteResult::Status::Written:
        return;
    case WriteResult::Status::Refused:
        throw ProfileError(result.reason + ", so it cannot be stored in " + path);
    case WriteResult::Status::Failed:
        throw ProfileError("Unable to write to " + path
                           + (result.fileRefusal.empty() ? std::string() : ": " + result.fileRefusal));
    }
}

} // namespace

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    std::string buffer(ValueBufferSize, '\0');
    const std::uint32_t length = readValue(section, key, defaultValue, buffer.data(), ValueBufferSize, m_path);
    // The shorter of the returned count and the first zero byte is kept, so a zero byte in the
    // stored text ends the string there.
    buffer.resize(std::strlen(buffer.c_str()) < length ? std::strlen(buffer.c_str()) : length);
    return buffer;
}

std::vector<std::string> IniFile::readSections() const
{
    std::string buffer(NameBufferSize, '\0');
    const std::uint32_t length = readSectionNames(buffer.data(), NameBufferSize, m_path);
    return splitNameList(buffer.data(), length);
}

bool IniFile::sectionExists(std::string_view section) const
{
    std::string buffer(NameBufferSize, '\0');
    // The key-name list is empty both for a missing section and for one that holds no named key,
    // and both give false.
    return readKeyNames(section, buffer.data(), NameBufferSize, m_path) > 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    throwOnFailure(writeValue(section, key, value, m_path), m_path);
}

void IniFile::writeStrings(std::string_view section, const std::vector<std::pair<std::string, std::string>> &values)
{
    throwOnFailure(writeValues(section, values, m_path), m_path);
}

} // namespace talvex::profile
