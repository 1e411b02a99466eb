/*
 * Replaces files by writing a temporary or staged copy beside the target and renaming it into
 * place, and reads regular files under a size bound. Replacement buffers its writes and StagedFile
 * lets a library write into a private folder; both go through putInPlace on commit and remove
 * their leftovers in discard, which their destructors call. update wraps a read, an edit callback
 * and a replacement in a lock released by a scope guard, optionally renaming a damaged file aside
 * first. A process-wide hook lets tests pause update at named steps.
 */
#include "platform/atomicfile/atomicfile.h"

#include "platform/atomicfile/target.h"
#include "platform/atomicfile/temporaries.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvex::atomicfile {

using detail::systemError;
using detail::Target;

namespace {

// Both the Replacement buffer's size and the read chunk; a single write of at least this many
// bytes goes straight to the file.
constexpr std::size_t BufferSize = 64 * 1024;

std::mutex hookMutex;
std::function<void(testing::UpdateStep)> updateHook;

void reachStep(testing::UpdateStep step)
{
    // The hook is copied under the lock and called outside it, so a hook that blocks to stage a
    // race does not hold hookMutex, and a concurrent setUpdateHook cannot destroy it mid-call.
    std::function<void(testing::UpdateStep)> hook;
    {
        std::lock_guard lock(hookMutex);
        hook = updateHook;
    }
    if (hook)
        hook(step);
}

FileError writeAll(int fd, std::string_view data)
{
    // write may take only part of the data; the loop resumes after the bytes taken and retries on
    // EINTR, and empty data succeeds at once.
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return systemError(errno);
        }
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return {};
}

std::string sizeText(std::size_t bytes)
{
    constexpr std::size_t MiB = std::size_t{1} << 20;
    // Whole mebibytes are shown as such: StoreSizeLimit gives "64 MiB", while 1000 gives "1000
    // bytes".
    return bytes % MiB == 0 ? std::to_string(bytes / MiB) + " MiB" : std::to_string(bytes) + " bytes";
}

FileError tooLarge(std::size_t maxSize, const char *how = "is larger than")
{
    // Marked refused; with StoreSizeLimit the reason reads "it is larger than 64 MiB, the most
    // this program reads".
    return {std::error_code(EFBIG, std::generic_category()),
            std::string("it ") + how + ' ' + sizeText(maxSize) + ", the most this program reads", true};
}

// Reads an open regular file whole, refusing more than `maxSize` bytes.
FileError readOpenFile(int fd, std::size_t maxSize, std::string &content)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return systemError(errno);
    if (!S_ISREG(info.st_mode))
        return detail::notRegular(info.st_mode);
    // Checking the size before reading refuses an oversized file without allocating, and keeps the
    // reserve below at most maxSize.
    if (static_cast<std::uintmax_t>(info.st_size) > maxSize)
        return tooLarge(maxSize);
    content.clear();
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[BufferSize];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return systemError(errno);
        }
        if (got == 0)
            return {};
        // A file that grows while it is read is held to the same bound.
        if (content.size() + static_cast<std::size_t>(got) > maxSize)
            return tooLarge(maxSize);
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

// The fsync result is discarded, so a commit succeeds once the rename itself has.
void syncFolder(int folder)
{
    // Only a folder opened for reading can be synced; the rename is done either way.
    [[maybe_unused]] const int synced = ::fsync(folder);
}

// A new temporary file beside the target, with the final permissions from the first
// byte: the existing file's (set exactly by adoptIdentity, never wider meanwhile), or
// `newFileMode` through the umask for a new file.
FileError createTemporaryFor(const Target &target, unsigned newFileMode, FileDescriptor &file,
                             std::string &temporaryName)
{
    // Only the permission bits of an existing file go into the creation mode; setuid, setgid and
    // sticky bits are left out at creation.
    const mode_t mode = target.exists ? (target.info.st_mode & 0777) : newFileMode;
    if (auto error = detail::createTemporaryFile(target.folder.get(), target.name, mode, file, temporaryName))
        return error;
    // When adoptIdentity fails, the new temporary is unlinked and closed before returning, so no
    // stray file stays beside the target.
    if (auto error = detail::adoptIdentity(file.get(), target)) {
        ::unlinkat(target.folder.get(), temporaryName.c_str(), 0);
        file.reset();
        return error;
    }
    return {};
}

