#pragma once

// A store on one INI file, the way the program's windows and the batch tool use it:
// values read through a 2048-byte buffer, section and key names through 16,384-byte
// buffers, writes that raise ProfileError when they cannot be made.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvex::profile {

class ProfileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class IniFile
{
public:
    static constexpr std::uint32_t ValueBufferSize = 2048;
    static constexpr std::uint32_t NameBufferSize = 16384;

    // Touches no file: the file need not exist until the first write.
    explicit IniFile(std::string path)
        : m_path(std::move(path))
    {
    }

    const std::string &path() const { return m_path; }

    // The stored text (at most 2047 characters) or the default when the value is missing.
    std::string readString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // Every section name in file order; empty when the file is missing.
    std::vector<std::string> readSections() const;
    // True when the section holds at least one value.
    bool sectionExists(std::string_view section) const;

    // Throw ProfileError: "Unable to write to <path>" when the file cannot be written, or
    // the reason when a name or value is refused; nothing is written then.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeStrings(std::string_view section, const std::vector<std::pair<std::string, std::string>> &values);

private:
    std::string m_path;
};

} // namespace talvex::profile
