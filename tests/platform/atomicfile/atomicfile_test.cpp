/*
 * Exercises the atomic file layer (replaceFile, streamed Replacement, StagedFile, bounded readFile
 * and the locked update) and judges each outcome by the contents, modes and names left in a
 * ScratchFolder. The small helpers read, write and stat files directly, so the checks never go
 * through the code under test. Tests that must hand files or links to another owner need root and
 * skip otherwise. The tests with dying writers fork children and wait on them before they look at
 * the folder. Reasons are compared as exact strings, so rewording a message in the library breaks
 * these tests.
 */
#include "platform/atomicfile/atomicfile.h"
#include "tests/support/lockholder.h"
#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace talvex::atomicfile;

namespace {

using talvex::testing::fileContents;
using talvex::testing::ScratchFolder;

std::string contents(const std::string &path)
{
    return fileContents(path);
}

void store(const std::string &path, const std::string &text)
{
    talvex::testing::writeFile(path, text);
}

// lstat describes a link itself rather than its target; if the call fails, the zeroed struct
// reports mode 0, so checks such as S_ISFIFO come out false.
struct stat statOf(const std::string &path)
{
    struct stat info = {};
    ::lstat(path.c_str(), &info);
    return info;
}

// Only an effective uid of 0 can chown files and links to OtherUser, so the ownership tests skip
// without it.
bool isRoot()
{
    return ::geteuid() == 0;
}

// Another user for files and links that must not be ours.
constexpr uid_t OtherUser = 12345;
// OtherUser and OtherGroup are used only as numeric ids for chown, lchown, setuid and setgid.
constexpr gid_t OtherGroup = 12346;

} // namespace

TEST(AtomicFile, ReplacesInOneStepAndLeavesNothingBeside)
{
    ScratchFolder dir;
    const std::string path = dir.file("out.csv");
    // A FileError tests false when nothing went wrong, so ASSERT_FALSE here means the write
    // succeeded.
    ASSERT_FALSE(replaceFile(path, "first"));
    ASSERT_FALSE(replaceFile(path, "second"));
    EXPECT_EQ(contents(path), "second");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.csv"});

    // A streamed write that is given up, or dropped, leaves the old file alone.
    for (const bool explicitDiscard : {true, false}) {
        FileError error;
        // Both loop passes must leave only out.csv: one abandons the write through discard(), the
        // other only destroys the Replacement without committing.
        auto replacement = Replacement::start(path, {}, error);
        ASSERT_TRUE(replacement) << error.reason;
        ASSERT_FALSE(replacement->write(std::string(100000, 'x')));
        if (explicitDiscard)
            replacement->discard();
        replacement.reset();
        EXPECT_EQ(contents(path), "second");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"out.csv"});
    }
}

TEST(AtomicFile, ClearReasonsForWhatCannotBeWritten)
{
    ScratchFolder dir;
    store(dir.file("plain"), "x");
    fs::create_directory(dir.file("folder"));
    struct Case
    {
        std::string path;
        const char *reason;
    } const cases[] = {
        {dir.file("missing/out.bmp"), "the folder does not exist"},
        {dir.file("plain/out.bmp"), "a part of the path is not a folder"},
        {dir.file("folder"), "it is a folder"},
        {dir.file("folder/"), "it is a folder"},
        {"", "no file name given"},
    };
    for (const auto &c : cases) {
        const FileError error = replaceFile(c.path, "content");
        EXPECT_EQ(error.reason, c.reason) << c.path;
    }
    // The regular file that was used as a folder in a path stays untouched.
    EXPECT_EQ(contents(dir.file("plain")), "x");
}

TEST(AtomicFile, SpecialFilesAreRefusedAtOnceForReadingAndWriting)
{
    ScratchFolder dir;
    const std::string fifo = dir.file("talvex.PRJ");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir.file("socket");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    // bind puts the socket on disk at socketPath, giving the tests a socket file to be refused.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    // A read that waited for a writer on the pipe would never come back: fail instead.
    ::alarm(20);
    struct Case
    {
        std::string path;
        const char *reason;
    } const cases[] = {
        {fifo, "it is a named pipe, not a file"},
        {"/dev/zero", "it is a device, not a file"},
        {socketPath, "it is a socket, not a file"},
        {dir.path(), "it is a folder"},
    };
    for (const auto &c : cases) {
        FileError error;
        EXPECT_FALSE(readFile(c.path, StoreSizeLimit, error)) << c.path;
        EXPECT_EQ(error.reason, c.reason) << c.path;
        // A folder gets the expected reason but is not marked refused, unlike the pipe, the device
        // and the socket.
        const bool folder = c.path == dir.path(); // an ordinary failure, as it always was
        EXPECT_EQ(error.refused, !folder) << c.path;
        // /dev/zero is checked only for reading.
        if (c.path != "/dev/zero") {
            const FileError written = replaceFile(c.path, "x");
            EXPECT_EQ(written.reason, c.reason) << c.path;
            EXPECT_EQ(written.refused, !folder) << c.path;
        }
    }
    ::alarm(0);
    ::close(sock);
    // After every read and write attempt the pipe is still a pipe and has not been replaced by a
    // regular file.
    EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
}

