/*
 * Exercises the registry store, which keeps a tree of keys and values in a .reg text file under
 * XDG_CONFIG_HOME/talvex. The fixture points that variable at a fresh scratch folder before each
 * test, and after each test checks that every key handle was closed. Through the handle functions,
 * the tests cover case-insensitive paths, access rules, the size-then-data query protocol, exact
 * round trips of each value kind, hand-edited and damaged files, and concurrent writers. Those
 * writers are child processes, and one test makes one run at the moment a damaged file is moved
 * aside. The RegistryFile tests call RegDocument and lookUpKey directly on text, without the
 * store.
 */
#include "platform/atomicfile/atomicfile.h"
#include "platform/registry/regfile.h"
#include "platform/registry/registry.h"
#include "tests/support/boundedchild.h"
#include "tests/support/lockholder.h"
#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace talvex::registry;

namespace {

std::string contents(const std::string &path)
{
    return talvex::testing::fileContents(path);
}

// The bytes of `text`, with a trailing NUL only when the view counts it, as string_view("P\0", 2)
// does.
std::vector<std::uint8_t> bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

// Every test gets its own empty configuration directory, so the store starts empty.
class RegistryStore : public ::testing::Test
{
protected:
    // The last argument 1 overwrites any XDG_CONFIG_HOME already set, so the store never touches
    // the real configuration.
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1); }
    void TearDown() override
    {
        // Every handle a test opens has to be closed again by the end of that test.
        EXPECT_EQ(openHandleCount(), 0u) << "a test left a key open";
        ::unsetenv("XDG_CONFIG_HOME");
    }
    std::string storeFile() const { return m_dir + "/talvex/registry.reg"; }

    // Opens or creates a key for reading and writing; on failure the EXPECT records the status and
    // the returned key stays 0.
    Key create(const char *path, std::uint32_t *disposition = nullptr)
    {
        Key key = 0;
        EXPECT_EQ(createKey(CurrentUser, path, 0, OptionNonVolatile, ReadAccess | WriteAccess, &key, disposition),
                  Success);
        return key;
    }

    // The ASSERT returns only from this helper, so the calling test goes on after a failed write.
    void set(Key key, const char *name, std::uint32_t type, const std::vector<std::uint8_t> &data)
    {
        ASSERT_EQ(setValue(key, name, 0, type, data.data(), static_cast<std::uint32_t>(data.size())), Success);
    }

    // Declared before m_dir, so the scratch folder already exists when m_dir is set from its path.
    talvex::testing::ScratchFolder m_scratch;
    std::string m_dir = m_scratch.path();
};

} // namespace

// A read must create nothing: neither the store file nor its folder.
TEST_F(RegistryStore, OpeningAMissingKeyFailsAndCreatesNothing)
{
    Key key = 0;
    EXPECT_EQ(openKey(CurrentUser, "Software\\Morvanek", 0, ReadAccess, &key), FileNotFound);
    EXPECT_FALSE(fs::exists(storeFile()));
    EXPECT_FALSE(fs::exists(m_dir + "/talvex"));
}