// The one way written content takes the target's place: it reaches the disk, it is
// still our file under `name` in `folder` (not one put there since), it is renamed over
// the target, and the folder's new entry reaches the disk too. On failure nothing has
// been renamed; the caller removes what it wrote.
FileError putInPlace(int file, int folder, const std::string &name, const Target &target)
{
    // Syncing before the rename keeps a crash from leaving the target's name on a file whose data
    // never reached the disk.
    if (::fsync(file) != 0)
        return systemError(errno);
    if (!detail::stillNamed(folder, name, file))
        return systemError(ENOENT);
    // Source and destination folders may differ: for StagedFile the source is the staging folder.
    if (::renameat(folder, name.c_str(), target.folder.get(), target.name.c_str()) != 0)
        return systemError(errno);
    syncFolder(target.folder.get());
    return {};
}

std::string damagedName(const std::string &name, int attempt)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    // The stamp is the UTC second, as "<name>.damaged-<YYYYMMDDTHHMMSSZ>"; later attempts within
    // that second append "-1", "-2" and so on.
    std::string aside = name + ".damaged-" + stamp;
    if (attempt > 0)
        aside += '-' + std::to_string(attempt);
    return aside;
}

// Renames the target aside under a name nothing has yet.
FileError moveAside(const Target &target, std::string &asideName)
{
    // RENAME_NOREPLACE makes the rename fail with EEXIST rather than overwrite an earlier aside
    // file; any other error stops at once, and after 1000 taken names the move gives up with
    // EEXIST.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        asideName = damagedName(target.name, attempt);
        if (::renameat2(target.folder.get(), target.name.c_str(), target.folder.get(), asideName.c_str(),
                        RENAME_NOREPLACE)
            == 0)
            return {};
        if (errno != EEXIST)
            return systemError(errno);
    }
    return systemError(EEXIST);
}

// Finds the file a write replaces, checks that it may be replaced, and clears away what
// dead writers left beside it.
FileError prepareTarget(const std::string &path, const WriteOptions &options, Target &target)
{
    if (auto error = detail::resolveTarget(path, options, target))
        return error;
    if (auto error = detail::checkWritable(target))
        return error;
    // Clearing is skipped when the folder cannot be read; the write goes ahead regardless.
    if (target.folderReadable)
        detail::removeDeadTemporaries(target.folder.get());
    return {};
}

std::string pathIn(const std::string &folder, const std::string &name)
{
    // Avoids a doubled slash at the root: "/" and "a" give "/a", "/home" and "a" give "/home/a".
    return folder == "/" ? "/" + name : folder + '/' + name;
}

} // namespace

std::string reasonOfError(int error)
{
    switch (error) {
    case ENOENT:
        return "the folder does not exist";
    case EACCES:
    case EPERM:
        return "access denied";
    case ENOSPC:
    case EDQUOT:
        return "the disk is full";
    case EROFS:
        return "the file system is read-only";
    case ENOTDIR:
        return "a part of the path is not a folder";
    case EISDIR:
        return "it is a folder";
    case ELOOP:
        return "it leads through too many links";
    case ENAMETOOLONG:
        return "the name is too long";
    case EFBIG:
        return "the file is too large";
    default:
        return std::strerror(error);
    }
}

// --- Replacement ---------------------------------------------------------------------

struct Replacement::State
{
    Target target;
    FileDescriptor file;
    std::string temporaryName;
    std::string buffer;
    // Set once the temporary has been renamed into place or removed; write and commit then return
    // EBADF and discard does nothing.
    bool finished = false;
};

Replacement::Replacement(std::unique_ptr<State> state, std::string path)
    : m_state(std::move(state))
    , m_path(std::move(path))
{
}

Replacement::~Replacement()
{
    // An uncommitted replacement removes its temporary here, so an early return or exception in
    // the caller leaves the target untouched.
    discard();
}

std::unique_ptr<Replacement> Replacement::start(const std::string &path, const WriteOptions &options, FileError &error)
{
    auto state = std::make_unique<State>();
    // A failing step leaves `error` set; the State and any descriptors it holds are freed on
    // return.
    if ((error = prepareTarget(path, options, state->target)))
        return nullptr;
    if ((error = createTemporaryFor(state->target, options.newFileMode, state->file, state->temporaryName)))
        return nullptr;
    state->buffer.reserve(BufferSize);
    return std::unique_ptr<Replacement>(new Replacement(std::move(state), path));
}

FileError Replacement::flushBuffer()
{
    const FileError error = writeAll(m_state->file.get(), m_state->buffer);
    m_state->buffer.clear();
    return error;
}

