#include "platform/atomicfile/atomicfile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvex::atomicfile {
namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    // Closes now and reports what close said: for a file just written, a failed close
    // can be the first sign that the data did not reach the disk.
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

std::string directoryOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string fileNameOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A symbolic link stays a link: the file it points to is the one we replace.
std::string resolveLink(const std::string &path)
{
    std::string current = path;
    for (int depth = 0; depth < 16; ++depth) {
        struct stat info;
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return current;
        target.resize(static_cast<std::size_t>(length));
        current = target.front() == '/' ? target : directoryOf(current) + '/' + target;
    }
    return current;
}

std::error_code readFrom(int fd, std::string &content)
{
    content.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        if (got == 0)
            return {};
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

std::error_code writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return {};
}

std::error_code makeDirectories(const std::string &directory, unsigned mode)
{
    if (directory.empty() || directory == "." || directory == "/")
        return {};
    struct stat info;
    if (::stat(directory.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? std::error_code{} : std::make_error_code(std::errc::not_a_directory);
    if (const auto ec = makeDirectories(directoryOf(directory), mode))
        return ec;
    if (::mkdir(directory.c_str(), mode) != 0 && errno != EEXIST)
        return lastError();
    return {};
}

// Writes the new content beside the target and returns the temporary file's name.
std::error_code writeTemporary(const std::string &target, const std::string &content, unsigned mode,
                               const struct stat *keepModeOf, std::string &temporary)
{
    static std::atomic<unsigned> counter{0};
    const std::string stem =
        directoryOf(target) + "/." + fileNameOf(target) + ".tmp" + std::to_string(::getpid()) + '-';
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = stem + std::to_string(counter++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            return lastError();
    }
    if (fd < 0)
        return std::make_error_code(std::errc::file_exists);
    FileDescriptor file(fd);
    std::error_code ec = writeAll(fd, content);
    if (!ec && keepModeOf && ::fchmod(fd, keepModeOf->st_mode & 07777) != 0)
        ec = lastError();
    if (!ec && ::fsync(fd) != 0)
        ec = lastError();
    if (file.close() != 0 && !ec)
        ec = lastError();
    if (ec)
        ::unlink(temporary.c_str());
    return ec;
}

void syncDirectory(const std::string &directory)
{
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

std::string moveAside(const std::string &path)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = path + ".damaged-" + stamp;
    for (int n = 0; n < 1000; ++n) {
        const std::string name = n == 0 ? base : base + '-' + std::to_string(n);
        if (::access(name.c_str(), F_OK) == 0)
            continue;
        if (::rename(path.c_str(), name.c_str()) == 0)
            return name;
        return {};
    }
    return {};
}

} // namespace

std::optional<std::string> readAll(const std::string &path, std::error_code &ec)
{
    ec.clear();
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno != ENOENT)
            ec = lastError();
        return std::nullopt;
    }
    std::string content;
    ec = readFrom(file.get(), content);
    if (ec)
        return std::nullopt;
    return content;
}

std::error_code update(const std::string &path, const std::function<Edit(const std::string &current)> &edit,
                       const UpdateOptions &options, std::string *keptAsideAs)
{
    const std::string target = resolveLink(path);
    if (options.createParentDirectories) {
        if (const auto ec = makeDirectories(directoryOf(target), options.directoryMode))
            return ec;
    }

    for (;;) {
        bool created = false;
        int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            // The lock needs an inode; an empty placeholder reads as an empty store.
            fd = ::open(target.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, options.newFileMode);
            if (fd < 0 && errno == EEXIST)
                continue;
            created = fd >= 0;
        }
        if (fd < 0)
            return lastError();
        FileDescriptor file(fd);
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR)
                return lastError();
        }

        // Another writer may have renamed a new file into place while we waited: then
        // our lock guards a file nobody reads any more, so start over on the new one.
        struct stat held;
        struct stat current;
        if (::fstat(fd, &held) != 0)
            return lastError();
        if (::stat(target.c_str(), &current) != 0 || current.st_ino != held.st_ino || current.st_dev != held.st_dev)
            continue;

        const auto dropPlaceholder = [&] {
            if (created && held.st_size == 0)
                ::unlink(target.c_str());
        };

        // A file the user made read-only is not replaced behind their back.
        if (!created && ::access(target.c_str(), W_OK) != 0) {
            const auto ec = lastError();
            return ec;
        }

        std::string content;
        if (const auto ec = readFrom(fd, content))
            return ec;
        const Edit result = edit(content);
        if (!result.content) {
            dropPlaceholder();
            return {};
        }

        if (result.keepOldAside) {
            const std::string aside = moveAside(target);
            if (aside.empty())
                return lastError();
            if (keptAsideAs)
                *keptAsideAs = aside;
            created = true; // the new file no longer inherits anything from the old one
        }

        std::string temporary;
        if (const auto ec =
                writeTemporary(target, *result.content, options.newFileMode, created ? nullptr : &held, temporary)) {
            dropPlaceholder();
            return ec;
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            const auto ec = lastError();
            ::unlink(temporary.c_str());
            dropPlaceholder();
            return ec;
        }
        syncDirectory(directoryOf(target));
        return {};
    }
}

} // namespace talvex::atomicfile