TEST_F(RegistryStore, CreateMakesEveryKeyOnTheWayAndKeepsTheirCase)
{
    std::uint32_t disposition = 0;
    Key key = create("Software\\Morvanek", &disposition);
    EXPECT_EQ(disposition, CreatedNewKey);
    EXPECT_EQ(closeKey(key), Success);
    // "Software" has no line of its own: its sub-key's line makes it when the file is read.
    EXPECT_EQ(contents(storeFile()), "Windows Registry Editor Version 5.00\r\n\r\n"
                                     "[HKEY_CURRENT_USER\\Software\\Morvanek]\r\n\r\n");
    // The store file is readable and writable by its owner alone.
    EXPECT_EQ(fs::status(storeFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // The existing key is found whatever its letter case, Sub is created under it, and the file
    // keeps the spelling first used.
    key = create("SOFTWARE\\morvanek\\Sub", &disposition);
    EXPECT_EQ(disposition, CreatedNewKey);
    closeKey(key);
    key = create("software\\MORVANEK", &disposition);
    EXPECT_EQ(disposition, OpenedExistingKey);
    closeKey(key);
    EXPECT_NE(contents(storeFile()).find("[HKEY_CURRENT_USER\\Software\\Morvanek\\Sub]\r\n"), std::string::npos);

    // "SOFTWARE" opens although no line names it alone; it is implied by its sub-key's line.
    for (const char *path : {"software\\morvanek", "SOFTWARE"}) {
        EXPECT_EQ(openKey(CurrentUser, path, 0, ReadAccess, &key), Success) << path;
        EXPECT_EQ(closeKey(key), Success);
    }
}

TEST_F(RegistryStore, HandlesFollowTheSystemsRules)
{
    const Key parent = create("Software\\Morvanek");
    Key child = 0;
    // A path relative to an open key, and an empty path that opens the key itself again.
    EXPECT_EQ(createKey(parent, "Child", 0, OptionNonVolatile, ReadAccess, &child, nullptr), Success);
    Key again = 0;
    // An empty path opens the same key again under a new handle, which makes three handles open.
    EXPECT_EQ(openKey(child, "", 0, ReadAccess, &again), Success);
    EXPECT_NE(again, child);
    EXPECT_EQ(openHandleCount(), 3u);

    const std::uint8_t one[] = {'1', 0};
    // The child was opened with ReadAccess only, so writing through it is refused.
    EXPECT_EQ(setValue(child, "v", 0, TypeText, one, 2), AccessDenied); // opened for reading only
    EXPECT_EQ(setValue(parent, "v", 0, TypeText, one, 2), Success);
    Key none = 0;
    EXPECT_EQ(openKey(LocalMachine, "Software", 0, ReadAccess, &none), AccessDenied);

    // A leading, doubled or trailing backslash, or a control character, makes the path invalid; a
    // well-formed path that is absent gives FileNotFound instead.
    struct Case
    {
        const char *path;
        Status expected;
    } const paths[] = {{"\\Software", InvalidParameter},
                       {"Software\\\\Morvanek", InvalidParameter},
                       {"Software\\", InvalidParameter},
                       {"Soft\nware", InvalidParameter},
                       {"Missing", FileNotFound}};
    for (const auto &c : paths)
        EXPECT_EQ(openKey(CurrentUser, c.path, 0, ReadAccess, &none), c.expected) << c.path;

    EXPECT_EQ(closeKey(again), Success);
    EXPECT_EQ(closeKey(child), Success);
    // Closing a handle twice is refused, while closing the predefined CurrentUser root succeeds.
    EXPECT_EQ(closeKey(child), InvalidHandle);
    EXPECT_EQ(closeKey(parent), Success);
    EXPECT_EQ(closeKey(CurrentUser), Success);
    std::uint32_t size = 0;
    // Handle 0 and a handle already closed both give InvalidHandle.
    EXPECT_EQ(queryValue(0, "v", nullptr, nullptr, nullptr, &size), InvalidHandle);
    EXPECT_EQ(queryValue(parent, "v", nullptr, nullptr, nullptr, &size), InvalidHandle);
}

TEST_F(RegistryStore, QueryGivesSizeAndTypeThenData)
{
    const Key key = create("Software\\Morvanek");
    set(key, "talvex.prj", TypeText, bytes(std::string_view("Stack A", 8)));

    // 99 is a sentinel that only shows the call wrote the type.
    std::uint32_t type = 99;
    std::uint32_t size = 0;
    // Value names match whatever their letter case; a null data pointer asks for the type and size
    // alone.
    EXPECT_EQ(queryValue(key, "TALVEX.PRJ", nullptr, &type, nullptr, &size), Success);
    EXPECT_EQ(type, TypeText);
    EXPECT_EQ(size, 8u);

    std::uint8_t small[4];
    size = sizeof small;
    // A 4-byte buffer is too small, so the call gives MoreData and puts the needed 8 bytes in
    // `size`.
    EXPECT_EQ(queryValue(key, "talvex.prj", nullptr, &type, small, &size), MoreData);
    EXPECT_EQ(size, 8u);

    std::uint8_t buffer[16] = {};
    size = sizeof buffer;
    EXPECT_EQ(queryValue(key, "talvex.prj", nullptr, &type, buffer, &size), Success);
    EXPECT_EQ(size, 8u);
    // The stored data ends with its own NUL, so the buffer reads back as a C string.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer)), "Stack A");

    EXPECT_EQ(queryValue(key, "missing", nullptr, &type, nullptr, &size), FileNotFound);
    closeKey(key);
}

// Text with a single closing NUL is written as a quoted, escaped string. Text with an inner NUL,
// no closing NUL, no bytes, a byte that is not UTF-8, or a tab is written as hex(1). Expandable
// text is always hex(2). Four number bytes 2a 00 00 80 read little-endian as dword:8000002a, while
// three bytes fall back to hex(4). An unknown type shows its number in hex, and the empty name is
// written as @.
TEST_F(RegistryStore, EveryValueSurvivesTheFileExactly)
{
    struct Case
    {
        const char *name;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
        const char *line; // how the file shows it
    } const cases[] = {
        {"plain", TypeText, bytes(std::string_view("a \"q\" \\ b\0", 10)), "\"plain\"=\"a \\\"q\\\" \\\\ b\""},
        {"utf8", TypeText, bytes(std::string_view("K\xC3\xA4se\0", 6)), "\"utf8\"=\"K\xC3\xA4se\""},
        {"inner zero", TypeText, bytes(std::string_view("ab\0cd\0", 6)), "\"inner zero\"=hex(1):61,62,00,63,64,00"},
        {"no end", TypeText, bytes("abc"), "\"no end\"=hex(1):61,62,63"},
        {"empty", TypeText, {}, "\"empty\"=hex(1):"},
        {"latin1", TypeText, bytes(std::string_view("\xE9\0", 2)), "\"latin1\"=hex(1):e9,00"},
        {"tab", TypeText, bytes(std::string_view("a\tb\0", 4)), "\"tab\"=hex(1):61,09,62,00"},
        {"expand", TypeExpandText, bytes(std::string_view("%HOME%\0", 7)), "\"expand\"=hex(2):25,48,4f,4d,45,25,00"},
        {"number", TypeNumber, {0x2a, 0, 0, 0x80}, "\"number\"=dword:8000002a"},
        {"short number", TypeNumber, {1, 2, 3}, "\"short number\"=hex(4):01,02,03"},
        {"binary", TypeBinary, {0, 0xff}, "\"binary\"=hex:00,ff"},
        {"odd type", 0x12345, {7}, "\"odd type\"=hex(12345):07"},
        {"", TypeNone, {}, "@=hex(0):"},
    };
    const Key key = create("Software\\Kinds");
    for (const auto &c : cases)
        set(key, c.name, c.type, c.data);
    closeKey(key);

    const std::string text = contents(storeFile());
    // Each line must stand alone, with CR LF on both sides, and not merely occur inside another
    // line.
    for (const auto &c : cases)
        EXPECT_NE(text.find(std::string("\r\n") + c.line + "\r\n"), std::string::npos) << c.line;

    Key reopened = 0;
    ASSERT_EQ(openKey(CurrentUser, "Software\\Kinds", 0, ReadAccess, &reopened), Success);
    // After reopening, each value must come back with the same type and the same bytes.
    for (const auto &c : cases) {
        std::uint32_t type = 0;
        std::uint8_t buffer[64];
        std::uint32_t size = sizeof buffer;
        ASSERT_EQ(queryValue(reopened, c.name, nullptr, &type, buffer, &size), Success) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + size), c.data) << c.name;
    }
    closeKey(reopened);
}

