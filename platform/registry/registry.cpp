/*
 * Carries out the registry calls on the store file. A handle is a number in a process-wide table
 * that maps it to the key's full path, in the store's letter case, and to the access bits it was
 * opened with. Each call first resolves the handle and checks its arguments. Reads then go through
 * lookUp, which makes one pass over the file without building a tree. Changes go through
 * changeStore, which parses the file into a RegDocument, edits it and writes it back only when
 * something changed. Because a handle keeps only a path, every call checks again that the key is
 * still in the file.
 */
#include "platform/registry/registry.h"

#include "platform/atomicfile/atomicfile.h"
#include "platform/registry/regfile.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>

#include <pwd.h>
#include <unistd.h>

namespace talvex::registry {
namespace {

// The only root this store keeps; every stored path begins with it.
constexpr std::string_view RootName = "HKEY_CURRENT_USER";
// Limit for each backslash-separated part of a sub-key path, checked in checkSubKey.
constexpr std::size_t MaxKeyNameLength = 255;

// What a handle stands for; the path is fixed when the handle is made and is never looked up again
// by name.
struct OpenKey
{
    std::string path; // with the root name, in the letter case the store keeps
    std::uint32_t access = 0;
};

// The mutex guards both the map and the next handle number.
struct HandleTable
{
    std::mutex mutex;
    std::map<Key, OpenKey> keys;
    // Each allocate takes this and adds 4, giving 0x1000, 0x1004, 0x1008, and so on; numbers of
    // closed handles are not given out again.
    Key next = 0x1000;
};

HandleTable &handles()
{
    // Built on first use, so handles work even during static initialisation.
    static HandleTable table;
    return table;
}

bool isRoot(Key key)
{
    return key == ClassesRoot || key == CurrentUser || key == LocalMachine || key == Users || key == CurrentConfig;
}

// The key a handle stands for, with the rights it was opened with.
Status resolve(Key key, OpenKey &out)
{
    // The current user's root has no table entry and gets every access bit, so it passes every
    // rights check.
    if (key == CurrentUser) {
        out = {std::string(RootName), ~0u};
        return Success;
    }
    // The other predefined roots exist only to refuse access.
    if (isRoot(key))
        return AccessDenied;
    auto &table = handles();
    std::lock_guard lock(table.mutex);
    const auto found = table.keys.find(key);
    if (found == table.keys.end())
        return InvalidHandle;
    // A copy is taken under the lock, so the caller reads the file without holding the table.
    out = found->second;
    return Success;
}

Key allocate(std::string path, std::uint32_t access)
{
    auto &table = handles();
    std::lock_guard lock(table.mutex);
    const Key key = table.next;
    table.next += 4;
    table.keys.emplace(key, OpenKey{std::move(path), access});
    return key;
}

// Checks each part of the path: it must be non-empty, at most 255 bytes and storable. For example,
// "A\\\\B" and "A\\" both fail on an empty part. A null or empty path is accepted and means the
// base key itself.
Status checkSubKey(const char *subKey, std::string &out)
{
    out = subKey ? subKey : "";
    if (out.empty())
        return Success;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = out.find('\\', start);
        const std::size_t length = (slash == std::string::npos ? out.size() : slash) - start;
        if (length == 0 || length > MaxKeyNameLength || !isStorableName(std::string_view(out).substr(start, length)))
            return InvalidParameter;
        if (slash == std::string::npos)
            return Success;
        start = slash + 1;
    }
}

void warnOnce(const std::string &text)
{
    // There is one flag for every text, so only the first warning of the process is printed and
    // any later one is dropped.
    static std::once_flag once;
    std::call_once(once, [&text] { std::cerr << "talvex: " << text << '\n'; });
}

std::optional<RegDocument> parseStore(const std::string &text, const std::string &path)
{
    std::string why;
    auto document = RegDocument::parse(text, &why);
    // Empty text gives no warning even when it does not parse.
    if (!document && !text.empty())
        warnOnce("the registry file " + path + " cannot be read (" + why
                 + "); it is kept aside and a new one is started");
    return document;
}

// The key at `keyPath` (and its value of that name) as the store file holds it now,
// found in one pass over the file. A file that cannot be read or understood reads as an
// empty store.
KeyLookup lookUp(const std::string &keyPath, std::string_view valueName = {})
{
    const std::string path = storeFilePath();
    atomicfile::FileError error;
    // A nullopt without an error reads as an empty store and prints no warning.
    const auto text = atomicfile::readFile(path, atomicfile::StoreSizeLimit, error);
    if (!text) {
        if (error)
            warnOnce("the registry file " + path + " cannot be read (" + error.reason + "); it is read as empty");
        return {};
    }
    std::string why;
    auto found = lookUpKey(*text, keyPath, valueName, &why);
    if (!found) {
        if (!text->empty())
            warnOnce("the registry file " + path + " cannot be read (" + why
                     + "); it is left as it is and read as empty");
        return {};
    }
    return std::move(*found);
}

// One locked change of the store. `change` edits the document and returns the status of
// the call; the file is replaced only when it returns Success and `changed` is set.
template <typename Change> Status changeStore(Change change)
{
    const std::string path = storeFilePath();
    Status status = Success;
    atomicfile::UpdateOptions options;
    // A new store file is readable only by its owner, and missing directories on the way are made.
    options.newFileMode = 0600;
    options.createParentDirectories = true;
    const atomicfile::FileError error = atomicfile::update(
        path,
        [&](const std::string &current) {
            auto parsed = parseStore(current, path);
            // Set when non-empty text could not be parsed; it goes along with the new text so that
            // the unreadable file is not simply overwritten.
            const bool damaged = !parsed && !current.empty();
            RegDocument document = parsed ? std::move(*parsed) : RegDocument{};
            bool changed = false;
            status = change(document, changed);
            // An empty Edit leaves the file untouched, so a failed or no-op change writes nothing.
            if (status != Success || !changed)
                return atomicfile::Edit{};
            // The rvalue text() frees the name indexes first, which keeps peak memory lower on big
            // stores.
            return atomicfile::Edit{std::move(document).text(), damaged};
        },
        options);
    if (error) {
        warnOnce("the registry file " + path + " cannot be written (" + error.reason + ")");
        // A write failure overrides whatever status the change itself returned.
        return CantWrite;
    }
    return status;
}

} // namespace