TEST(AtomicFile, ReadsAreBoundedAndAMissingFileIsNoError)
{
    ScratchFolder dir;
    const std::string path = dir.file("store");
    FileError error;
    // A missing file yields nullopt with an empty FileError, not a failure.
    EXPECT_FALSE(readFile(path, 10, error));
    EXPECT_FALSE(error) << error.reason;

    store(path, "0123456789");
    EXPECT_EQ(readFile(path, 10, error), "0123456789");
    // A limit of 9 bytes on a 10-byte file is refused outright rather than cut short.
    EXPECT_EQ(readFile(path, 9, error), std::nullopt);
    EXPECT_TRUE(error.refused);
    EXPECT_EQ(error.reason, "it is larger than 9 bytes, the most this program reads");

    // The real bound, on a sparse file that costs no disk: refused without reading it.
    const std::string big = dir.file("big");
    // The comma expression first creates the file empty, then truncate extends it to one byte past
    // StoreSizeLimit without writing any data.
    ASSERT_EQ(::truncate((store(big, ""), big).c_str(), static_cast<off_t>(StoreSizeLimit) + 1), 0);
    EXPECT_EQ(readFile(big, StoreSizeLimit, error), std::nullopt);
    EXPECT_EQ(error.reason, "it is larger than 64 MiB, the most this program reads");
}

// With root as the writer, a link is followed unless it sits in a sticky folder that others may
// write and belongs neither to root nor to the folder's owner. Only the first case meets all of
// that; the other four are followed for one reason each: the link is root's own, it is the folder
// owner's, the folder is not sticky, or others cannot write the folder.
TEST(AtomicFile, LinksAreFollowedOnlyWhereTheProtectedLinksRuleWould)
{
    if (!isRoot())
        GTEST_SKIP() << "needs root to give links and folders to another user";
    struct Case
    {
        const char *what;
        fs::perms folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    } const cases[] = {
        {"another user's link in a sticky shared folder", fs::perms(01777), 0, OtherUser, false},
        {"our own link in a sticky shared folder", fs::perms(01777), 0, 0, true},
        {"the folder owner's link in their sticky shared folder", fs::perms(01777), OtherUser, OtherUser, true},
        {"another user's link in a shared folder that is not sticky", fs::perms(0777), 0, OtherUser, true},
        {"another user's link in a sticky folder others cannot write", fs::perms(01755), 0, OtherUser, true},
    };
    for (const auto &c : cases) {
        ScratchFolder dir;
        const std::string shared = dir.file("shared");
        const std::string victim = dir.file("victim.PRJ");
        store(victim, "precious");
        fs::create_directory(shared);
        const std::string link = shared + "/talvex.PRJ";
        fs::create_symlink(victim, link);
        // lchown changes the owner of the link and not of victim.PRJ; the same number is used as
        // the link's group.
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        fs::permissions(shared, c.folderMode);

        const FileError error = replaceFile(link, "new");
        if (c.followed) {
            EXPECT_FALSE(error) << c.what << ": " << error.reason;
            EXPECT_EQ(contents(victim), "new") << c.what;
        } else {
            EXPECT_TRUE(error.refused) << c.what;
            EXPECT_EQ(error.reason, "it is a link that belongs to another user in a shared folder") << c.what;
            EXPECT_EQ(contents(victim), "precious") << c.what;
            // The store's locked update keeps the same rule.
            const FileError updated = update(link, [](const std::string &) { return Edit{std::string("new")}; });
            EXPECT_TRUE(updated.refused) << c.what;
            EXPECT_EQ(contents(victim), "precious") << c.what;
        }
        EXPECT_TRUE(fs::is_symlink(link)) << c.what << ": the link itself stays";
    }
}

