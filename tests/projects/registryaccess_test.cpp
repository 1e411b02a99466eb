/*
 * Checks the registry wrapper against the file-backed store that the support fixture points at an
 * empty configuration directory. The checks cover how value kinds map to stored type numbers, how
 * absolute and relative paths open keys, and that only one handle is held at a time. They also
 * cover how text is read back from each stored type and written with its terminator, and when the
 * registry error box appears. Raw values are planted through the lower-level registry functions,
 * so that types the wrapper never writes can still be read back through it.
 */
#include "projects/registryaccess.h"
#include "tests/projects/projectstest_support.h"

#include <QFileInfo>

using namespace talvex;
using talvex::dialogs::testing::shown;

namespace {

// Adds two helpers to the project world: one plants raw values and the other counts the error
// boxes shown.
class RegistryAccess : public testsupport::ProjectWorld
{
protected:
    // Stores raw bytes with a type number below HKEY_CURRENT_USER\Software\Morvanek.
    void storeRaw(const char *name, std::uint32_t type, const std::string &bytes)
    {
        // Goes below the wrapper, creating the key if needed, so a value of any type number and
        // any byte content can be planted.
        registry::Key key = 0;
        ASSERT_EQ(registry::createKey(registry::CurrentUser, "Software\\Morvanek", 0, 0, KeyReadWrite, &key, nullptr),
                  registry::Success);
        ASSERT_EQ(registry::setValue(key, name, 0, type, reinterpret_cast<const std::uint8_t *>(bytes.data()),
                                     static_cast<std::uint32_t>(bytes.size())),
                  registry::Success);
        // Closing here keeps openHandleCount at zero, so the wrapper tests can count only their
        // own handles.
        registry::closeKey(key);
    }

    // Every shown box must be the one registry error box, with no parent window. A box that
    // differs fails the test through EXPECT but is still counted, so the returned number stays
    // comparable.
    std::size_t errorBoxes() const
    {
        std::size_t count = 0;
        for (const auto &box : shown()) {
            EXPECT_EQ(box.caption, QStringLiteral("Application error"));
            EXPECT_EQ(box.text, QStringLiteral("Error while handling registry functions."));
            EXPECT_EQ(box.icon, dialogs::Icon::Error);
            EXPECT_FALSE(box.hadParent);
            ++count;
        }
        return count;
    }
};

} // namespace

TEST_F(RegistryAccess, ValueKindsAndRegistryTypesAreCrossed)
{
    struct Case
    {
        ValueKind kind;
        std::uint32_t writtenAs;
    } const cases[] = {{ValueKind::Unknown, 0}, {ValueKind::Text, 1},   {ValueKind::ExpandText, 2},
                       {ValueKind::Number, 4},  {ValueKind::Binary, 3}, {static_cast<ValueKind>(9), 0}};
    // Kind 9 is out of range and maps to 0, the same as Unknown, so the reverse check runs only
    // for kinds 0 to 4. For 9 it would give Unknown back, not 9.
    for (const auto &c : cases) {
        EXPECT_EQ(RegistryTypeOf(c.kind), c.writtenAs) << int(c.kind);
        if (int(c.kind) <= 4) {
            EXPECT_EQ(ValueKindOf(c.writtenAs), c.kind) << int(c.kind);
        }
    }
    // Numbers that no kind maps to, here 7 and 11, read back as Unknown.
    EXPECT_EQ(ValueKindOf(7), ValueKind::Unknown);
    EXPECT_EQ(ValueKindOf(11), ValueKind::Unknown);
}

TEST_F(RegistryAccess, OpenPathFollowsAbsoluteAndRelativePaths)
{
    TRegistry reg;
    EXPECT_EQ(reg.RootKey(), registry::CurrentUser);
    EXPECT_EQ(reg.CurrentKey(), 0u);

    // Reading a key that is not there fails and creates nothing.
    EXPECT_FALSE(reg.OpenPath("\\Software\\Morvanek", false, KeyRead));
    // A failed read-only open must not write the store to disk.
    EXPECT_FALSE(QFileInfo::exists(registryFile()));

    struct Step
    {
        const char *path;
        bool create;
        bool opens;
        const char *pathAfter; // the composed path of the open key afterwards
    } const steps[] = {
        {"\\Software\\Morvanek", true, true, "Software\\Morvanek"}, // creates both keys
        {"\\Software", false, true, "Software"},                    // absolute: from the root
        {"Morvanek", false, true, "Software\\Morvanek"},            // relative: from the open key
        {"Missing", false, false, "Software\\Morvanek"},            // failure keeps the open key
        {"Sub", true, true, "Software\\Morvanek\\Sub"},
        {"\\", false, true, ""}, // the root itself
    };
    // Each step opens a key while the one from the step before is still open. For example,
    // "Morvanek" opened while "Software" is open gives "Software\\Morvanek". Opening the bare root
    // "\\" still leaves a nonzero key, and the count shows that each open releases the previous
    // handle.
    for (const auto &s : steps) {
        EXPECT_EQ(reg.OpenPath(s.path, s.create, s.create ? KeyReadWrite : KeyRead), s.opens) << s.path;
        EXPECT_EQ(reg.CurrentPath(), s.pathAfter) << s.path;
        EXPECT_NE(reg.CurrentKey(), 0u) << s.path;
        EXPECT_EQ(registry::openHandleCount(), 1u) << s.path; // only ever the newest key
    }
    // Releasing clears both the handle and the composed path and leaves no handle open.
    reg.ReleaseKey();
    EXPECT_EQ(reg.CurrentKey(), 0u);
    EXPECT_EQ(reg.CurrentPath(), "");
    EXPECT_EQ(registry::openHandleCount(), 0u);

    // A relative path with nothing open starts from the root.
    EXPECT_TRUE(reg.OpenPath("software\\MORVANEK", false, KeyRead));
    // The path is kept as typed rather than as stored, while the lookup itself ignores case.
    EXPECT_EQ(reg.CurrentPath(), "software\\MORVANEK");

    // Changing the root closes the key; choosing the same root again changes nothing.
    reg.SelectRoot(registry::CurrentUser);
    EXPECT_NE(reg.CurrentKey(), 0u);
    reg.SelectRoot(registry::LocalMachine);
    EXPECT_EQ(reg.CurrentKey(), 0u);
    // Under the new root the store has no Software key, so the open fails, and the check below
    // confirms that a failed open shows no box.
    EXPECT_FALSE(reg.OpenPath("\\Software", false, KeyRead));
    EXPECT_EQ(errorBoxes(), 0u);
}