std::string storeFilePath()
{
    std::string base;
    const char *config = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when it is an absolute path. With "cfg" it is ignored, and the
    // store becomes $HOME/.config/talvex/registry.reg, or the password entry's home when HOME is
    // unset or empty, or "/" as the last resort.
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd *user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : "/";
        }
        base = std::string(home) + "/.config";
    }
    return base + "/talvex/registry.reg";
}

std::size_t openHandleCount()
{
    auto &table = handles();
    std::lock_guard lock(table.mutex);
    return table.keys.size();
}

Status openKey(Key base, const char *subKey, std::uint32_t /*options*/, std::uint32_t access, Key *result)
{
    if (!result)
        return InvalidParameter;
    OpenKey parent;
    if (const Status status = resolve(base, parent); status != Success)
        return status;
    std::string sub;
    if (const Status status = checkSubKey(subKey, sub); status != Success)
        return status;

    // The root never counts as deleted; any other base costs one more read of the file.
    const auto parentDeleted = [&parent] { return parent.path != RootName && !lookUp(parent.path).exists; };
    std::string canonical = parent.path;
    if (sub.empty()) {
        if (parentDeleted())
            return KeyDeleted;
    } else {
        KeyLookup key = lookUp(parent.path + '\\' + sub);
        if (!key.exists)
            return parentDeleted() ? KeyDeleted : FileNotFound;
        // The handle keeps the store's letter case: opening "software\\morvanek" gives the path
        // "HKEY_CURRENT_USER\\Software\\Morvanek".
        canonical = std::move(key.path);
    }
    *result = allocate(canonical, access);
    return Success;
}

