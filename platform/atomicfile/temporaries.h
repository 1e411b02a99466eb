#pragma once

// The files a write keeps beside its target while it works: the temporary file, the
// private folder of a staged write and the lock of an update. Each temporary file or
// folder is locked (flock) by its writer from its creation on, so a lock anybody can
// take means its writer is dead and it can go.

#include "platform/atomicfile/atomicfile.h"
#include "platform/atomicfile/descriptor.h"

#include <chrono>
#include <string>

#include <sys/types.h>

namespace talvex::atomicfile::detail {

// ".<name>.<random>.tmp", created exclusively with `mode` and locked.
FileError createTemporaryFile(int folder, const std::string &name, mode_t mode, FileDescriptor &file,
                              std::string &temporaryName);

// ".<name>.<random>.tmpdir", mode 0700, locked.
FileError createStagingFolder(int folder, const std::string &name, FileDescriptor &staging, std::string &stagingName);

// True while `temporaryName` in `folder` is still the file `file` is open on.
bool stillNamed(int folder, const std::string &temporaryName, int file);

// Removes the temporary files and folders in `folder` whose writers are gone, of every
// target, so what a killed write left goes with the next write into the folder, whatever
// it writes.
void removeDeadTemporaries(int folder);

// Removes a staging folder with everything in it.
void removeStagingFolder(int folder, const std::string &stagingName);

// The exclusive lock of an update of `name`: ".<name>.lock" beside it, held until
// releaseLock, which removes the file again. Somebody who keeps it longer than `wait`
// makes it fail with "it is locked by another program".
FileError acquireLock(int folder, const std::string &name, std::chrono::milliseconds wait, FileDescriptor &lock);
void releaseLock(int folder, const std::string &name, FileDescriptor &lock);

} // namespace talvex::atomicfile::detail
