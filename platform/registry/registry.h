#pragma once

// The per-user registry: keys addressed by backslash-separated paths below a root,
// names compared without regard to letter case and kept in the case they were created
// with, values kept as raw bytes with their type number. The calls, their arguments,
// their result codes and their handles behave like the system's registry calls that
// the program was written against.
//
// The store is the file $XDG_CONFIG_HOME/talvex/registry.reg (~/.config when the
// variable is unset). Every call reads the file afresh, so two programs see each
// other's changes at once; every change is a locked read-modify-write with an atomic
// replacement. A file that cannot be understood is renamed aside at the next change,
// never overwritten, and reads as an empty store meanwhile.

#include <cstdint>
#include <string>

namespace talvex::registry {

using Key = std::uintptr_t; // a key handle; 0 is no key
using Status = std::int32_t;

// The predefined roots. Only the current user's root is kept by this store; the others
// refuse access.
inline constexpr Key ClassesRoot = 0x80000000u;
inline constexpr Key CurrentUser = 0x80000001u;
inline constexpr Key LocalMachine = 0x80000002u;
inline constexpr Key Users = 0x80000003u;
inline constexpr Key CurrentConfig = 0x80000005u;

// Result codes.
inline constexpr Status Success = 0;
inline constexpr Status FileNotFound = 2; // no such key or value
inline constexpr Status AccessDenied = 5; // the handle lacks the right, or the root is not kept here
inline constexpr Status InvalidHandle = 6;
inline constexpr Status InvalidParameter = 87;
inline constexpr Status MoreData = 234;    // the buffer is too small; the size says how big
inline constexpr Status CantWrite = 1013;  // the store file could not be written
inline constexpr Status KeyDeleted = 1018; // the handle's key is no longer in the store

// Value types.
inline constexpr std::uint32_t TypeNone = 0;
inline constexpr std::uint32_t TypeText = 1;
inline constexpr std::uint32_t TypeExpandText = 2;
inline constexpr std::uint32_t TypeBinary = 3;
inline constexpr std::uint32_t TypeNumber = 4;

// Access rights.
inline constexpr std::uint32_t QueryValue = 0x0001;
inline constexpr std::uint32_t SetValue = 0x0002;
inline constexpr std::uint32_t CreateSubKey = 0x0004;
inline constexpr std::uint32_t EnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t Notify = 0x0010;
inline constexpr std::uint32_t ReadControl = 0x00020000;
inline constexpr std::uint32_t ReadAccess = ReadControl | QueryValue | EnumerateSubKeys | Notify; // 0x20019
inline constexpr std::uint32_t WriteAccess = ReadControl | SetValue | CreateSubKey;               // 0x20006

inline constexpr std::uint32_t OptionNonVolatile = 0;

// Dispositions reported by createKey.
inline constexpr std::uint32_t CreatedNewKey = 1;
inline constexpr std::uint32_t OpenedExistingKey = 2;

// Opens an existing key below `base` (a root or an open key). An empty or null path
// opens `base` itself again, as a new handle. The handle carries `access`.
Status openKey(Key base, const char *subKey, std::uint32_t options, std::uint32_t access, Key *result);

// Opens the key, creating it and every missing key on the way. `disposition` (may be
// null) says whether it was created. `reserved` must be 0.
Status createKey(Key base, const char *subKey, std::uint32_t reserved, std::uint32_t options, std::uint32_t access,
                 Key *result, std::uint32_t *disposition);

// Without `data`: the value's type and size in bytes. With `data`: copies the value if
// *size is big enough, else reports MoreData with the size needed. A null or empty name
// is the key's default value.
Status queryValue(Key key, const char *name, std::uint32_t *reserved, std::uint32_t *type, std::uint8_t *data,
                  std::uint32_t *size);

// Stores `size` bytes of `data` with the type number, replacing a value of that name.
Status setValue(Key key, const char *name, std::uint32_t reserved, std::uint32_t type, const std::uint8_t *data,
                std::uint32_t size);

// Closes an open key; closing a root does nothing and succeeds.
Status closeKey(Key key);

// The store file as the environment names it now.
std::string storeFilePath();

// How many keys this process has open (for checks that nothing leaks).
std::size_t openHandleCount();

} // namespace talvex::registry
