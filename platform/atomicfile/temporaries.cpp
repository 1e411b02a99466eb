#include "platform/atomicfile/temporaries.h"

#include "platform/atomicfile/target.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvex::atomicfile::detail {
namespace {

constexpr std::size_t RandomLength = 10;
constexpr std::string_view FileSuffix = ".tmp";
constexpr std::string_view FolderSuffix = ".tmpdir";
constexpr int Attempts = 100;

// Names stay within the 255 bytes a folder entry may have, whatever the target's name.
std::string prefixOf(const std::string &name)
{
    constexpr std::size_t room = 255 - 2 - RandomLength - FolderSuffix.size();
    return '.' + name.substr(0, room) + '.';
}

std::string randomText()
{
    constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned char bytes[RandomLength];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            break;
    }
    // Without the random source, the process and a clock still make a name that is
    // only ever taken exclusively.
    for (std::size_t i = got; i < sizeof bytes; ++i)
        bytes[i] = static_cast<unsigned char>((::getpid() >> (i % 4 * 8)) ^ (::clock() >> (i % 3 * 8)) ^ i);
    std::string text;
    for (unsigned char byte : bytes)
        text += digits[byte % 36];
    return text;
}

void lockExclusively(int fd)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

bool isTemporaryOf(std::string_view entry, std::string_view prefix, bool &isFolder)
{
    if (entry.substr(0, prefix.size()) != prefix)
        return false;
    entry.remove_prefix(prefix.size());
    if (entry.size() < RandomLength)
        return false;
    for (char c : entry.substr(0, RandomLength)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    entry.remove_prefix(RandomLength);
    isFolder = entry == FolderSuffix;
    return isFolder || entry == FileSuffix;
}

// A temporary of any target: ".<name>.<random><suffix>" with a name of at least one byte.
bool isTemporary(std::string_view entry, bool &isFolder)
{
    if (entry.size() < 2 || entry.front() != '.')
        return false;
    for (std::string_view suffix : {FileSuffix, FolderSuffix}) {
        const std::size_t tail = 1 + RandomLength + suffix.size();
        if (entry.size() < 2 + tail || entry.substr(entry.size() - suffix.size()) != suffix)
            continue;
        const std::size_t nameEnd = entry.size() - tail;
        if (entry[nameEnd] == '.' && isTemporaryOf(entry, entry.substr(0, nameEnd + 1), isFolder))
            return true;
    }
    return false;
}

// Removes what a folder holds; links are removed, never followed.
void removeContents(int folder, int depth)
{
    DIR *dir = ::fdopendir(::dup(folder));
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (::unlinkat(folder, entry->d_name, 0) == 0 || errno != EISDIR || depth > 8)
            continue;
        FileDescriptor inner(::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.valid())
            removeContents(inner.get(), depth + 1);
        ::unlinkat(folder, entry->d_name, AT_REMOVEDIR);
    }
    ::closedir(dir);
}

} // namespace

bool stillNamed(int folder, const std::string &temporaryName, int file)
{
    struct stat named;
    struct stat open;
    return ::fstatat(folder, temporaryName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(file, &open) == 0
           && sameFile(named, open);
}

FileError createTemporaryFile(int folder, const std::string &name, mode_t mode, FileDescriptor &file,
                              std::string &temporaryName)
{
    const std::string prefix = prefixOf(name);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        temporaryName = prefix + randomText() + std::string(FileSuffix);
        const int fd =
            ::openat(folder, temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return systemError(errno);
        }
        file.reset(fd);
        lockExclusively(fd);
        // A writer cleaning up may have taken it for a dead one's before we locked it.
        if (stillNamed(folder, temporaryName, fd))
            return {};
        file.reset();
    }
    return systemError(EEXIST);
}

FileError createStagingFolder(int folder, const std::string &name, FileDescriptor &staging, std::string &stagingName)
{
    const std::string prefix = prefixOf(name);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        stagingName = prefix + randomText() + std::string(FolderSuffix);
        if (::mkdirat(folder, stagingName.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return systemError(errno);
        }
        const int fd = ::openat(folder, stagingName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        staging.reset(fd);
        lockExclusively(fd);
        struct stat info;
        // Ours, private, and still under its name: nobody swapped it for theirs.
        if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700
            && stillNamed(folder, stagingName, fd))
            return {};
        staging.reset();
    }
    return systemError(EEXIST);
}

void removeDeadTemporaries(int folder)
{
    DIR *dir = ::fdopendir(::dup(folder));
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        bool isFolder = false;
        if (!isTemporary(entry->d_name, isFolder))
            continue;
        const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (isFolder ? O_DIRECTORY : 0);
        FileDescriptor leftover(::openat(folder, entry->d_name, flags));
        if (!leftover.valid() || ::flock(leftover.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // its writer is still at work, or it is not ours to judge
        // Only what this user's writers left: another user's files are not ours to judge.
        struct stat info;
        if (::fstat(leftover.get(), &info) != 0 || info.st_uid != ::geteuid())
            continue;
        if (!stillNamed(folder, entry->d_name, leftover.get()))
            continue;
        if (isFolder) {
            removeContents(leftover.get(), 0);
            ::unlinkat(folder, entry->d_name, AT_REMOVEDIR);
        } else {
            ::unlinkat(folder, entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

void removeStagingFolder(int folder, const std::string &stagingName)
{
    FileDescriptor staging(::openat(folder, stagingName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (staging.valid())
        removeContents(staging.get(), 0);
    ::unlinkat(folder, stagingName.c_str(), AT_REMOVEDIR);
}

namespace {

// Takes the lock on `fd` unless somebody keeps it past `deadline`. Our own updates hold a
// lock for as long as one read and one write of the file take, so the lock is tried
// often at first and then every 50 ms.
FileError lockBefore(int fd, std::chrono::steady_clock::time_point deadline)
{
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return {};
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return systemError(errno);
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return {std::error_code(EWOULDBLOCK, std::generic_category()), "it is locked by another program", true};
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

} // namespace

FileError acquireLock(int folder, const std::string &name, std::chrono::milliseconds wait, FileDescriptor &lock)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const std::string lockName = prefixOf(name) + "lock";
    for (;;) {
        int fd = ::openat(folder, lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        // Another user's lock file may be readable only; a lock needs no more. Where there
        // is none and none may be made, the folder's permissions are the reason.
        if (fd < 0 && errno == EACCES) {
            fd = ::openat(folder, lockName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT)
                errno = EACCES;
        }
        if (fd < 0)
            return systemError(errno);
        lock.reset(fd);
        struct stat info;
        if (::fstat(fd, &info) != 0)
            return systemError(errno);
        if (!S_ISREG(info.st_mode))
            return {std::error_code(EINVAL, std::generic_category()), "its lock file " + lockName + " is not a file"};
        if (auto error = lockBefore(fd, deadline))
            return error;
        // The holder before us removes the lock file when done; then ours is stale and
        // the next one is made under the name.
        if (stillNamed(folder, lockName, fd))
            return {};
        lock.reset();
    }
}

void releaseLock(int folder, const std::string &name, FileDescriptor &lock)
{
    if (!lock.valid())
        return;
    ::unlinkat(folder, (prefixOf(name) + "lock").c_str(), 0);
    lock.reset();
}

} // namespace talvex::atomicfile::detail