// Mode 0444 must stop replaceFile, update and StagedFile::start alike, even when the test runs as
// root, whom the kernel lets write anyway.
TEST(AtomicFile, AReadOnlyFileIsNeverReplacedNotEvenByRoot)
{
    ScratchFolder dir;
    const std::string path = dir.file("talvex.PRJ");
    store(path, "kept");
    ::chmod(path.c_str(), 0444);
    const FileError replaced = replaceFile(path, "lost");
    EXPECT_EQ(replaced.reason, "the file is read-only");
    const FileError updated = update(path, [](const std::string &) { return Edit{std::string("lost")}; });
    EXPECT_EQ(updated.reason, "the file is read-only");
    FileError started;
    EXPECT_FALSE(StagedFile::start(path, {}, started));
    EXPECT_EQ(started.reason, "the file is read-only");
    EXPECT_EQ(contents(path), "kept");
    // A refused write leaves no temporary file beside the target.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"talvex.PRJ"});
}

TEST(AtomicFile, AReplacedFileKeepsItsPermissionsOwnerAndGroup)
{
    if (!isRoot())
        GTEST_SKIP() << "needs root to give the file to another user";
    ScratchFolder dir;
    const std::string path = dir.file("talvex.PRJ");
    const std::string staged = dir.file("zones.gpkg");
    for (const std::string &file : {path, staged}) {
        store(file, "old");
        ASSERT_EQ(::chown(file.c_str(), OtherUser, OtherGroup), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    }
    ASSERT_FALSE(replaceFile(path, "by root"));
    // The update reads the replaced contents, so the final text is "by root and again", and
    // ownership must survive both writes.
    ASSERT_FALSE(update(path, [](const std::string &old) { return Edit{old + " and again"}; }));
    FileError error;
    auto stagedFile = StagedFile::start(staged, {}, error);
    ASSERT_TRUE(stagedFile) << error.reason;
    // The staged path is written directly, as an outside library would, and commit then moves it
    // onto the target.
    store(stagedFile->path(), "by root");
    ASSERT_FALSE(stagedFile->commit());

    for (const std::string &file : {path, staged}) {
        const struct stat info = statOf(file);
        EXPECT_EQ(info.st_uid, OtherUser) << file;
        EXPECT_EQ(info.st_gid, OtherGroup) << file;
        // Masking with 07777 compares the permission, setuid, setgid and sticky bits and ignores
        // the file type.
        EXPECT_EQ(info.st_mode & 07777, 0640u) << file;
    }
    EXPECT_EQ(contents(path), "by root and again");
    EXPECT_EQ(contents(staged), "by root");
}

TEST(AtomicFile, TheTemporaryFileHasTheFinalPermissionsFromItsFirstByte)
{
    ScratchFolder dir;
    const std::string existing = dir.file("registry.reg");
    store(existing, "private");
    ::chmod(existing.c_str(), 0600);
    struct Case
    {
        std::string path;
        WriteOptions options;
        unsigned expected;
    } const cases[] = {
        {existing, {}, 0600},
        {dir.file("new.reg"), {0600}, 0600},
    };
    for (const auto &c : cases) {
        FileError error;
        auto replacement = Replacement::start(c.path, c.options, error);
        ASSERT_TRUE(replacement) << error.reason;
        std::vector<std::string> temporaries;
        for (const auto &name : dir.names()) {
            if (name.find(".tmp") != std::string::npos)
                temporaries.push_back(name);
        }
        ASSERT_EQ(temporaries.size(), 1u);
        // A size of zero shows the mode was already set before any data went into the temporary
        // file.
        EXPECT_EQ(statOf(dir.file(temporaries.front())).st_size, 0) << "nothing written yet";
        EXPECT_EQ(statOf(dir.file(temporaries.front())).st_mode & 07777, c.expected) << c.path;
        ASSERT_FALSE(replacement->write("data"));
        ASSERT_FALSE(replacement->commit());
        EXPECT_EQ(statOf(c.path).st_mode & 07777, c.expected) << c.path;
    }
}

// A writer of `path` killed with its temporary file and its staging folder half done;
// true when it died so.
bool leaveADeadWriter(const std::string &path)
{
    // The child dies by SIGKILL, so no destructor runs to remove its temporary file or its staging
    // folder. Any failure to set them up exits with status 1 instead, and the function then
    // returns false.
    const pid_t dead = ::fork();
    if (dead == 0) {
        FileError error;
        auto replacement = Replacement::start(path, {}, error);
        auto staged = StagedFile::start(path, {}, error);
        if (!replacement || !staged || replacement->write(std::string(200000, 'd')))
            ::_exit(1);
        store(staged->path(), "half");
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(dead, &status, 0);
    return WIFSIGNALED(status);
}

TEST(AtomicFile, TheNextWriterRemovesTemporariesOfDeadWritersOnly)
{
    ScratchFolder dir;
    const std::string path = dir.file("map.png");
    ASSERT_FALSE(replaceFile(path, "old"));

    // A writer that is alive, holding its temporary file, and one that dies with its
    // temporary file and its staging folder half done.
    int toLive[2];
    int fromLive[2];
    ASSERT_EQ(::pipe(toLive), 0);
    ASSERT_EQ(::pipe(fromLive), 0);
    const pid_t live = ::fork();
    if (live == 0) {
        FileError error;
        auto replacement = Replacement::start(path, {}, error);
        // The child reports over fromLive whether its start succeeded, then blocks on toLive until
        // the parent lets it commit.
        char byte = replacement ? 'r' : 'x';
        [[maybe_unused]] auto put = ::write(fromLive[1], &byte, 1);
        [[maybe_unused]] auto got = ::read(toLive[0], &byte, 1); // until told to finish
        ::_exit(replacement && !replacement->write("live") && !replacement->commit() ? 0 : 1);
    }
    char ready = 0;
    ASSERT_EQ(::read(fromLive[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'r');

    ASSERT_TRUE(leaveADeadWriter(path));
    // Four entries: map.png, the live writer's temporary file, and the dead writer's temporary
    // file and staging folder.
    EXPECT_EQ(dir.names().size(), 4u) << "the target, the live writer's file and two dead leftovers";
    int status = 0;

    // This write must clear only the dead writer's two leftovers; removing the live one's
    // temporary would make its later commit fail.
    ASSERT_FALSE(replaceFile(path, "next"));
    EXPECT_EQ(dir.names().size(), 2u) << "the dead writer's leftovers are gone, the live one's file stays";

    ASSERT_EQ(::write(toLive[1], "g", 1), 1);
    ::waitpid(live, &status, 0);
    // Status 0 means the live writer's write and commit both succeeded after the other writes, so
    // its "live" replaces "next".
    EXPECT_EQ(status, 0);
    EXPECT_EQ(contents(path), "live");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"map.png"});
    for (int fd : {toLive[0], toLive[1], fromLive[0], fromLive[1]})
        ::close(fd);
}

// A killed write of one file leaves its temporary and its staging folder; the next write
// into the folder, of whatever file, clears them, and leaves alone what only looks alike.
TEST(AtomicFile, AWriteOfAnyFileClearsWhatDeadWritersLeftInItsFolder)
{
    ScratchFolder dir;
    ASSERT_TRUE(leaveADeadWriter(dir.file("field_SO2.tif")));
    store(dir.file(".notes.txt"), "kept");
    // The two look-alike names must survive the clearing, so the leftovers are recognised by more
    // than a leading dot or a .tmp ending.
    store(dir.file(".a.TOOSHORT.tmp"), "kept");
    ASSERT_EQ(dir.names().size(), 4u) << "two dead leftovers beside two look-alikes";

    // A write of an unrelated file in the same folder is enough to clear the leftovers of
    // field_SO2.tif.
    ASSERT_FALSE(replaceFile(dir.file("report.pdf"), "next"));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{".a.TOOSHORT.tmp", ".notes.txt", "report.pdf"}));
}

