/*
 * Checks that LoadTextResource finds each stored text under any letter case. It also checks that
 * the texts are printable ASCII with CR LF breaks, that they stop at the first zero byte, and that
 * an unknown or path-like name gives an empty text. Further tests check the help and contact texts
 * against their contents and the link targets. Others check that InfoCommandText joins two stored
 * texts with a fixed separator for exactly three command values, and that any other value gives no
 * text and no dialog run.
 */
#include "info/infocommands.h"
#include "info/infodialog.h"
#include "info/textresource.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

using namespace talvex::info;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// True when every line break is CR LF and every character is printable ASCII.
bool isAsciiWithCrLf(const QString &text)
{
    // A CR must be followed by LF, and the pair is skipped as one unit. A bare LF fails the range
    // check because it is below 0x20, and so does a tab. For example, "a\r\nb" passes, while
    // "a\nb" and "a\rb" both fail.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r') {
            if (i + 1 >= text.size() || text.at(i + 1) != u'\n')
                return false;
            ++i;
            continue;
        }
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

} // namespace

TEST(TextResource, TheFiveTextsAreAsciiWithCrLfLinesAndFoundWhateverTheCase)
{
    const struct
    {
        const char *storedName;
        const char *heading;
    } texts[] = {
        {"MYABOUT", "-= ABOUT =-\r\n"},
        {"MYCONT", "-= CONTACT =-\r\n"},
        {"MYHELP", "-= HELP =-\r\n"},
        {"MYLIC", "-= LICENSE =-\r\n"},
        {"SPECIALNOTES", "-= SPECIAL NOTES =-\r\n"},
    };
    for (const auto &entry : texts) {
        SCOPED_TRACE(entry.storedName);
        const QString stored = QString::fromLatin1(entry.storedName);
        const QString text = LoadTextResource(stored);
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(entry.heading)));
        EXPECT_TRUE(isAsciiWithCrLf(text)) << "line ends must survive the checkout unchanged";
        // The all-lowercase name and the name with only its first letter capitalised, such as
        // "Myabout", must both give the same text.
        EXPECT_EQ(LoadTextResource(stored.toLower()), text);
        QString mixed = stored.toLower();
        mixed[0] = mixed[0].toUpper();
        EXPECT_EQ(LoadTextResource(mixed), text);
    }
}

TEST(TextResource, EndsAtTheFirstZeroByte)
{
    // Stored as "ZeroByteText" by the test program, asked for in other cases.
    const QString expected = QStringLiteral("Before the zero byte\r\n");
    EXPECT_EQ(LoadTextResource(QStringLiteral("ZeroByteText")), expected);
    EXPECT_EQ(LoadTextResource(QStringLiteral("ZEROBYTETEXT")), expected);
}

TEST(TextResource, AnUnknownNameGivesAnEmptyText)
{
    // Names with an extension or a path prefix, and the empty name, must all miss.
    for (const char *name : {"MYNOTHING", "", "MYABOUT.txt", "../rcdata/MYABOUT", "texts/MYABOUT"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(LoadTextResource(QString::fromLatin1(name)).isEmpty());
    }
}

TEST(TextResource, HelpListsWhatToClickLineByLine)
{
    const QString list = QStringLiteral(
        "\r\n- To give input to the program click on the Tab 'Input values' and provide the necessary information.\r\n"
        "- To see the results of the calculation(s) just click onto the Tab called 'Results'.\r\n"
        "- To see the plotted figures, click 'Switch to graph'.\r\n"
        "- To save your input values, click on 'Save Project'.\r\n"
        "- To open such a saved project, click 'Open Project'.\r\n"
        "- To close the program click close.\r\n"
        "- To see informations about the program click 'About'.\r\n"
        "- To see the LICENSE click 'License'.\r\n");
    EXPECT_TRUE(LoadTextResource(QStringLiteral("myhelp")).contains(list));
}

TEST(TextResource, ContactBlockNamesTheLinkTargets)
{
    const QString contact = LoadTextResource(QStringLiteral("mycont"));
    EXPECT_EQ(HomePageUrl(), QUrl(QStringLiteral("https://www.example.org/talvex/")));
    EXPECT_EQ(MailUrl(), QUrl(QStringLiteral("mailto:author@example.org")));
    EXPECT_TRUE(contact.contains(HomePageUrl().toString()));
    // The path of a mailto URL is the bare address, so the contact text must contain the address
    // as well as the full home page URL.
    EXPECT_TRUE(contact.contains(MailUrl().path()));
}

TEST(InfoCommands, JoinTheTwoTextsWithTheirSeparator)
{
    const struct
    {
        int command;
        const char *first;
        const char *separator;
        const char *second;
    } commands[] = {
        {1690, "MYABOUT", "\r\n\r\n\r\n", "MYCONT"},
        {1691, "MYHELP", "\r\n\r\n\r\n", "MYCONT"},
        {1692, "MYLIC", "\r\n\r\n", "SPECIALNOTES"},
    };
    for (const auto &entry : commands) {
        SCOPED_TRACE(entry.command);
        const QString first = LoadTextResource(QString::fromLatin1(entry.first));
        const QString second = LoadTextResource(QString::fromLatin1(entry.second));
        ASSERT_FALSE(first.isEmpty());
        ASSERT_FALSE(second.isEmpty());
        // Nothing trimmed or added at the ends of either text.
        EXPECT_EQ(InfoCommandText(entry.command), first + QString::fromLatin1(entry.separator) + second);
    }
}

TEST(InfoCommands, OnlyTheWholeCommandValueCounts)
{
    // 1680 is 1690 masked with 0xFFF0; the neighbours are no information commands either.
    for (int command : {1680, 1689, 1693, 1695, 0, 0xF060}) {
        SCOPED_TRACE(command);
        EXPECT_FALSE(InfoCommandText(command).has_value());
        // For these values RunInfoCommand must return false, even with a null owner.
        EXPECT_FALSE(RunInfoCommand(nullptr, command, QStringLiteral("Talvex")));
    }
}
