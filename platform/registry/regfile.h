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

#include "platform/registry/nameindex.h"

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

// One key of the tree: its own name (not its path) and its parent, so that a key 200,000
// levels deep costs its name, not its path, in memory.
struct StoredKey
{
    static constexpr std::uint32_t NoParent = UINT32_MAX; // a root ("HKEY_CURRENT_USER")
    std::string name;                                     // in the letter case it was created with
    std::uint32_t parent = NoParent;
    std::uint32_t index = 0; // its own place in the document
    std::vector<StoredValue> values;
};

// The keys as a tree with an index of names, so that reading, finding and writing take
// time and memory in proportion to the file's size, however many keys or levels it has.
class RegDocument
{
public:
    // Parses the file text; nullopt (with the reason in `error`) when it is not a file
    // this store wrote or could have written.
    static std::optional<RegDocument> parse(std::string_view text, std::string *error = nullptr);
    // Parents before their children and siblings sorted without regard to case, as the
    // editor lists them. A key without values that has sub-keys is not written: its
    // sub-keys' lines make it again when the file is read.
    std::string text() const;

    // The key at the backslash-separated path (root name first), or nullptr. A key found
    // stays where it is until the next key is added.
    StoredKey *findKey(std::string_view path);
    const StoredKey *findKey(std::string_view path) const;
    // The key, created with every missing key on the way; keys already there keep the
    // letter case they were created with.
    StoredKey &ensureKey(std::string_view path);
    // The key's full path, in the letter case the store keeps.
    std::string pathOf(const StoredKey &key) const;

    const StoredValue *findValue(const StoredKey &key, std::string_view name) const;
    void setValue(StoredKey &key, std::string_view name, std::uint32_t type, std::vector<std::uint8_t> data);

    const std::vector<StoredKey> &keys() const { return m_keys; }

private:
    const StoredKey *child(std::uint32_t parent, std::string_view name) const;

    std::vector<StoredKey> m_keys;
    NameIndex m_keyIndex;   // a key by its parent and name
    NameIndex m_valueIndex; // a value by its key and name
};

// True when the text can be a key or value name in the file: no control characters.
bool isStorableName(std::string_view name);

} // namespace talvex::registry