TEST(AtomicFile, AStagedFileIsWrittenInAPrivateFolderAndMovedIntoPlace)
{
    ScratchFolder dir;
    const std::string target = dir.file("zones.gpkg");
    store(target, "old");
    for (const bool commit : {false, true}) {
        FileError error;
        auto staged = StagedFile::start(target, {}, error);
        ASSERT_TRUE(staged) << error.reason;
        const fs::path path = staged->path();
        // The staged file keeps the target's name inside its own subfolder, so a library that goes
        // by the extension sees zones.gpkg.
        EXPECT_EQ(path.filename(), "zones.gpkg") << "the library sees the target's name and extension";
        EXPECT_EQ(path.parent_path().parent_path(), fs::path(dir.path()));
        const struct stat folder = statOf(path.parent_path().string());
        // The staging folder is private, mode 0700 and owned by the effective user.
        EXPECT_EQ(folder.st_mode & 07777, 0700u);
        EXPECT_EQ(folder.st_uid, ::geteuid());

        store(path.string(), "new");
        // A side file left next to the staged file must also vanish, whether the staged file is
        // committed or dropped.
        store(path.string() + "-journal", "a library's side file");
        if (commit) {
            ASSERT_FALSE(staged->commit());
        }
        staged.reset();
        EXPECT_EQ(contents(target), commit ? "new" : "old");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"zones.gpkg"});
    }

    FileError error;
    auto unwritten = StagedFile::start(target, {}, error);
    ASSERT_TRUE(unwritten);
    // Committing a staged file that was never created is an error and leaves the target as the
    // previous pass left it.
    EXPECT_EQ(unwritten->commit().reason, "nothing was written");
    EXPECT_EQ(contents(target), "new");
}