FileError Replacement::write(std::string_view bytes)
{
    if (m_state->finished)
        return systemError(EBADF);
    // Example: 60 KiB buffered plus 10 KiB arriving flushes the 60 KiB and buffers the 10 KiB; 70
    // KiB arriving flushes whatever is buffered and writes the 70 KiB directly.
    if (m_state->buffer.size() + bytes.size() > BufferSize) {
        if (const auto error = flushBuffer())
            return error;
        if (bytes.size() >= BufferSize)
            return writeAll(m_state->file.get(), bytes);
    }
    m_state->buffer.append(bytes);
    return {};
}

FileError Replacement::commit()
{
    if (m_state->finished)
        return systemError(EBADF);
    State &state = *m_state;
    // The buffered bytes go out first; if that or putInPlace fails, discard unlinks the temporary,
    // since putInPlace has renamed nothing then.
    FileError error = flushBuffer();
    if (!error)
        error = putInPlace(state.file.get(), state.target.folder.get(), state.temporaryName, state.target);
    if (error) {
        discard();
        return error;
    }
    // Set before closing, so the destructor's discard later leaves the name alone.
    state.finished = true;
    state.file.reset();
    return {};
}

void Replacement::discard()
{
    if (!m_state || m_state->finished)
        return;
    m_state->finished = true;
    ::unlinkat(m_state->target.folder.get(), m_state->temporaryName.c_str(), 0);
    m_state->file.reset();
}

FileError replaceFile(const std::string &path, std::string_view content, const WriteOptions &options)
{
    FileError error;
    auto replacement = Replacement::start(path, options, error);
    if (!replacement)
        return error;
    // The whole content goes through one write call, which writes it directly when it is at least
    // BufferSize; on failure the destructor removes the temporary.
    if ((error = replacement->write(content)))
        return error;
    return replacement->commit();
}

// --- StagedFile ----------------------------------------------------------------------

struct StagedFile::State
{
    Target target;
    FileDescriptor staging;
    std::string stagingName;
    bool finished = false;
};

StagedFile::StagedFile(std::unique_ptr<State> state, std::string stagedPath)
    : m_state(std::move(state))
    , m_stagedPath(std::move(stagedPath))
{
}

StagedFile::~StagedFile()
{
    discard();
}

std::unique_ptr<StagedFile> StagedFile::start(const std::string &target, const WriteOptions &options, FileError &error)
{
    auto state = std::make_unique<State>();
    if ((error = prepareTarget(target, options, state->target)))
        return nullptr;
    const Target &resolved = state->target;
    error = detail::createStagingFolder(resolved.folder.get(), resolved.name, state->staging, state->stagingName);
    if (error)
        return nullptr;
    // Example: folder "/data", staging folder ".map.png.x.tmpdir" and name "map.png" give
    // "/data/.map.png.x.tmpdir/map.png".
    const std::string staged = pathIn(pathIn(resolved.folderPath, state->stagingName), resolved.name);
    return std::unique_ptr<StagedFile>(new StagedFile(std::move(state), staged));
}

