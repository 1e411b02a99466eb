#pragma once

// TRegistry: the program's small registry class. It opens one key below a root key,
// creating it on request, reads and writes text values of that key, and reports failed
// value access in its own error box instead of raising: the caller always goes on with
// what it got. Make one for a piece of work and destroy it straight after; the
// destructor closes the key.
//
// Text is 8-bit: names and values are byte strings, as the store keeps them.

#include "platform/registry/registry.h"

#include <QString>

#include <cstdint>
#include <string>

namespace talvex {

enum class ValueKind : std::uint8_t {
    Unknown = 0,
    Text = 1,
    ExpandText = 2,
    Number = 3,
    Binary = 4,
};

// The registry type a kind is written as, and the kind a registry type reads as. Number
// and Binary are 3 and 4 here but 4 and 3 as registry types; any other kind is written
// as type 0, and any other type reads as Unknown.
std::uint32_t RegistryTypeOf(ValueKind kind);
ValueKind ValueKindOf(std::uint32_t registryType);

struct ValueInfo
{
    ValueKind kind = ValueKind::Unknown;
    std::int32_t size = 0; // bytes
};

inline constexpr std::uint32_t KeyRead = registry::ReadAccess;                              // 0x20019
inline constexpr std::uint32_t KeyReadWrite = registry::ReadAccess | registry::WriteAccess; // 0x2001F

class TRegistry
{
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    // A different root closes the open key; the same root changes nothing.
    void SelectRoot(registry::Key root);
    // Opens (or with `create`, creates) the key. A path starting with a backslash is
    // absolute, from the root; any other path, the empty one too, is relative to the
    // open key, or to the root when none is open. On failure nothing changes.
    bool OpenPath(const std::string &path, bool create, std::uint32_t access);
    void ReleaseKey();

    // A text value of the open key; empty when it is missing or holds no data. A value
    // that is not text comes back as its raw bytes after the error box.
    std::string ReadText(const std::string &name);
    // Stores the text with a terminating zero as a text value; a failure shows the box.
    void WriteText(const std::string &name, const std::string &text);

    registry::Key CurrentKey() const { return m_currentKey; }
    registry::Key RootKey() const { return m_rootKey; }
    const std::string &CurrentPath() const { return m_currentPath; }

private:
    bool QueryValueInfo(const std::string &name, ValueInfo &info);
    std::int32_t ValueSize(const std::string &name);
    std::uint32_t FetchValue(const std::string &name, void *buffer, std::uint32_t bufferSize, ValueKind &kind);
    void StoreValue(const std::string &name, const void *data, ValueKind kind, std::uint32_t size);

    registry::Key m_currentKey = 0;
    registry::Key m_rootKey = 0;
    std::string m_currentPath;
};

// The task-modal "Application error" box; returns when the user has closed it.
void ReportRegistryError(const QString &message);

inline constexpr char RegistryErrorText[] = "Error while handling registry functions.";

} // namespace talvex