// Leaving the inner scope destroys the wrapper, and its key must be closed with it.
TEST_F(RegistryAccess, DestructorClosesTheKey)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenPath("\\Software\\Morvanek", true, KeyReadWrite));
        EXPECT_EQ(registry::openHandleCount(), 1u);
    }
    EXPECT_EQ(registry::openHandleCount(), 0u);
}

// Text is cut at the first zero byte, and a missing terminator is accepted. Number and binary
// values come back as raw bytes, but each shows one error box; an empty number reads as empty text
// with no box.
TEST_F(RegistryAccess, ReadTextHandlesEveryKindOfStoredValue)
{
    struct Case
    {
        const char *name;
        std::uint32_t type;
        std::string bytes;
        std::string read;
        std::size_t boxes;
    } const cases[] = {
        {"plain", 1, std::string("Stack A\0", 8), "Stack A", 0},
        {"inner zero", 1, std::string("ab\0cd\0", 6), "ab", 0},
        {"no terminator", 1, "abc", "abc", 0},
        {"expand", 2, std::string("%HOME%\\x\0", 9), "%HOME%\\x", 0}, // not expanded
        {"number", 4, std::string("\x2a\0\0\0", 4), std::string("\x2a\0\0\0", 4), 1},
        {"binary", 3, "\x01\x02", "\x01\x02", 1},
        {"no data", 4, "", "", 0},
        {"terminator only", 1, std::string("\0", 1), "", 0},
    };
    for (const auto &c : cases)
        storeRaw(c.name, c.type, c.bytes);

    TRegistry reg;
    ASSERT_TRUE(reg.OpenPath("\\Software\\Morvanek", false, KeyRead));
    for (const auto &c : cases) {
        // Resetting before each read makes the box count belong to that value alone.
        dialogs::testing::reset();
        EXPECT_EQ(reg.ReadText(c.name), c.read) << c.name;
        EXPECT_EQ(errorBoxes(), c.boxes) << c.name;
    }
    dialogs::testing::reset();
    // A value that is not there reads as empty text without a box.
    EXPECT_EQ(reg.ReadText("missing"), "");
    EXPECT_EQ(errorBoxes(), 0u);
}

TEST_F(RegistryAccess, WriteTextStoresTextWithItsTerminator)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenPath("\\Software\\Morvanek", true, KeyReadWrite));
    reg.WriteText("talvex.prj", "");
    reg.WriteText("other", "Boiler House");

    std::uint32_t type = 0;
    std::uint32_t size = 0;
    ASSERT_EQ(registry::queryValue(reg.CurrentKey(), "talvex.prj", nullptr, &type, nullptr, &size), registry::Success);
    EXPECT_EQ(type, registry::TypeText);
    // Empty text is still stored as one byte, its terminator.
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(reg.ReadText("talvex.prj"), "");
    EXPECT_EQ(errorBoxes(), 0u);

    // Nothing is cached: a second instance sees the first one's writes at once.
    TRegistry second;
    ASSERT_TRUE(second.OpenPath("\\Software\\Morvanek", false, KeyRead));
    // Value names are matched regardless of case.
    EXPECT_EQ(second.ReadText("OTHER"), "Boiler House");
    reg.WriteText("other", "Changed");
    EXPECT_EQ(second.ReadText("other"), "Changed");
    // Each write reaches the store file at once, as a quoted name and value ending in CR LF.
    EXPECT_NE(read(registryFile()).indexOf("\"other\"=\"Changed\"\r\n"), -1);
}

TEST_F(RegistryAccess, FailuresShowTheBoxAndNeverStopTheCaller)
{
    TRegistry reg;
    // Nothing open: reading gives empty text quietly, writing shows the box.
    EXPECT_EQ(reg.ReadText("talvex.prj"), "");
    EXPECT_EQ(errorBoxes(), 0u);
    // WriteText returns nothing; the error box is the only way it reports a failure.
    reg.WriteText("talvex.prj", "x");
    EXPECT_EQ(errorBoxes(), 1u);

    // A key opened for reading refuses the write.
    dialogs::testing::reset();
    ASSERT_TRUE(reg.OpenPath("\\Software", true, KeyReadWrite));
    // The key now exists, so reopening it read-only succeeds, and this leaves a handle that cannot
    // take writes.
    ASSERT_TRUE(reg.OpenPath("\\Software", false, KeyRead));
    reg.WriteText("talvex.prj", "x");
    EXPECT_EQ(errorBoxes(), 1u);
    // The refused write stored nothing, so reading the value gives empty text.
    EXPECT_EQ(reg.ReadText("talvex.prj"), "");
}
