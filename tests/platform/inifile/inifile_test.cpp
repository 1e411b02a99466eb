/*
 * Exercises the project-file layer: IniFile reads and writes named sections of key=value lines,
 * and readValue and readSectionNames fill buffers the caller supplies. Reads are checked against
 * fixture files, and writes against the exact bytes left on disk, so line endings, spelling and
 * order all count. Refused names and values are told apart from failed writes by their messages.
 * Child processes running the writer helper save at the same time as each other, are killed during
 * a replacement, or are killed while holding the lock, and the file is then read back. The
 * root-only tests skip themselves for other users.
 */
#include "platform/inifile/inidocument.h"
#include "platform/inifile/inifile.h"
#include "platform/inifile/privateprofile.h"
#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using talvex::profile::IniFile;
using talvex::profile::ProfileError;

namespace {

using talvex::testing::ScratchFolder;

std::string fixture(const std::string &name)
{
    // TALVEX_TEST_DATA_DIR is a compile-time definition; fixtures are read there and never
    // written, and tests that change a file first copy it into a scratch folder.
    return std::string(TALVEX_TEST_DATA_DIR) + "/projects/" + name;
}

std::string contents(const std::string &path)
{
    return talvex::testing::fileContents(path);
}

void store(const std::string &path, const std::string &text)
{
    talvex::testing::writeFile(path, text);
}

// The same ten keys the writer helper uses, in the same order, so the expected file text can be
// built line by line.
const std::vector<std::string> ValueNames = {"val_MAC", "val_H",  "val_D", "val_dT", "val_M",
                                             "val_W0",  "val_Xf", "val_A", "val_F",  "val_U"};

std::vector<std::pair<std::string, std::string>> tenValues(const std::string &text)
{
    std::vector<std::pair<std::string, std::string>> values;
    for (const auto &name : ValueNames)
        values.emplace_back(name, text);
    return values;
}

// In the child, argv points into the strings of args, which stay valid in the child's copy of
// memory; args[0] must be the program's path, because execv does not search PATH.
pid_t spawn(const std::vector<std::string> &args)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (const auto &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int waitFor(pid_t pid)
{
    // The raw waitpid status is returned, so 0 means a normal exit with code 0, and a death by a
    // signal has to be decoded with WIFSIGNALED and WTERMSIG.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

} // namespace

TEST(IniFile, ReadsAFileInTheOriginalFunctionsStyle)
{
    const IniFile file(fixture("original_style.PRJ"));
    // Sections are listed in file order and spelled as written, while lookups below ignore case.
    EXPECT_EQ(file.readSections(), (std::vector<std::string>{"Stack A", "stack b"}));

    struct Case
    {
        const char *section;
        const char *key;
        const char *expected;
    } const cases[] = {
        {"Stack A", "val_MAC", "0.05"}, {"STACK a", "VAL_u", "3"}, // names match without regard to case
        {"Stack B", "val_MAC", "1,5"},                             // the decimal separator is kept as typed
        {"stack b", "val_H", ""},                                  // present but empty: empty text, not the default
        {"stack b", "val_U", "0"},                                 // missing: the default
        {"no such", "val_MAC", "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(file.readString(c.section, c.key, "0"), c.expected) << c.section << '/' << c.key;
    EXPECT_TRUE(file.sectionExists("STACK B"));
    // A section name must match whole; a prefix such as "Stack" does not count.
    EXPECT_FALSE(file.sectionExists("Stack"));
}

TEST(IniFile, ReadsAHandEditedFile)
{
    const IniFile file(fixture("hand_edited.PRJ"));
    // The header with no keys under it is still listed among the sections.
    EXPECT_EQ(file.readSections(), (std::vector<std::string>{"Boiler House", "Empty Header", "Only Bare", "Last"}));
    EXPECT_EQ(file.readString("boiler house", "val_MAC", "0"), "0.3");
    EXPECT_EQ(file.readString("boiler house", "val_H", "0"), "45");   // tabs around name and '='
    EXPECT_EQ(file.readString("boiler house", "val_D", "0"), "1.2");  // key written in capitals
    EXPECT_EQ(file.readString("boiler house", "val_dT", "0"), " 7 "); // quotes keep the blanks
    EXPECT_EQ(file.readString("boiler house", "val_M", "0"), "quoted");
    EXPECT_EQ(file.readString("boiler house", "val_W0", "0"), "0"); // commented out
    EXPECT_EQ(file.readString("boiler house", "no equals sign here", "x"), "x");
    EXPECT_EQ(file.readString("Last", "val_U", "0"), "9"); // last line without a line break
    // A header with nothing under it is listed but is no project; a bare name counts as a key.
    EXPECT_FALSE(file.sectionExists("Empty Header"));
    EXPECT_TRUE(file.sectionExists("Only Bare"));
    EXPECT_FALSE(file.sectionExists("stray"));
}

// A file created by the writes gets CRLF line endings, with keys in the order they were passed.
TEST(IniFile, NewFileHasCrlfLinesInTheOrderWritten)
{
    ScratchFolder dir;
    IniFile file(dir.file("talvex.PRJ"));
    std::vector<std::pair<std::string, std::string>> values;
    std::string expected = "[First]\r\n";
    for (std::size_t i = 0; i < ValueNames.size(); ++i) {
        values.emplace_back(ValueNames[i], std::to_string(i));
        expected += ValueNames[i] + '=' + std::to_string(i) + "\r\n";
    }
    file.writeStrings("First", values);
    EXPECT_EQ(contents(file.path()), expected);

    file.writeString("Second", "val_MAC", "7");
    // A write to a section that does not exist yet appends that section after everything already
    // in the file.
    EXPECT_EQ(contents(file.path()), expected + "[Second]\r\nval_MAC=7\r\n");
}

TEST(IniFile, WritesReplaceInPlaceAndLeaveTheRestOfTheFileAlone)
{
    ScratchFolder dir;
    const std::string path = dir.file("hand.PRJ");
    const std::string original = contents(fixture("hand_edited.PRJ"));
    store(path, original);
    IniFile file(path);

    file.writeString("BOILER HOUSE", "VAL_H", "46");  // replaced where it stands, key keeps its spelling
    file.writeString("boiler house", "val_U", "2");   // new key after the section's last key
    file.writeString("Empty header", "val_MAC", "1"); // a header without values gets its first
    file.writeString("last", "val_A", "5");           // the last line had no line break
    file.writeString("New One", "val_MAC", "8");      // new section at the end, header as typed

    // The expectation applies the same edits to the fixture's text, so any other byte the writes
    // changed would show up; the new lines end in "\n" like the fixture's own lines, and the last
    // line gets a line break before the appended text.
    std::string expected = original;
    // ASSERT_NE inside the lambda leaves only the lambda, but the failure is still recorded for
    // the test.
    const auto replace = [&expected](const std::string &from, const std::string &to) {
        const auto at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("\tval_H\t=\t45\n", "val_H=46\n");
    replace("no equals sign here\n", "no equals sign here\nval_U=2\n");
    replace("[Empty Header]\n", "[Empty Header]\nval_MAC=1\n");
    replace("val_U=9", "val_U=9\nval_A=5\n[New One]\nval_MAC=8\n");
    EXPECT_EQ(contents(path), expected);
}

TEST(IniFile, ValuesWithBlanksOrQuotesAtTheEndsReadBackExactly)
{
    ScratchFolder dir;
    IniFile file(dir.file("q.PRJ"));
    // The values start or end with blanks or quotes, or contain the equals sign, semicolon and
    // brackets.
    for (const std::string value : {" 5", "5 ", "\t", "'x'", "\"y\"", "\"", "a\"b", "=;[x]"}) {
        file.writeString("Q", "val_MAC", value);
        EXPECT_EQ(file.readString("Q", "val_MAC", "0"), value);
    }
    file.writeString("Q", "val_MAC", " 5");
    // A leading blank is kept by putting the whole value in double quotes on disk.
    EXPECT_NE(contents(file.path()).find("val_MAC=\" 5\"\r\n"), std::string::npos);
}

// Refused, in order: brackets, line breaks, emptiness or a leading blank in a section name; an
// equals sign, a leading semicolon or bracket, emptiness or a trailing blank in a key; a line
// break or NUL byte in a value.
TEST(IniFile, RefusesWhatWouldChangeTheFilesStructure)
{
    ScratchFolder dir;
    const std::string path = dir.file("r.PRJ");
    store(path, "[Keep]\r\nval_MAC=1\r\n");
    IniFile file(path);
    struct Case
    {
        std::string section, key, value;
    } const cases[] = {
        {"a]b", "k", "v"}, {"[a", "k", "v"},  {"a\r\nb", "k", "v"}, {"", "k", "v"},
        {" a", "k", "v"},  {"a", "k=x", "v"}, {"a", ";k", "v"},     {"a", "[k", "v"},
        {"a", "", "v"},    {"a", "k ", "v"},  {"a", "k", "1\n2"},   {"a", "k", std::string("1\0002", 3)},
    };
    for (const auto &c : cases) {
        try {
            file.writeString(c.section, c.key, c.value);
            ADD_FAILURE() << "accepted [" << c.section << "] " << c.key << '=' << c.value;
        } catch (const ProfileError &error) {
            // A refusal must not use the "Unable to write" text, which is kept for writes that
            // fail on disk.
            EXPECT_EQ(std::string(error.what()).find("Unable to write"), std::string::npos) << error.what();
        }
    }
    // One refused value in a set of ten leaves the whole set unwritten.
    auto values = tenValues("1");
    values.back().second = "3\r\n[Injected]";
    EXPECT_THROW(file.writeStrings("New", values), ProfileError);
    EXPECT_EQ(contents(path), "[Keep]\r\nval_MAC=1\r\n");
}

TEST(IniFile, UnwritableFileGivesTheUnableToWriteMessage)
{
    ScratchFolder dir;
    store(dir.file("plain"), "not a directory");
    // A regular file stands where the folder should be, so the path can never be created.
    IniFile file(dir.file("plain") + "/talvex.PRJ");
    try {
        file.writeString("P", "val_MAC", "1");
        FAIL() << "no error";
    } catch (const ProfileError &error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + file.path());
    }
    // Reading a file that cannot exist gives an empty list rather than an error.
    EXPECT_EQ(file.readSections(), std::vector<std::string>{});
}

TEST(IniFile, ValuesComeBackUpTo2047Characters)
{
    ScratchFolder dir;
    IniFile file(dir.file("long.PRJ"));
    const std::string longValue(3000, '7');
    file.writeString("L", "val_MAC", longValue);
    // Values longer than 2047 characters are stored, but only their first 2047 characters are read
    // back.
    EXPECT_EQ(file.readString("L", "val_MAC", "0"), longValue.substr(0, 2047));

    char buffer[4];
    // Four bytes hold three characters and the closing zero; the count returned leaves out the
    // zero.
    EXPECT_EQ(talvex::profile::readValue("L", "val_MAC", "0", buffer, sizeof buffer, file.path()), 3u);
    EXPECT_EQ(std::string(buffer), "777");
    // The default "ab  " loses its two trailing blanks, leaving two characters.
    EXPECT_EQ(talvex::profile::readValue("L", "missing", "ab  ", buffer, sizeof buffer, file.path()), 2u);
    EXPECT_EQ(std::string(buffer), "ab"); // a default loses its trailing blanks
}

TEST(IniFile, NameListsAreCutToTheBuffer)
{
    ScratchFolder dir;
    const std::string path = dir.file("names.PRJ");
    store(path, "[abc]\r\nk=1\r\n[de]\r\nk=1\r\n");
    struct Case
    {
        std::uint32_t size;
        std::uint32_t result;
        // The count is the bytes written before the closing zero: at size 7, "abc" and its zero
        // take four bytes and two must stay for the closing zeros, so only "d" fits and the count
        // is 5.
        std::string bytes; // the whole buffer after the call
    } const cases[] = {
        // everything fits: names, zero, untouched rest
        {10, 7, std::string("abc\0de\0\0\0", 10)},
        {8, 7, std::string("abc\0de\0\0", 8)},
        // "de" partly fits: cut, two zero bytes
        {7, 5, std::string("abc\0d\0\0", 7)},
        {5, 3, std::string("abc\0\0", 5)},
        {4, 2, std::string("ab\0\0", 4)},
        {2, 0, std::string("\0\0", 2)},
    };
    for (const auto &c : cases) {
        std::string buffer(c.size, '\0');
        EXPECT_EQ(talvex::profile::readSectionNames(buffer.data(), c.size, path), c.result) << c.size;
        EXPECT_EQ(buffer, c.bytes) << c.size;
    }

    // 16,384 bytes hold 1820 names of eight characters with their zero bytes and the
    // final zero byte; the next name is cut to two characters, the rest is left out.
    std::string many;
    // Numbering from 1000 gives every name four digits, so every name is eight characters; 1820 ×
    // 9 = 16,380 bytes leave four bytes for "Pr", its zero and the final zero.
    for (int i = 0; i < 2000; ++i)
        many += "[Proj" + std::to_string(1000 + i) + "]\r\nval_MAC=1\r\n";
    store(path, many);
    const auto sections = IniFile(path).readSections();
    ASSERT_EQ(sections.size(), 1821u);
    // Index 1819 is Proj plus 1000 + 1819.
    EXPECT_EQ(sections[1819], "Proj2819");
    EXPECT_EQ(sections[1820], "Pr");
}

TEST(IniFile, TwoProgramsSavingAtOnceLoseNothing)
{
    ScratchFolder dir;
    const std::string path = dir.file("shared.PRJ");
    constexpr int PerWriter = 60;
    // Both helpers start before either is waited for, so their saves of different sections overlap
    // on the same file.
    const pid_t first = spawn({TALVEX_INIFILE_WRITER, path, "Alpha", std::to_string(PerWriter)});
    const pid_t second = spawn({TALVEX_INIFILE_WRITER, path, "Beta", std::to_string(PerWriter)});
    ASSERT_EQ(waitFor(first), 0);
    ASSERT_EQ(waitFor(second), 0);

    const IniFile file(path);
    // All 120 sections must be present, so no save overwrote the file with a copy missing the
    // other writer's work.
    EXPECT_EQ(file.readSections().size(), 2u * PerWriter);
    for (const std::string prefix : {"Alpha", "Beta"}) {
        for (int i = 0; i < PerWriter; ++i) {
            const std::string section = prefix + std::to_string(i);
            for (const auto &key : ValueNames)
                ASSERT_EQ(file.readString(section, key, "missing"), prefix + '-' + std::to_string(i)) << section;
        }
    }
}

TEST(IniFile, WritersKilledMidWriteLeaveACompleteFileAndNoLeftovers)
{
    ScratchFolder dir;
    const std::string path = dir.file("killed.PRJ");
    // A large file makes each replacement take long enough for the kills to land inside it.
    std::string padding;
    for (int i = 0; i < 3000; ++i)
        padding += "[Pad" + std::to_string(i) + "]\r\nval_MAC=" + std::string(60, 'p') + "\r\n";
    store(path, padding);

    // A fixed seed repeats the same pauses of 20 to 60 milliseconds on every run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(0, 40);
    for (int round = 0; round < 15; ++round) {
        const pid_t writer = spawn({TALVEX_INIFILE_WRITER, path, "--forever", "Live"});
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + pause(random)));
        ::kill(writer, SIGKILL);
        waitFor(writer);

        const std::string text = contents(path);
        const IniFile file(path);
        const std::string counter = file.readString("Live", "val_MAC", "none");
        if (counter == "none")
            continue; // killed before its first replacement landed
        std::string expected = padding + "[Live]\r\n";
        for (const auto &key : ValueNames)
            expected += key + '=' + counter + "\r\n";
        // The file must be the padding followed by one complete Live section whose ten values
        // share one counter, never a mix of two saves or a cut-off file.
        ASSERT_EQ(text, expected) << "round " << round;
    }

    // The next writer finds what the killed ones left and removes it.
    ASSERT_EQ(waitFor(spawn({TALVEX_INIFILE_WRITER, path, "Done", "1"})), 0);
    // No temporary or lock file from the killed writers remains beside the project file.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"killed.PRJ"});
    EXPECT_EQ(IniFile(path).readString("Done0", "val_U", "none"), "Done-0");
}

TEST(IniFile, AFirstSaveKilledMidWayLeavesNoFile)
{
    ScratchFolder dir;
    const std::string path = dir.file("talvex.PRJ");
    // The helper raises SIGKILL once its update reaches the locked step, before any of its values
    // reach the file.
    const int status = waitFor(spawn({TALVEX_INIFILE_WRITER, path, "--die-when-locked", "P"}));
    // Death by SIGKILL shows that the hook fired; an ordinary return would have exited with 3.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_FALSE(fs::exists(path)) << "no empty project file";
    EXPECT_TRUE(IniFile(path).readSections().empty());
}

TEST(IniFile, ARootSaveNeverReplacesAReadOnlyFileAndKeepsTheOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "tests what root does";
    ScratchFolder dir;
    const std::string readOnly = dir.file("readonly.PRJ");
    const std::string users = dir.file("users.PRJ");
    for (const std::string &path : {readOnly, users}) {
        store(path, "[Old]\r\nval_MAC=1\r\n");
        // Giving the files to user 12345 and group 12346 means root is not their owner, so root's
        // save has to keep another user's ownership.
        ASSERT_EQ(::chown(path.c_str(), 12345, 12346), 0);
    }
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(users.c_str(), 0640), 0);

    try {
        // The mode 0444 set below makes the file read-only; root could still open it, but the save
        // must refuse and leave the contents as they were.
        IniFile(readOnly).writeStrings("New", tenValues("2"));
        ADD_FAILURE() << "root replaced a read-only file";
    } catch (const ProfileError &error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + readOnly);
    }
    EXPECT_EQ(contents(readOnly), "[Old]\r\nval_MAC=1\r\n");

