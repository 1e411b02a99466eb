#include "platform/atomicfile/target.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace talvex::atomicfile::detail {
namespace {

// The kernel gives up after 40 links in one lookup; so do we.
constexpr int MaxLinks = 40;

void splitPath(const std::string &path, std::string &folder, std::string &name)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
    // "dir/" names the folder itself: it is refused as a folder below.
    if (name.empty())
        name = ".";
}

std::string joined(const std::string &folder, const std::string &relative)
{
    if (relative.empty() || relative == ".")
        return folder;
    if (relative.front() == '/')
        return relative;
    return folder == "/" ? "/" + relative : folder + '/' + relative;
}

FileError makeDirectories(const std::string &directory, unsigned mode)
{
    if (directory.empty() || directory == "." || directory == "/")
        return {};
    struct stat info;
    if (::stat(directory.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? FileError{} : systemError(ENOTDIR);
    std::string parent;
    std::string name;
    splitPath(directory, parent, name);
    if (const auto error = makeDirectories(parent, mode))
        return error;
    if (::mkdir(directory.c_str(), mode) != 0 && errno != EEXIST)
        return systemError(errno);
    return {};
}

FileError openFolder(int base, const std::string &relative, Target &target)
{
    const char *where = relative.empty() ? "." : relative.c_str();
    int fd = ::openat(base, where, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    target.folderReadable = fd >= 0;
    // A folder we may write in but not list still takes files.
    if (fd < 0 && errno == EACCES)
        fd = ::openat(base, where, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return {std::error_code(ENOENT, std::generic_category()), "the folder does not exist"};
        return systemError(errno);
    }
    target.folder.reset(fd);
    return {};
}

// The rule of the kernel's fs.protected_symlinks, applied whatever that setting is:
// in a folder that is both sticky and world-writable (/tmp), a link is followed only
// when it belongs to the user following it or to the folder's owner.
bool mayFollow(const struct stat &link, const struct stat &folder)
{
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

bool isMember(gid_t group)
{
    if (group == ::getegid())
        return true;
    gid_t groups[256];
    const int count = ::getgroups(256, groups);
    for (int i = 0; i < count; ++i) {
        if (groups[i] == group)
            return true;
    }
    return false;
}

} // namespace

FileError systemError(int error)
{
    return {std::error_code(error, std::generic_category()), reasonOfError(error)};
}

FileError notRegular(mode_t mode)
{
    if (S_ISDIR(mode))
        return {std::error_code(EISDIR, std::generic_category()), "it is a folder"};
    const std::error_code code(EINVAL, std::generic_category());
    if (S_ISFIFO(mode))
        return {code, "it is a named pipe, not a file", true};
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return {code, "it is a device, not a file", true};
    if (S_ISSOCK(mode))
        return {code, "it is a socket, not a file", true};
    return {code, "it is not a regular file", true};
}

FileError resolveTarget(const std::string &path, const WriteOptions &options, Target &target)
{
    if (path.empty())
        return {std::error_code(ENOENT, std::generic_category()), "no file name given"};
    std::string folder;
    std::string name;
    splitPath(path, folder, name);
    if (options.createParentDirectories) {
        if (const auto error = makeDirectories(folder, options.directoryMode))
            return error;
    }
    if (const auto error = openFolder(AT_FDCWD, folder, target))
        return error;
    target.folderPath = folder;

    for (int links = 0;; ++links) {
        struct stat info;
        if (::fstatat(target.folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return systemError(errno);
            target.name = name;
            target.exists = false;
            return {};
        }
        if (!S_ISLNK(info.st_mode)) {
            if (!S_ISREG(info.st_mode))
                return notRegular(info.st_mode);
            target.name = name;
            target.exists = true;
            target.info = info;
            return {};
        }
        if (links >= MaxLinks)
            return systemError(ELOOP);
        struct stat folderInfo;
        if (::fstat(target.folder.get(), &folderInfo) != 0)
            return systemError(errno);
        if (!mayFollow(info, folderInfo)) {
            return {std::error_code(EACCES, std::generic_category()),
                    "it is a link that belongs to another user in a shared folder", true};
        }
        std::string destination(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4095) + 1, '\0');
        const ssize_t length = ::readlinkat(target.folder.get(), name.c_str(), destination.data(), destination.size());
        if (length < 0)
            return systemError(errno);
        if (static_cast<std::size_t>(length) >= destination.size())
            return systemError(ENAMETOOLONG); // the link changed under us; do not guess
        destination.resize(static_cast<std::size_t>(length));

        std::string linkFolder;
        splitPath(destination, linkFolder, name);
        if (destination.find('/') == std::string::npos)
            continue; // the same folder
        Target next;
        if (const auto error = openFolder(target.folder.get(), linkFolder, next))
            return error;
        target.folder = std::move(next.folder);
        target.folderReadable = next.folderReadable;
        target.folderPath = joined(target.folderPath, linkFolder);
    }
}

FileError checkWritable(const Target &target)
{
    if (!target.exists)
        return {};
    // Root passes every access check, so the bits themselves decide: a file nobody may
    // write is one the user made read-only on purpose.
    const bool readOnly = (target.info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0
                          || ::faccessat(target.folder.get(), target.name.c_str(), W_OK, AT_EACCESS) != 0;
    if (readOnly)
        return {std::error_code(EACCES, std::generic_category()), "the file is read-only"};
    return {};
}

FileError adoptIdentity(int fd, const Target &target)
{
    if (!target.exists)
        return {};
    const struct stat &old = target.info;
    struct stat now;
    if (::fstat(fd, &now) != 0)
        return systemError(errno);
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        // Root gives the file back to its owner, so a save by root does not lock the
        // owner out; another user keeps at least the group when they belong to it.
        if (::geteuid() == 0) {
            if (::fchown(fd, old.st_uid, old.st_gid) != 0)
                return systemError(errno);
        } else if (now.st_gid != old.st_gid && isMember(old.st_gid)) {
            // Best effort: without it the file is still written, in the user's own group.
            [[maybe_unused]] const int kept = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        }
    }
    // After the owner change, which clears some bits; before any data.
    if (::fchmod(fd, old.st_mode & 0777) != 0)
        return systemError(errno);
    return {};
}

} // namespace talvex::atomicfile::detail