// The file starts with a UTF-8 byte-order mark and uses LF breaks; it has a comment line, spaces
// around "=", and a hex list continued on the next line after a backslash.
TEST_F(RegistryStore, ReadsAFileWrittenByHand)
{
    fs::create_directories(m_dir + "/talvex");
    std::ofstream(storeFile(), std::ios::binary)
        << "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n"
           "; edited by hand, LF line breaks\n"
           "[HKEY_CURRENT_USER\\Software\\Morvanek]\n"
           "\"talvex.prj\" = \"Boiler House\"\n"
           "\"long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
           "  16,17\n";
    Key key = 0;
    ASSERT_EQ(openKey(CurrentUser, "Software\\Morvanek", 0, ReadAccess, &key), Success);
    char buffer[32] = {};
    std::uint32_t size = sizeof buffer;
    EXPECT_EQ(queryValue(key, "talvex.prj", nullptr, nullptr, reinterpret_cast<std::uint8_t *>(buffer), &size),
              Success);
    EXPECT_EQ(std::string(buffer), "Boiler House");
    size = sizeof buffer;
    EXPECT_EQ(queryValue(key, "long", nullptr, nullptr, reinterpret_cast<std::uint8_t *>(buffer), &size), Success);
    // 22 bytes (00–15) on the first line plus 16 and 17 on the continued line give 24, the last of
    // them 0x17.
    EXPECT_EQ(size, 24u);
    EXPECT_EQ(buffer[23], 0x17);
    closeKey(key);
}

