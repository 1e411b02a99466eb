#pragma once

// The private-profile functions of the project file: values kept as "name=value" lines
// in "[section]"s of an INI text file. Names match without regard to letter case; values
// come back with the blanks around them removed and one pair of enclosing quotes taken
// off. Files are read as 8-bit text with CRLF, LF or CR line breaks; new files get CRLF.
//
// The read functions fill a caller's buffer with the same limits and truncation as the
// system functions they stand in for. Every write is one locked, atomic replacement of
// the file, so a crash never leaves half a file and two programs never lose each
// other's writes.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace talvex::profile {

// Copies the value (or, when the key is missing, `defaultValue` without its trailing
// blanks) into `buffer`, cut to bufferSize - 1 characters, and terminates it. Returns
// the number of characters copied, without the terminator.
std::uint32_t readValue(std::string_view section, std::string_view key, std::string_view defaultValue, char *buffer,
                        std::uint32_t bufferSize, const std::string &path);

// Fills `buffer` with every section name in file order, each followed by a zero byte,
// and one more zero byte at the end. Names that do not fit are left out, the last one
// that partly fits is cut and followed by two zero bytes; the result is then
// bufferSize - 2. Otherwise it is the number of bytes before the final zero byte.
std::uint32_t readSectionNames(char *buffer, std::uint32_t bufferSize, const std::string &path);

// The key names of one section, in the same form as readSectionNames.
std::uint32_t readKeyNames(std::string_view section, char *buffer, std::uint32_t bufferSize, const std::string &path);

struct WriteResult
{
    enum class Status {
        Written,
        Refused, // a name or value that would change the file's structure; nothing written
        Failed,  // the file could not be written; `error` says why
    };
    Status status = Status::Written;
    std::string reason;    // for Refused: which name or value, and what is wrong with it
    std::error_code error; // for Failed
    // For Failed, when the file itself was refused rather than the system failing: why
    // ("it is a named pipe, not a file", "it is larger than 64 MiB, ...").
    std::string fileRefusal;
    bool ok() const { return status == Status::Written; }
};

// Writes one value: replaces its text where it stands, adds it at the end of its
// section, or adds the section at the end of the file, creating the file if needed.
WriteResult writeValue(std::string_view section, std::string_view key, std::string_view value, const std::string &path);

// Writes several values of one section in one replacement of the file: all of them or,
// when one is refused or the file cannot be written, none.
WriteResult writeValues(std::string_view section, const std::vector<std::pair<std::string, std::string>> &values,
                        const std::string &path);

// Why a section name, key name or value cannot be stored and read back as given; empty
// when it can. Refused are line breaks and zero bytes anywhere, empty names, blanks at
// either end of a name, square brackets in a section name, and in a key name '=' or a
// leading ';' or '['.
std::string whySectionRefused(std::string_view section);
std::string whyKeyRefused(std::string_view key);
std::string whyValueRefused(std::string_view value);

} // namespace talvex::profile
