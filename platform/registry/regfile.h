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
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvex::registry {

bool equalKeyNames(std::string_view a, std::string_view b); // ASCII letters without regard to case

// A value as it is read or looked up.
struct StoredValue
{
    std::string name; // empty for the key's default value ("@")
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const StoredValue &) const = default;
};

// One key of the tree: where its own name (not its path) is kept, and its parent, so
// that a key thirty million levels deep costs twelve bytes and its name, not its path.
struct StoredKey
{
    static constexpr std::uint32_t NoParent = UINT32_MAX; // a root ("HKEY_CURRENT_USER")
    std::uint32_t parent = NoParent;                      // the parent's place in keys()
    std::uint32_t nameAt = 0;
    std::uint32_t nameLength = 0;
};

// The keys as a tree with an index of names, so that reading, finding and writing take
// time and memory in proportion to the file's size, with a small factor, however many
// keys or levels it has. Names and value bytes live in two blocks of their own, not one
// allocation each.
class RegDocument
{
public:
    // Parses the file text; nullopt (with the reason in `error`) when it is not a file
    // this store wrote or could have written.
    static std::optional<RegDocument> parse(std::string_view text, std::string *error = nullptr);
    // Parents before their children and siblings sorted without regard to case, as the
    // editor lists them. A key without values that has sub-keys is not written: its
    // sub-keys' lines make it again when the file is read.
    std::string text() const &;
    // The same from a document that is done with: its name indexes go first, so that the
    // text of a big store is made in less memory.
    std::string text() &&;

    // The key at the backslash-separated path (root name first), or nullptr. A key found
    // stays where it is until the next key is added.
    StoredKey *findKey(std::string_view path);
    const StoredKey *findKey(std::string_view path) const;
    // The key, created with every missing key on the way; keys already there keep the
    // letter case they were created with.
    StoredKey &ensureKey(std::string_view path);
    // The key's own name, in the letter case it was created with, and its full path.
    std::string_view nameOf(const StoredKey &key) const;
    std::string pathOf(const StoredKey &key) const;

    std::optional<StoredValue> findValue(const StoredKey &key, std::string_view name) const;
    // Replaces the data and type of the key's value of that name (which keeps the name's
    // letter case), or adds the value after the key's others.
    void setValue(const StoredKey &key, std::string_view name, std::uint32_t type, std::vector<std::uint8_t> data);
    // Calls `visit(key, value)` for every value, in the order the values were added.
    void forEachValue(const std::function<void(const StoredKey &, const StoredValue &)> &visit) const;

    const std::vector<StoredKey> &keys() const { return m_keys; }
    // The key's place in keys().
    std::uint32_t indexOf(const StoredKey &key) const { return static_cast<std::uint32_t>(&key - m_keys.data()); }

private:
    struct ValueRecord
    {
        std::uint32_t key = 0;
        std::uint32_t type = 0;
        std::size_t nameAt = 0;
        std::size_t dataAt = 0;
        std::uint32_t nameLength = 0;
        std::uint32_t dataLength = 0;
    };

    const StoredKey *child(std::uint32_t parent, std::string_view name) const;
    std::uint32_t keyHash(std::uint32_t key) const;
    std::string_view valueName(const ValueRecord &value) const;
    StoredValue valueOf(const ValueRecord &value) const;
    std::optional<std::uint32_t> findValueRecord(std::uint32_t key, std::string_view name) const;

    std::vector<StoredKey> m_keys;
    std::string m_keyNames;
    std::vector<ValueRecord> m_values;
    std::string m_valueBytes; // value names and data
    NameIndex m_keyIndex;     // a key by its parent and name
    NameIndex m_valueIndex;   // a value by its key and name
};

// What a read needs of the file about one key, found in one pass over the text without
// building the tree: reading a store costs its file's length in time, and only the key
// at hand in memory, however many keys or levels the file holds.
struct KeyLookup
{
    bool exists = false;
    std::string path;                 // the key's full path, in the letter case the store keeps
    std::optional<StoredValue> value; // the value asked for, as the store holds it
};

// Looks the key at the backslash-separated path (root name first) and its value of that
// name up in the file text; nullopt (with the reason in `error`) when RegDocument::parse
// would refuse the text. Finds exactly what the parsed document would.
std::optional<KeyLookup> lookUpKey(std::string_view text, std::string_view path, std::string_view valueName,
                                   std::string *error = nullptr);

// True when the text can be a key or value name in the file: no control characters.
bool isStorableName(std::string_view name);

} // namespace talvex::registry