TEST_F(RegistryStore, ADamagedFileIsKeptAsideAndTheProgramGoesOn)
{
    fs::create_directories(m_dir + "/talvex");
    // The key's bracket is never closed and the value is not valid, so the file cannot be parsed.
    const std::string damaged =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\r\n\"x\"=garbage\r\n";
    std::ofstream(storeFile(), std::ios::binary) << damaged;

    Key key = 0;
    // An unreadable store reads as empty, so the key is reported missing.
    EXPECT_EQ(openKey(CurrentUser, "Software", 0, ReadAccess, &key), FileNotFound);
    EXPECT_EQ(contents(storeFile()), damaged); // reading never touches it

    // The first write after that moves the damaged file aside and writes a new store.
    key = create("Software\\Morvanek");
    set(key, "talvex.prj", TypeText, bytes(std::string_view("P\0", 2)));
    closeKey(key);

    std::vector<std::string> aside;
    for (const auto &entry : fs::directory_iterator(m_dir + "/talvex")) {
        // rfind(…, 0) == 0 tests for a name that starts with this prefix.
        if (entry.path().filename().string().rfind("registry.reg.damaged-", 0) == 0)
            aside.push_back(entry.path().string());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(contents(aside.front()), damaged);
    EXPECT_NE(contents(storeFile()).find("\"talvex.prj\"=\"P\""), std::string::npos);
}

TEST_F(RegistryStore, TwoProgramsWritingAtOnceLoseNothing)
{
    constexpr int PerWriter = 40;
    // The child runs the writer helper with a prefix and a count; if execl fails, it exits with
    // 127 so its status is not 0.
    const auto spawn = [](const char *prefix) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(TALVEX_REGISTRY_WRITER, TALVEX_REGISTRY_WRITER, prefix, std::to_string(PerWriter).c_str(),
                    static_cast<char *>(nullptr));
            ::_exit(127);
        }
        return pid;
    };
    const pid_t first = spawn("a");
    const pid_t second = spawn("b");
    int status = 0;
    ::waitpid(first, &status, 0);
    // A status of 0 means the child ran to the end and exited with code 0.
    EXPECT_EQ(status, 0);
    ::waitpid(second, &status, 0);
    EXPECT_EQ(status, 0);

    Key key = 0;
    // Each writer should leave values named by its prefix and a number, each holding "value of "
    // and that name; all 80 must be present.
    ASSERT_EQ(openKey(CurrentUser, "Software\\Talvex Test", 0, ReadAccess, &key), Success);
    for (const char *prefix : {"a", "b"}) {
        for (int i = 0; i < PerWriter; ++i) {
            const std::string name = prefix + std::to_string(i);
            char buffer[64] = {};
            std::uint32_t size = sizeof buffer;
            ASSERT_EQ(queryValue(key, name.c_str(), nullptr, nullptr, reinterpret_cast<std::uint8_t *>(buffer), &size),
                      Success)
                << name;
            EXPECT_EQ(std::string(buffer), "value of " + name);
        }
    }
    closeKey(key);
}