TEST(AtomicFile, UpdatesAreLockedAndLeaveNoLockBehind)
{
    ScratchFolder dir;
    const std::string path = dir.file("talvex.PRJ");
    ASSERT_FALSE(update(path, [](const std::string &old) {
        // A missing file reaches the edit as an empty string.
        EXPECT_EQ(old, "");
        return Edit{std::string("one")};
    }));
    // No change: the file stays as it was, and a missing file is not created.
    ASSERT_FALSE(update(path, [](const std::string &) { return Edit{}; }));
    ASSERT_FALSE(update(dir.file("untouched"), [](const std::string &) { return Edit{}; }));
    EXPECT_EQ(contents(path), "one");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"talvex.PRJ"});

    // An edit whose result would pass the bound is refused and changes nothing.
    UpdateOptions small;
    // "one two" would be 7 bytes, above the limit of 5, so the update is refused before anything
    // is written.
    small.maxSize = 5;
    const FileError error = update(
        path, [](const std::string &old) { return Edit{old + " two"}; }, small);
    EXPECT_TRUE(error.refused);
    EXPECT_EQ(contents(path), "one");
}

TEST(AtomicFile, AnotherProgramsLockIsWaitedForABoundedTimeOnly)
{
    ScratchFolder dir;
    const std::string path = dir.file("talvex.PRJ");
    // The lock sits beside the file as a hidden name ending in .lock, and LockHolder takes it as
    // another program would.
    const std::string lockPath = dir.file(".talvex.PRJ.lock");
    ASSERT_FALSE(replaceFile(path, "one"));
    UpdateOptions shortWait;
    shortWait.lockWait = std::chrono::milliseconds(300);
    const auto append = [](const std::string &old) { return Edit{old + " two"}; };

    {
        // Kept past the wait: the update gives up, changes nothing and leaves the other
        // program's lock file alone.
        talvex::testing::LockHolder holder(lockPath);
        ASSERT_TRUE(holder.held());
        const FileError error = update(path, append, shortWait);
        EXPECT_EQ(error.reason, "it is locked by another program");
        EXPECT_TRUE(error.refused);
        EXPECT_EQ(contents(path), "one");
        EXPECT_TRUE(fs::exists(lockPath));
    }
    {
        // Let go within the wait: the update goes through.
        talvex::testing::LockHolder holder(lockPath);
        ASSERT_TRUE(holder.held());
        // The release after 100 ms falls within the default wait, so this update is expected to
        // get the lock and succeed.
        std::thread releaser([&holder] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            holder.release();
        });
        const FileError error = update(path, append, UpdateOptions{});
        releaser.join();
        EXPECT_FALSE(error) << error.reason;
        EXPECT_EQ(contents(path), "one two");
    }
    // After both updates only the project file remains: the lock file the update took is gone.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"talvex.PRJ"});
}

TEST(AtomicFile, AnUpdateInAFolderWhereNothingMayBeMadeSaysAccessDenied)
{
    // A project file one may write, in a folder where one may not make files: neither
    // the lock nor the new file can be made there.
    ScratchFolder dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string folder = dir.file("shared");
    fs::create_directory(folder);
    const std::string path = folder + "/talvex.PRJ";
    store(path, "one");
    ::chmod(path.c_str(), 0666);
    ::chmod(folder.c_str(), 0555);
    // Root may make files anywhere: the update runs as another user then.
    const pid_t child = ::fork();
    if (child == 0) {
        // setgid must come before setuid, because once the uid is dropped the process may no
        // longer change its group; exit status 2 marks a failed drop.
        if (isRoot() && (::setgid(OtherGroup) != 0 || ::setuid(OtherUser) != 0))
            ::_exit(2);
        const FileError error = update(path, [](const std::string &old) { return Edit{old + " two"}; });
        ::_exit(error.reason == "access denied" ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    ::chmod(folder.c_str(), 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(contents(path), "one");
}
