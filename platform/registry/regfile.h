#pragma once

// The registry store's file: the registry editor's export format, version 5.00.
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Morvanek]
//   "talvex.prj"="Stack A"
//   "count"=dword:0000002a
//   "raw"=hex(1):41,00,42
//
// A value is written as a quoted string only when that string reads back as exactly
// the same bytes and type (text, one terminating zero, nothing else zero, no control
// characters); every other value is written as hex(N) with its type number, so any
// value survives a round trip unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvex::registry {

bool equalKeyNames(std::string_view a, std::string_view b); // ASCII letters without regard to case

struct StoredValue
{
    std::string name; // empty for the key's default value ("@")
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const StoredValue &) const = default;
};

struct StoredKey
{
    std::string path; // root name first: "HKEY_CURRENT_USER\Software\Morvanek"
    std::vector<StoredValue> values;
    bool operator==(const StoredKey &) const = default;
};

class RegDocument
{
public:
    // Parses the file text; nullopt (with the reason in `error`) when it is not a file
    // this store wrote or could have written.
    static std::optional<RegDocument> parse(std::string_view text, std::string *error = nullptr);
    std::string text() const;

    StoredKey *findKey(std::string_view path);
    const StoredKey *findKey(std::string_view path) const;
    // The key, created with every missing key on the way; keys already there keep the
    // letter case they were created with.
    StoredKey &ensureKey(std::string_view path);

    static const StoredValue *findValue(const StoredKey &key, std::string_view name);
    static void setValue(StoredKey &key, std::string_view name, std::uint32_t type, std::vector<std::uint8_t> data);

    const std::vector<StoredKey> &keys() const { return m_keys; }
    bool operator==(const RegDocument &) const = default;

private:
    std::vector<StoredKey> m_keys;
};

// True when the text can be a key or value name in the file: no control characters.
bool isStorableName(std::string_view name);

} // namespace talvex::registry
