#pragma once

// The file a write replaces: found through the links the protected-links rule lets us
// follow, in a folder held open so that every later step works on the same folder.

#include "platform/atomicfile/atomicfile.h"
#include "platform/atomicfile/descriptor.h"

#include <string>

#include <sys/stat.h>

namespace talvex::atomicfile::detail {

struct Target
{
    FileDescriptor folder;       // the folder holding the file
    bool folderReadable = false; // opened for reading (else only as a path): it can be listed
    std::string folderPath;      // the folder as a path, for what needs a path
    std::string name;            // the file's name in that folder
    bool exists = false;
    struct stat info = {}; // of the existing file
};

// Finds the file `path` names, following links the rule allows, and checks that it is
// either missing or a regular file.
FileError resolveTarget(const std::string &path, const WriteOptions &options, Target &target);

// Refuses a file that must not be replaced: without any write permission bit (for root
// too), or not writable for this user.
FileError checkWritable(const Target &target);

// Gives a new file the existing target's permissions, and its owner and group where
// this user may; called before the first byte is written.
FileError adoptIdentity(int fd, const Target &target);

// The error for anything but a regular file: "it is a folder", "it is a named pipe, not
// a file", ... A folder is an ordinary failure, as it always was; a named pipe, device or
// socket is refused, since reading one may never end.
FileError notRegular(mode_t mode);

FileError systemError(int error);

} // namespace talvex::atomicfile::detail