namespace {

pid_t spawnWriter(const char *prefix, int count)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(TALVEX_REGISTRY_WRITER, TALVEX_REGISTRY_WRITER, prefix, std::to_string(count).c_str(),
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// True once `pid` has the lock file open: it then tries the lock until this program lets
// go of it.
bool waitsForTheLock(pid_t pid, const std::string &lockFile)
{
    // The error_code overloads keep this from throwing: a process that has ended leaves no fd
    // folder to list, so the answer is false.
    std::error_code error;
    for (const auto &entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        if (fs::read_symlink(entry.path(), unreadable) == lockFile)
            return true;
    }
    return false;
}

} // namespace

TEST_F(RegistryStore, ASecondProgramWritingWhileADamagedFileIsMovedAsideLosesNothing)
{
    fs::create_directories(m_dir + "/talvex");
    // The file has a valid header but an unclosed bracket, so it is damaged.
    std::ofstream(storeFile(), std::ios::binary) << "Windows Registry Editor Version 5.00\r\n[damaged";

    // This program moves the damaged file aside; right then, a second program writes. This
    // one is held there until the second has either written its value or is waiting for
    // the lock, whichever the store lets it do.
    pid_t second = -1;
    int secondStatus = -1;
    talvex::atomicfile::testing::setUpdateHook([&](talvex::atomicfile::testing::UpdateStep step) {
        // The hook acts only at the KeptAside step and only once; `second` stays set afterwards,
        // so it cannot start a second child.
        if (step != talvex::atomicfile::testing::UpdateStep::KeptAside || second != -1)
            return;
        second = spawnWriter("b", 1);
        for (;;) {
            // Polls every millisecond until the child has either exited or holds the lock file
            // open; WNOHANG keeps the first test from blocking.
            if (::waitpid(second, &secondStatus, WNOHANG) == second
                || waitsForTheLock(second, m_dir + "/talvex/.registry.reg.lock"))
                return;
            ::usleep(1000);
        }
    });
    Key key = create("Software\\Talvex Test");
    // Cleared before further writes, so the hook and its capture of locals cannot run again.
    talvex::atomicfile::testing::setUpdateHook({});
    ASSERT_GT(second, 0) << "the damaged file was not moved aside";
    set(key, "a0", TypeText, bytes(std::string_view("first\0", 6)));
    closeKey(key);
    // −1 means the child was not reaped in the hook and is waited for here.
    if (secondStatus == -1)
        ::waitpid(second, &secondStatus, 0);
    ASSERT_EQ(secondStatus, 0);

    ASSERT_EQ(openKey(CurrentUser, "Software\\Talvex Test", 0, ReadAccess, &key), Success);
    std::uint32_t size = 0;
    EXPECT_EQ(queryValue(key, "a0", nullptr, nullptr, nullptr, &size), Success);
    // Both processes' values must survive: this process's a0 and the child's b0.
    EXPECT_EQ(queryValue(key, "b0", nullptr, nullptr, nullptr, &size), Success) << "the second program's write";
    closeKey(key);
}

TEST_F(RegistryStore, AKeyManyLevelsDeepCostsTimeAndMemoryInProportionToItsFile)
{
    // One key 2,000,000 levels down: a file of 4 MB, each key two bytes of it.
    constexpr int Levels = 2000000;
    // "k" followed by 1,999,999 "\k" pieces gives 3,999,999 characters, about 4 MB.
    std::string sub = "k";
    sub.reserve(2 * Levels);
    for (int level = 1; level < Levels; ++level)
        sub += "\\k";
    fs::create_directories(m_dir + "/talvex");
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + sub + "]\r\n\"v\"=\"deep\"\r\n\r\n";
    std::ofstream(storeFile(), std::ios::binary) << text;

    // Held to 192 MiB of address space, 48 bytes for each byte of the file: reading the
    // key, writing a value beside it, and remembering a project as the program does.
    ASSERT_TRUE(talvex::testing::succeedsWithin(192, [&sub] {
        Key key = 0;
        char value[8] = {};
        std::uint32_t size = sizeof value;
        const std::uint8_t word[] = {'w', 0};
        // The && chain stops at the first step that fails, and the lambda returns false.
        const bool deep =
            openKey(CurrentUser, sub.c_str(), 0, ReadAccess | WriteAccess, &key) == Success
            && queryValue(key, "v", nullptr, nullptr, reinterpret_cast<std::uint8_t *>(value), &size) == Success
            && std::string(value) == "deep" && setValue(key, "w", 0, TypeText, word, 2) == Success
            && closeKey(key) == Success;
        // A second key, written after the deep one, must also succeed within the memory cap.
        return deep
               && createKey(CurrentUser, "Software\\Morvanek", 0, OptionNonVolatile, ReadAccess | WriteAccess, &key,
                            nullptr)
                      == Success
               && setValue(key, "talvex.prj", 0, TypeText, word, 2) == Success && closeKey(key) == Success;
    }));
    const std::string written = contents(storeFile());
    // At most 200 bytes longer than the original: the deep path is written out once, not once per
    // level.
    EXPECT_LT(written.size(), text.size() + 200);
    EXPECT_NE(written.find("\"w\"=\"w\""), std::string::npos);
    EXPECT_NE(written.find("[HKEY_CURRENT_USER\\Software\\Morvanek]\r\n\"talvex.prj\"=\"w\""), std::string::npos);
}

TEST(RegistryFile, WritingIsAFixedPointOfReading)
{
    const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_CURRENT_USER\\b]\r\n\r\n"
                             "[HKEY_CURRENT_USER\\A\\c]\r\n\"x\"=dword:00000001\r\n\r\n";
    // parse gives an empty result for text it rejects, and a document otherwise.
    const auto document = RegDocument::parse(text);
    ASSERT_TRUE(document);
    const auto again = RegDocument::parse(document->text());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(), document->text());
    // Parents come first and siblings are sorted without regard to case; a key without
    // values that has sub-keys comes back from its sub-keys' lines.
    EXPECT_EQ(document->text(), "Windows Registry Editor Version 5.00\r\n\r\n"
                                "[HKEY_CURRENT_USER\\A\\c]\r\n\"x\"=dword:00000001\r\n\r\n"
                                "[HKEY_CURRENT_USER\\b]\r\n\r\n");
    // findKey ignores letter case and finds "A", a key that exists only through its sub-key A\c.
    EXPECT_NE(again->findKey("hkey_current_user\\a"), nullptr);
    // Rejected here: empty text, the REGEDIT4 header, a value before any key, the [-…] key form, a
    // hex byte given as one digit, and a \n escape inside a string.
    for (const char *bad : {"", "REGEDIT4\r\n", "Windows Registry Editor Version 5.00\r\n\"x\"=\"y\"\r\n",
                            "Windows Registry Editor Version 5.00\r\n[-HKEY_CURRENT_USER\\A]\r\n",
                            "Windows Registry Editor Version 5.00\r\n[A]\r\n\"x\"=hex:1,2\r\n",
                            "Windows Registry Editor Version 5.00\r\n[A]\r\n\"x\"=\"a\\nb\"\r\n"})
        EXPECT_FALSE(RegDocument::parse(bad)) << bad;
}

