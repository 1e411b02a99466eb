/*
 * Wraps the platform registry calls in TRegistry, which holds at most one open key below a chosen
 * root, along with the path it was reached by. OpenPath replaces the open key only once the new
 * one has opened; ReleaseKey, SelectRoot and the destructor close it. A text read first asks for
 * the value's size, then fetches into a buffer of that size. A failed fetch or store shows the
 * error box rather than returning an error.
 */
#include "projects/registryaccess.h"

#include "platform/dialogs/dialogs.h"

namespace talvex {

// Unknown falls out of the switch to TypeNone; listing it as a case rather than using default lets
// compilers that check switches warn about an enumerator added without a mapping.
std::uint32_t RegistryTypeOf(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Text:
        return registry::TypeText;
    case ValueKind::ExpandText:
        return registry::TypeExpandText;
    case ValueKind::Number:
        return registry::TypeNumber;
    case ValueKind::Binary:
        return registry::TypeBinary;
    case ValueKind::Unknown:
        break;
    }
    return registry::TypeNone;
}

ValueKind ValueKindOf(std::uint32_t registryType)
{
    switch (registryType) {
    case registry::TypeText:
        return ValueKind::Text;
    case registry::TypeExpandText:
        return ValueKind::ExpandText;
    case registry::TypeNumber:
        return ValueKind::Number;
    case registry::TypeBinary:
        return ValueKind::Binary;
    default:
        return ValueKind::Unknown;
    }
}

void ReportRegistryError(const QString &message)
{
    // No owner window: the box is modal to every window of the program.
    dialogs::error(nullptr, QStringLiteral("Application error"), message);
}

// The root starts as the current user's; no key is open until OpenPath succeeds.
TRegistry::TRegistry()
{
    SelectRoot(registry::CurrentUser);
}

TRegistry::~TRegistry()
{
    ReleaseKey();
}

void TRegistry::SelectRoot(registry::Key root)
{
    // Returning early keeps a key already open below the same root; under a new root, that key and
    // m_currentPath would no longer match.
    if (root == m_rootKey)
        return;
    m_rootKey = root;
    ReleaseKey();
}

bool TRegistry::OpenPath(const std::string &path, bool create, std::uint32_t access)
{
    std::string subPath = path;
    // "\A\B" loses its backslash and is opened from the root, even while a key is open. "Sub",
    // with a key open at "A\B", opens from that key and becomes "A\B\Sub".
    const bool absolute = !subPath.empty() && subPath.front() == '\\';
    if (absolute)
        subPath.erase(0, 1);
    const bool fromOpenKey = !absolute && m_currentKey != 0;
    const registry::Key base = fromOpenKey ? m_currentKey : m_rootKey;

    registry::Key opened = 0;
    registry::Status status;
    // An empty path never creates anything: it opens the base itself with the requested access.
    if (create && !subPath.empty()) {
        std::uint32_t disposition = 0;
        status =
            registry::createKey(base, subPath.c_str(), 0, registry::OptionNonVolatile, access, &opened, &disposition);
    } else {
        status = registry::openKey(base, subPath.c_str(), 0, access, &opened);
    }
    // On failure, the old key and path stay as they were, so the caller can go on with the key it
    // had.
    if (status != registry::Success)
        return false;

    std::string composed = fromOpenKey ? m_currentPath + '\\' + subPath : subPath;
    // The path is composed before ReleaseKey, which clears m_currentPath; the new handle is
    // already open, so the old one can go.
    ReleaseKey();
    m_currentKey = opened;
    m_currentPath = std::move(composed);
    return true;
}

void TRegistry::ReleaseKey()
{
    if (m_currentKey == 0)
        return;
    registry::closeKey(m_currentKey);
    m_currentKey = 0;
    m_currentPath.clear();
}

bool TRegistry::QueryValueInfo(const std::string &name, ValueInfo &info)
{
    info = {};
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // Passing no data buffer asks only for the type and size; a missing value returns false and
    // leaves info at its defaults.
    if (registry::queryValue(m_currentKey, name.c_str(), nullptr, &type, nullptr, &size) != registry::Success)
        return false;
    info.kind = ValueKindOf(type);
    // The size is in bytes; for text written by WriteText, it includes the terminating zero.
    info.size = static_cast<std::int32_t>(size);
    return true;
}

std::int32_t TRegistry::ValueSize(const std::string &name)
{
    ValueInfo info;
    // -1 marks a missing value, which ReadText treats like a zero size.
    return QueryValueInfo(name, info) ? info.size : -1;
}

std::uint32_t TRegistry::FetchValue(const std::string &name, void *buffer, std::uint32_t bufferSize, ValueKind &kind)
{
    std::uint32_t type = 0;
    // size goes in as the buffer's capacity and comes back as the number of bytes written.
    std::uint32_t size = bufferSize;
    if (registry::queryValue(m_currentKey, name.c_str(), nullptr, &type, static_cast<std::uint8_t *>(buffer), &size)
        != registry::Success) {
        ReportRegistryError(QString::fromLatin1(RegistryErrorText));
        // After a failure, the kind reads as Unknown.
        type = registry::TypeNone;
    }
    kind = ValueKindOf(type);
    return size;
}

void TRegistry::StoreValue(const std::string &name, const void *data, ValueKind kind, std::uint32_t size)
{
    if (registry::setValue(m_currentKey, name.c_str(), 0, RegistryTypeOf(kind), static_cast<const std::uint8_t *>(data),
                           size)
        != registry::Success)
        ReportRegistryError(QString::fromLatin1(RegistryErrorText));
}

std::string TRegistry::ReadText(const std::string &name)
{
    const std::int32_t size = ValueSize(name);
    if (size <= 0)
        return {};
    // The string is filled to the queried size, and for text it is cut at the first zero. A value
    // "abc" with its zero, size 4, comes back as "abc".
    std::string text(static_cast<std::size_t>(size), '\0');
    ValueKind kind = ValueKind::Unknown;
    FetchValue(name, text.data(), static_cast<std::uint32_t>(size), kind);
    if (kind == ValueKind::Text || kind == ValueKind::ExpandText) {
        const auto zero = text.find('\0');
        if (zero != std::string::npos)
            text.resize(zero);
    } else {
        ReportRegistryError(QString::fromLatin1(RegistryErrorText));
    }
    return text;
}

void TRegistry::WriteText(const std::string &name, const std::string &text)
{
    // size()+1 counts the zero that c_str() guarantees after the text, so "abc" is stored as 4
    // bytes.
    StoreValue(name, text.c_str(), ValueKind::Text, static_cast<std::uint32_t>(text.size() + 1));
}

} // namespace talvex
