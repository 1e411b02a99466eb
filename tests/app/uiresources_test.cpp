// The version block, the program title, the error box text and the log time stamp.
#include "app/localetext.h"
#include "app/talvexapplication.h"
#include "app/uiresources.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace talvex {
namespace {

QByteArray block(const char *name, const char *entries)
{
    // Wraps the entries in a JSON version block whose translation pair is fixed and whose string
    // table carries the given name. Only a name that matches that pair is read, so the German case
    // gives empty strings throughout.
    return QByteArray(R"({"VarFileInfo": {"Translation": ["0x0409", "0x04B0"]}, "StringFileInfo": {")") + name
           + QByteArray(R"(": {)") + entries + QByteArray("}}}");
}

TEST(VersionInfo, ProgramBlockHoldsTheReleaseValues)
{
    const ExeFileInfo info = ReadVersionInfo();
    EXPECT_EQ(info.productName, u"Talvex");
    EXPECT_EQ(info.productVersion, u"2.2.0");
    EXPECT_EQ(info.fileVersion, u"2.2.2.79");
    EXPECT_EQ(info.internalName, u"Talvex");
    EXPECT_EQ(info.fileDescription, u"Talvex executable");
    EXPECT_EQ(info.originalFilename, u"TALVEX.EXE");
    EXPECT_EQ(info.legalCopyright, u"Copyright (C) The Talvex developers");
    EXPECT_FALSE(info.companyName.isEmpty());
    EXPECT_FALSE(info.comments.isEmpty());
    EXPECT_TRUE(VersionLine().startsWith(QStringLiteral("Talvex 2.2.0 - ")));
    EXPECT_EQ(VersionLine(), QStringLiteral("Talvex 2.2.0 - ") + info.legalCopyright);
}

// The program as built reads the block from its own resources, not from this suite's
// copy of the library.
TEST(VersionInfo, TheBuiltProgramShowsItsBlock)
{
    QProcess program;
    program.start(QStringLiteral(TALVEX_EXE), {QStringLiteral("--version")});
    // Waits up to 30 s; a timeout or a failed start fails with the process's own error text.
    ASSERT_TRUE(program.waitForFinished(30000)) << program.errorString().toStdString();
    EXPECT_EQ(program.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split(u'\n');
    ASSERT_GE(lines.size(), 2);
    // The command-line output starts with the lowercase name, so it is not VersionLine.
    EXPECT_EQ(lines[0], u"talvex 2.2.0");
    EXPECT_EQ(lines[1], u"Copyright (C) The Talvex developers");
}

TEST(VersionInfo, MissingKeysAndOtherBlocksGiveEmptyStrings)
{
    const struct
    {
        const char *name;
        QByteArray data;
        QString line;
    } cases[] = {
        {"missing ProductVersion", block("040904b0", R"("ProductName": "Talvex", "LegalCopyright": "Notice")"),
         QStringLiteral("Talvex  - Notice")},
        {"German block, code page 1252",
         block("040704e4", R"("ProductName": "Talvex", "ProductVersion": "2.2.0", "LegalCopyright": "Notice")"),
         QStringLiteral("  - ")},
        {"no version block at all", QByteArray(), QStringLiteral("  - ")},
        {"not a version block", QByteArray("VS_VERSION_INFO garbage"), QStringLiteral("  - ")},
        {"value of the wrong kind", block("040904b0", R"("ProductName": 7, "ProductVersion": "1")"),
         QStringLiteral(" 1 - ")},
    };
    // Each missing or wrongly typed key becomes an empty string and the separators remain. For
    // example, a missing ProductVersion gives "Talvex" + " " + "" + " - Notice" = "Talvex  -
    // Notice".
    for (const auto &c : cases)
        EXPECT_EQ(MakeVersionLine(ReadVersionInfo(c.data)), c.line) << c.name;
}

TEST(ErrorBox, FullStopIsAddedAfterCharactersThatSortAfterIt)
{
    const struct
    {
        const char *message;
        const char *shown;
    } cases[] = {
        {"Floating point overflow", "Floating point overflow."},
        {"Stopped.", "Stopped."},
        {"Done!", "Done!"},
        {"Value 42", "Value 42."},
        {"(see above)", "(see above)"},
        {"", ""},
    };
    // A full stop is added only when the last character sorts after '.': letters and digits do,
    // while '!' and ')' sort before it and '.' equals it. An empty message stays empty.
    for (const auto &c : cases)
        EXPECT_EQ(ErrorBoxText(QString::fromLatin1(c.message)), QString::fromLatin1(c.shown)) << c.message;
}

TEST(LogTime, TimeOfDayToTheSecondWithoutZone)
{
    const QTime time(14, 3, 27);
    // German, British and C locales all give the 24-hour form with leading zeros.
    EXPECT_EQ(LogTimeText(QLocale(QLocale::German, QLocale::Germany), time), u"14:03:27");
    EXPECT_EQ(LogTimeText(QLocale(QLocale::English, QLocale::UnitedKingdom), time), u"14:03:27");
    EXPECT_EQ(LogTimeText(QLocale::c(), time), u"14:03:27");
    const QString us = LogTimeText(QLocale(QLocale::English, QLocale::UnitedStates), time);
    // The US locale gives a 12-hour form, so only its start is checked.
    EXPECT_TRUE(us.startsWith(QStringLiteral("2:03:27"))) << us.toStdString();
    // In a QLocale time format 't' is the time zone, which the log time must never carry.
    EXPECT_FALSE(LogTimeFormat(QLocale::system()).contains(u't'));
}

} // namespace
} // namespace talvex