TEST_F(RegistryStore, AStoreLockedByAnotherProgramIsNotWaitedOnWithoutEnd)
{
    const Key key = create("Software\\Morvanek");
    set(key, "talvex.prj", TypeText, bytes(std::string_view("A", 2)));
    const std::string before = contents(storeFile());
    {
        // While another holder has the lock file, setValue gives CantWrite without waiting, and
        // the file stays unchanged.
        talvex::testing::LockHolder holder(m_dir + "/talvex/.registry.reg.lock");
        ASSERT_TRUE(holder.held());
        const std::uint8_t other[] = {'B', 0};
        EXPECT_EQ(setValue(key, "talvex.prj", 0, TypeText, other, 2), CantWrite);
        EXPECT_EQ(contents(storeFile()), before);
    }
    set(key, "talvex.prj", TypeText, bytes(std::string_view("C", 2)));
    // Once the lock is released, writes succeed again.
    EXPECT_NE(contents(storeFile()).find("\"talvex.prj\"=\"C\""), std::string::npos);
    EXPECT_EQ(closeKey(key), Success);
}

TEST(RegistryFile, AReadFindsWhatTheWholeTreeHolds)
{
    // Keys named again in other letter cases, a key made only as a step on the way to
    // another, and a value set twice.
    const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Morvanek\\Deep]\r\n\r\n"
                             "[hkey_current_user\\SOFTWARE\\morvanek]\r\n\"Talvex.PRJ\"=\"one\"\r\n\r\n"
                             "[HKEY_CURRENT_USER\\software\\MORVANEK]\r\n\"talvex.prj\"=dword:00000002\r\n\r\n";
    const auto document = RegDocument::parse(text);
    ASSERT_TRUE(document);
    const struct
    {
        const char *path;
        const char *value;
    } cases[] = {{"hkey_current_user\\software\\morvanek", "TALVEX.prj"},
                 {"HKEY_CURRENT_USER\\Software", "talvex.prj"},
                 {"HKEY_CURRENT_USER\\Software\\Morvanek\\deep", ""},
                 {"HKEY_CURRENT_USER\\Software\\Other", ""}};
    // lookUpKey must agree with a full parse on whether the key exists, on its stored path and on
    // the value found.
    for (const auto &[path, value] : cases) {
        const StoredKey *key = document->findKey(path);
        const auto found = lookUpKey(text, path, value);
        ASSERT_TRUE(found) << path;
        EXPECT_EQ(found->exists, key != nullptr) << path;
        EXPECT_EQ(found->path, key ? document->pathOf(*key) : std::string()) << path;
        EXPECT_EQ(found->value, key ? document->findValue(*key, value) : std::nullopt) << path;
    }
    const auto remembered = lookUpKey(text, "HKEY_CURRENT_USER\\Software\\Morvanek", "talvex.prj");
    ASSERT_TRUE(remembered && remembered->value);
    EXPECT_EQ(remembered->path, "HKEY_CURRENT_USER\\Software\\Morvanek");
    // The path keeps the spelling of the first line that named the key, and the value name keeps
    // the spelling "Talvex.PRJ" from its first setting, while the later dword 2 gives the type and
    // data.
    EXPECT_EQ(*remembered->value, (StoredValue{"Talvex.PRJ", TypeNumber, {2, 0, 0, 0}}));
    // Text that cannot be parsed gives no result.
    EXPECT_FALSE(lookUpKey("Windows Registry Editor Version 5.00\r\n[A]\r\n\"x\"=hex:1,2\r\n", "A", "x"));
}