Status createKey(Key base, const char *subKey, std::uint32_t reserved, std::uint32_t options, std::uint32_t access,
                 Key *result, std::uint32_t *disposition)
{
    if (!result || reserved != 0)
        return InvalidParameter;
    OpenKey parent;
    if (const Status status = resolve(base, parent); status != Success)
        return status;
    std::string sub;
    if (const Status status = checkSubKey(subKey, sub); status != Success)
        return status;
    // An empty path reopens the base and always reports that an existing key was opened.
    if (sub.empty()) {
        const Status status = openKey(base, nullptr, options, access, result);
        if (status == Success && disposition)
            *disposition = OpenedExistingKey;
        return status;
    }

    const std::string wanted = parent.path + '\\' + sub;
    // A read-only look comes first, so opening a key that already exists never takes the write
    // lock or rewrites the file.
    if (KeyLookup existing = lookUp(wanted); existing.exists) {
        *result = allocate(std::move(existing.path), access);
        if (disposition)
            *disposition = OpenedExistingKey;
        return Success;
    }

    std::string canonical;
    bool created = false;
    const Status status = changeStore([&](RegDocument &document, bool &changed) {
        // This is checked again inside the locked change, because another program may have deleted
        // the base or made the key since the lookUp above.
        if (parent.path != RootName && !document.findKey(parent.path))
            return KeyDeleted;
        created = document.findKey(wanted) == nullptr;
        canonical = document.pathOf(document.ensureKey(wanted));
        // The file is rewritten only when this call really made the key; a key that another
        // program made in the meantime counts as opened.
        changed = created;
        return Success;
    });
    if (status != Success)
        return status;
    *result = allocate(canonical, access);
    if (disposition)
        *disposition = created ? CreatedNewKey : OpenedExistingKey;
    return Success;
}

Status queryValue(Key key, const char *name, std::uint32_t *reserved, std::uint32_t *type, std::uint8_t *data,
                  std::uint32_t *size)
{
    OpenKey open;
    if (const Status status = resolve(key, open); status != Success)
        return status;
    if (!(open.access & QueryValue))
        return AccessDenied;
    if (reserved || (data && !size))
        return InvalidParameter;

    const KeyLookup stored = lookUp(open.path, name ? name : "");
    if (!stored.exists)
        return open.path == RootName ? FileNotFound : KeyDeleted;
    const std::optional<StoredValue> &value = stored.value;
    if (!value)
        return FileNotFound;
    if (type)
        *type = value->type;
    const auto length = static_cast<std::uint32_t>(value->data.size());
    // Without a buffer, the call only reports the type and size.
    if (!data) {
        if (size)
            *size = length;
        return Success;
    }
    // For example, a 6-byte value with *size 4 sets *size to 6, copies nothing and returns
    // MoreData.
    if (*size < length) {
        *size = length;
        return MoreData;
    }
    if (length > 0)
        std::memcpy(data, value->data.data(), length);
    *size = length;
    return Success;
}

Status setValue(Key key, const char *name, std::uint32_t reserved, std::uint32_t type, const std::uint8_t *data,
                std::uint32_t size)
{
    OpenKey open;
    if (const Status status = resolve(key, open); status != Success)
        return status;
    if (!(open.access & SetValue))
        return AccessDenied;
    // A null name means the key's default value, which is stored under the empty name.
    const std::string valueName = name ? name : "";
    if (reserved != 0 || (!data && size > 0) || !isStorableName(valueName))
        return InvalidParameter;

    // The bytes are copied before the store is locked; a null data pointer with size 0 gives an
    // empty value.
    std::vector<std::uint8_t> bytes(data, data + size);
    return changeStore([&](RegDocument &document, bool &changed) {
        // The root is created on the first write to it; any other key must still be in the file.
        StoredKey *stored = open.path == RootName ? &document.ensureKey(open.path) : document.findKey(open.path);
        if (!stored)
            return KeyDeleted;
        document.setValue(*stored, valueName, type, std::move(bytes));
        changed = true;
        return Success;
    });
}

Status closeKey(Key key)
{
    if (isRoot(key))
        return Success;
    auto &table = handles();
    std::lock_guard lock(table.mutex);
    // Closing the same handle twice fails the second time with InvalidHandle.
    return table.keys.erase(key) == 1 ? Success : InvalidHandle;
}

} // namespace talvex::registry
