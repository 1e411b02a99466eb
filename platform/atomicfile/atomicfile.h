#pragma once

// Whole-file reads and locked read-modify-write replacement of small text stores.
//
// A writer takes an exclusive advisory lock (flock) on the file itself, reads it, lets the
// caller build the new content, writes that to a temporary file in the same directory,
// flushes it to disk and renames it over the old name. A reader never sees a half-written
// file, and two programs that change the same file one after the other never lose each
// other's changes because each change is computed from the content read inside the lock.

#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace talvex::atomicfile {

// The whole file; nullopt when it does not exist or cannot be read (ec says which,
// and stays clear for a missing file).
std::optional<std::string> readAll(const std::string &path, std::error_code &ec);

struct UpdateOptions
{
    unsigned newFileMode = 0666; // permissions of a file created here (before the umask)
    bool createParentDirectories = false;
    unsigned directoryMode = 0700; // for directories created here
};

// What the caller's edit decides.
struct Edit
{
    std::optional<std::string> content; // nullopt: leave the file as it is
    // The old file could not be understood: rename it to "<path>.damaged-<UTC time>"
    // before the new content takes its place, so a person can still look at it.
    bool keepOldAside = false;
};

// Locks `path`, reads it (empty text when it did not exist) and calls `edit` with the
// content. If the edit returns new content it replaces the file atomically. The lock
// is held until the new file is in place. Returns the first system error met; when the
// old file was kept aside, its new name goes to `keptAsideAs`.
std::error_code update(const std::string &path, const std::function<Edit(const std::string &current)> &edit,
                       const UpdateOptions &options = {}, std::string *keptAsideAs = nullptr);

} // namespace talvex::atomicfile