FileError StagedFile::commit()
{
    if (m_state->finished)
        return systemError(EBADF);
    State &state = *m_state;
    const Target &target = state.target;
    // O_NOFOLLOW refuses a link left in place of the written file and O_NONBLOCK keeps a named
    // pipe from blocking the open; fstat then rejects anything not regular.
    FileDescriptor written(
        ::openat(state.staging.get(), target.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    FileError error;
    struct stat info;
    if (!written.valid())
        error = errno == ENOENT ? FileError{std::error_code(ENOENT, std::generic_category()), "nothing was written"}
                                : systemError(errno);
    else if (::fstat(written.get(), &info) != 0)
        error = systemError(errno);
    else if (!S_ISREG(info.st_mode))
        error = detail::notRegular(info.st_mode);
    // adoptIdentity brings the written file in line with the target before it is synced and
    // renamed over it.
    if (!error)
        error = detail::adoptIdentity(written.get(), target);
    if (!error)
        error = putInPlace(written.get(), state.staging.get(), target.name, target);
    // The private folder goes either way, with whatever else the library left there.
    discard();
    return error;
}

void StagedFile::discard()
{
    if (!m_state || m_state->finished)
        return;
    m_state->finished = true;
    detail::removeStagingFolder(m_state->target.folder.get(), m_state->stagingName);
    m_state->staging.reset();
}

// --- Reading -------------------------------------------------------------------------

FileError checkRegularFile(const std::string &path)
{
    // Look before opening: opening a device can itself do something (a tape rewinds).
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return {std::error_code(ENOENT, std::generic_category()), "the file does not exist"};
        return systemError(errno);
    }
    if (!S_ISREG(info.st_mode))
        return detail::notRegular(info.st_mode);
    return {};
}

std::optional<std::string> readFile(const std::string &path, std::size_t maxSize, FileError &error)
{
    error = {};
    if (FileError problem = checkRegularFile(path)) {
        // A missing file is not an error for readFile: nullopt with `error` left clear.
        if (problem.code != std::errc::no_such_file_or_directory)
            error = std::move(problem);
        return std::nullopt;
    }
    // Non-blocking, in case a named pipe took the file's place since: it is then refused
    // by the check after opening instead of waiting for a writer.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // The file may vanish between the stat and the open; that too counts as missing rather than as
    // an error.
    if (!file.valid()) {
        if (errno != ENOENT)
            error = systemError(errno);
        return std::nullopt;
    }
    std::string content;
    if ((error = readOpenFile(file.get(), maxSize, content)))
        return std::nullopt;
    return content;
}

// --- Locked update -------------------------------------------------------------------

FileError update(const std::string &path, const std::function<Edit(const std::string &current)> &edit,
                 const UpdateOptions &options, std::string *keptAsideAs)
{
    Target target;
    if (auto error = detail::resolveTarget(path, options, target))
        return error;
    // Taken before anything is read, so the read, the edit and the write below form one step for
    // other updaters.
    FileDescriptor lock;
    if (auto error = detail::acquireLock(target.folder.get(), target.name, options.lockWait, lock))
        return error;
    // Releases the lock on every return below, the early error returns and an exception from
    // `edit` included.
    struct Unlock
    {
        Target &target;
        FileDescriptor &lock;
        ~Unlock() { detail::releaseLock(target.folder.get(), target.name, lock); }
    } unlock{target, lock};
    reachStep(testing::UpdateStep::Locked);
    if (target.folderReadable)
        detail::removeDeadTemporaries(target.folder.get());

    // What is at the name now, under the lock: nobody else changes it until we are done.
    std::string current;
    FileDescriptor file(
        ::openat(target.folder.get(), target.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.valid()) {
        // target.info is refreshed from the file actually opened, replacing what resolveTarget saw
        // before the lock was held.
        if (::fstat(file.get(), &target.info) != 0)
            return systemError(errno);
        target.exists = true;
        if (auto error = readOpenFile(file.get(), options.maxSize, current))
            return error;
        // Checked after the read against the fresh info, so a file made read-only while the lock
        // was awaited is still refused.
        if (auto error = detail::checkWritable(target))
            return error;
    } else if (errno == ENOENT) {
        target.exists = false;
    } else if (errno == ELOOP) {
        // A link was put at the name after we looked: not one we chose to follow.
        return {std::error_code(ELOOP, std::generic_category()), "it was replaced by a link while being written", true};
    } else {
        return systemError(errno);
    }
    file.reset();

    const Edit result = edit(current);
    // An edit returning no content ends the update successfully, with the file untouched.
    if (!result.content)
        return {};
    // The new content is held to the same bound as the read, so an update never writes a file it
    // could not read back.
    if (result.content->size() > options.maxSize) {
        return tooLarge(options.maxSize, "would grow beyond");
    }

    if (result.keepOldAside && target.exists) {
        std::string asideName;
        if (auto error = moveAside(target, asideName))
            return error;
        if (keptAsideAs)
            *keptAsideAs = pathIn(target.folderPath, asideName);
        target.exists = false; // the new file inherits nothing from the damaged one
        reachStep(testing::UpdateStep::KeptAside);
    }

    FileDescriptor temporary;
    std::string temporaryName;
    if (auto error = createTemporaryFor(target, options.newFileMode, temporary, temporaryName))
        return error;
    // The content is written whole, unbuffered; on any failure the temporary is unlinked and the
    // target stays as it was, or stays absent when it was moved aside.
    FileError error = writeAll(temporary.get(), *result.content);
    if (!error)
        error = putInPlace(temporary.get(), target.folder.get(), temporaryName, target);
    if (error)
        ::unlinkat(target.folder.get(), temporaryName.c_str(), 0);
    return error;
}

namespace testing {

// Applies to every later update in the process; an empty function turns the hook off.
void setUpdateHook(std::function<void(UpdateStep)> hook)
{
    std::lock_guard lock(hookMutex);
    updateHook = std::move(hook);
}

} // namespace testing

} // namespace talvex::atomicfile