    IniFile(users).writeStrings("New", tenValues("2"));
    struct stat info = {};
    ASSERT_EQ(::stat(users.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 12346u);
    // The file rewritten by the save still has its owner, group and mode 0640.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(IniFile(users).readString("New", "val_U", "none"), "2");
}

TEST(IniFile, AnotherUsersLinkInASharedFolderIsRefusedWithItsReason)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to plant another user's link";
    ScratchFolder dir;
    const std::string victim = dir.file("victim.PRJ");
    store(victim, "[Mine]\r\nval_MAC=1\r\n");
    const std::string shared = dir.file("shared");
    fs::create_directory(shared);
    // Mode 01777 makes the folder writable by everyone with the sticky bit, the kind of shared
    // folder the refusal message names.
    fs::permissions(shared, fs::perms(01777));
    const std::string link = shared + "/talvex.PRJ";
    fs::create_symlink(victim, link);
    // lchown changes the owner of the link itself, not of the file it points to.
    ASSERT_EQ(::lchown(link.c_str(), 12345, 12345), 0);

    try {
        IniFile(link).writeStrings("Planted", tenValues("x"));
        ADD_FAILURE() << "wrote through the link";
    } catch (const ProfileError &error) {
        EXPECT_EQ(std::string(error.what()),
                  "Unable to write to " + link + ": it is a link that belongs to another user in a shared folder");
    }
    // The file behind the link keeps its bytes.
    EXPECT_EQ(contents(victim), "[Mine]\r\nval_MAC=1\r\n");
}
