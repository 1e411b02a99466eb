#pragma once

// Every file the program writes is replaced through this module, and its small stores
// are read through it. Plain C++ (the batch tool has no Qt); platform/atomicfile/
// qtatomicfile.h adapts it to QString and QIODevice.
//
// What every write guarantees:
// - The new content goes to a temporary file in the target's folder, created
//   exclusively (never through an existing name or link) with the final file's
//   permissions from its first byte, flushed to disk and renamed over the target. A
//   failed, cancelled or killed write leaves the old file as it was.
// - A temporary file whose writer died is removed by the next writer of that file.
// - A link at the target is followed only where the kernel's protected-links rule
//   would follow it: the link belongs to the user running the program, or its folder is
//   not both sticky and world-writable, or the link belongs to the folder's owner.
// - Only regular files are replaced; a folder, named pipe, device or socket is refused.
// - A file without any write permission bit is never replaced, not even by root, and a
//   replaced file keeps its permissions, and its owner and group where the user may
//   give them (root always may).
//
// Reads accept regular files only: a named pipe, device, socket or folder is refused at
// once, never waited on, and a store file above its size bound is refused too.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace talvex::atomicfile {

// The largest project or registry file read or written: larger ones are refused, so a
// damaged or hostile file can neither exhaust memory nor stall the program.
inline constexpr std::size_t StoreSizeLimit = std::size_t{64} << 20;

// Why a read or write failed. `reason` completes "Cannot write file <path>: " or
// "Cannot read file <path>: " in plain words ("access denied", "the disk is full",
// "it is a named pipe, not a file"); `code` is the system's error where there is one.
struct FileError
{
    std::error_code code;
    std::string reason;
    // The file is one this module refuses to read or replace (another user's link in a
    // shared folder, a named pipe, device or socket, a store above its size bound),
    // rather than one the system failed on.
    bool refused = false;

    explicit operator bool() const { return code || !reason.empty(); }
};

// The reason for a system error number, in the words of FileError::reason.
std::string reasonOfError(int error);

struct WriteOptions
{
    unsigned newFileMode = 0666; // a new file's permissions, before the umask
    bool createParentDirectories = false;
    unsigned directoryMode = 0700; // for folders created here
};

// A replacement written in pieces (a picture encoded band by band, say). Nothing is
// visible under the target's name until commit(); destroying the object or calling
// discard() without a commit removes the temporary file and leaves the target alone.
class Replacement
{
public:
    // Checks the target and creates the temporary file; nullptr with `error` set when
    // the target cannot be replaced.
    static std::unique_ptr<Replacement> start(const std::string &path, const WriteOptions &options, FileError &error);
    ~Replacement();
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;

    FileError write(std::string_view bytes);
    // Flushes the content to disk and renames it over the target.
    FileError commit();
    void discard();

    const std::string &path() const { return m_path; } // as given to start()

private:
    struct State;
    explicit Replacement(std::unique_ptr<State> state, std::string path);
    FileError flushBuffer();

    std::unique_ptr<State> m_state;
    std::string m_path;
};

// Replaces the file with `content` in one step.
FileError replaceFile(const std::string &path, std::string_view content, const WriteOptions &options = {});

// For a library that insists on writing to a path itself: path() names a file in a
// private folder (mode 0700) created beside the target, so nobody else can plant a
// link or read the half-written file there; commit() moves it over the target. The
// private folder and anything the library left in it go when the object does.
class StagedFile
{
public:
    static std::unique_ptr<StagedFile> start(const std::string &target, const WriteOptions &options, FileError &error);
    ~StagedFile();
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // Where the library writes: "<folder>/.<name>.<random>.tmpdir/<name>", same file
    // name and extension as the target.
    const std::string &path() const { return m_stagedPath; }
    FileError commit();
    void discard();

private:
    struct State;
    StagedFile(std::unique_ptr<State> state, std::string stagedPath);

    std::unique_ptr<State> m_state;
    std::string m_stagedPath;
};

// Whether `path` names a regular file (through links), looked at without opening it, so a
// named pipe is never waited on and a device never touched: the reason when it does not,
// "the file does not exist" (code ENOENT) for a missing one.
FileError checkRegularFile(const std::string &path);

// The whole file, when it is a regular file of at most `maxSize` bytes. A missing file
// gives nullopt with `error` clear; anything else that cannot be read gives nullopt
// with the reason.
std::optional<std::string> readFile(const std::string &path, std::size_t maxSize, FileError &error);

// How long an update waits for another program's lock on the file before it gives up.
// Our own updates hold it for one read and one write of a store of at most 64 MiB,
// well under a second even on a slow disk; longer means somebody keeps it on purpose or
// hangs, and the caller is told instead of waiting without end.
inline constexpr std::chrono::milliseconds DefaultLockWait{5000};

struct UpdateOptions : WriteOptions
{
    std::size_t maxSize = StoreSizeLimit; // the file read and the file written
    std::chrono::milliseconds lockWait = DefaultLockWait;
};

// What an update's edit decides.
struct Edit
{
    std::optional<std::string> content; // nullopt: leave the file as it is
    // The old file could not be understood: rename it to "<path>.damaged-<UTC time>"
    // before the new content takes its place, so a person can still look at it.
    bool keepOldAside = false;
};

// A locked read-modify-write of a small store. Takes an exclusive lock that is not on
// the file itself (".<name>.lock" beside it, removed again when done), so it covers
// the whole change, also while an unreadable file is moved aside. Reads the file
// (empty text when it does not exist) and calls `edit` with it; new content replaces
// the file as described above. Two programs updating the same file one after the other
// never lose each other's changes. When the old file was kept aside, its new path goes
// to `keptAsideAs`. A lock that another program keeps past `lockWait` fails the update
// with the reason "it is locked by another program" (`refused` set), the file untouched.
FileError update(const std::string &path, const std::function<Edit(const std::string &current)> &edit,
                 const UpdateOptions &options = {}, std::string *keptAsideAs = nullptr);

namespace testing {

// The steps of an update at which a test may hold the writer, to make a race with a
// second program happen exactly where it wants it.
enum class UpdateStep {
    Locked,    // the lock is held, nothing read yet
    KeptAside, // an unreadable file has just been renamed aside
};
void setUpdateHook(std::function<void(UpdateStep)> hook);

} // namespace testing

} // namespace talvex::atomicfile
