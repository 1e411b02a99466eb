// The project file as the windows and the batch tool read it: where it lies, one
// project's ten texts, and every name, however many and however long.
#include "projectformat/projectformat.h"
#include "tests/support/boundedchild.h"
#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace talvex {
namespace {

class ProjectFileTest : public ::testing::Test
{
protected:
    std::string write(const std::string &text)
    {
        const std::string path = m_dir.file("talvex.PRJ");
        testing::writeFile(path, text);
        return path;
    }

    ProjectFile read(const std::string &path)
    {
        atomicfile::FileError error;
        ProjectFile file = ProjectFile::read(path, error);
        EXPECT_FALSE(error) << error.reason;
        return file;
    }

    testing::ScratchFolder m_dir;
};

TEST(ProjectFilePath, IsTheProgramsNameWithoutExtensionInTheCurrentFolder)
{
    struct Case
    {
        const char *executable;
        const char *expected;
    } const cases[] = {
        {"/usr/bin/talvex", "./talvex.PRJ"},  {"talvex.exe", "./talvex.PRJ"}, {"/opt/x/my.tool.bin", "./my.tool.PRJ"},
        {"/home/u/.hidden", "./.hidden.PRJ"}, {"", "./talvex.PRJ"},           {"/usr/bin/", "./talvex.PRJ"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProjectFilePathFor(c.executable), c.expected) << c.executable;
}

TEST_F(ProjectFileTest, OneReadGivesEveryValueOfAProject)
{
    const std::string longText(3000, '7');
    const ProjectFile file = read(write("[Stack A]\r\nval_MAC=0.05\r\nVAL_h = 50\r\nval_D=\r\nval_dT\r\n"
                                        "val_M="
                                        + longText
                                        + "\r\nval_U=3\r\nval_U=4\r\n"
                                          "[Empty]\r\n; nothing\r\n[stack a]\r\nval_MAC=9\r\n"));
    const auto project = file.project("STACK A");
    ASSERT_TRUE(project);
    const ProjectTexts expected = {"0.05", "50", "", "0", longText.substr(0, 2047), "0", "0", "0", "0", "3"};
    EXPECT_EQ(*project, expected); // a bare name or a missing value gives "0"; the first of a name counts
    EXPECT_TRUE(file.holds("stack a"));
    // A header without values is listed, but it is no project.
    EXPECT_FALSE(file.holds("Empty"));
    EXPECT_EQ(file.project("Empty"), std::nullopt);
    EXPECT_EQ(file.project("Nowhere"), std::nullopt);
    EXPECT_EQ(file.names(), (std::vector<std::string>{"Stack A", "Empty", "stack a"}));
}

TEST_F(ProjectFileTest, AProjectAmongMillionsOfKeysIsReadInTheFilesOwnMemory)
{
    // Four million keys of two bytes in the project's section (a 16 MB file), its ten
    // values at the end.
    std::string text = "[Stack A]\r\n";
    text.reserve(17 << 20);
    for (int i = 0; i < 4000000; ++i)
        text += "k=\r\n";
    for (const char *name : ProjectValueNames)
        text += std::string(name) + "=1\r\n";
    const std::string path = write(text);
    text = {};

    // Held to 128 MiB of address space, eight bytes for each byte of the file.
    EXPECT_TRUE(testing::succeedsWithin(128, [&path] {
        atomicfile::FileError error;
        const ProjectFile file = ProjectFile::read(path, error);
        ProjectTexts ones;
        ones.fill("1");
        return !error && file.holds("stack a") && file.project("Stack A") == ones;
    }));
}

TEST_F(ProjectFileTest, EveryNameIsListedHoweverManyAndHoweverLong)
{
    // One name longer than the profile functions' whole name buffer, then more projects
    // than that buffer could ever list.
    const std::string longName(20000, 'N');
    std::string text = "[" + longName + "]\r\nval_MAC=1\r\n";
    for (int i = 0; i < 3000; ++i)
        text += "[Project " + std::to_string(i) + "]\r\nval_MAC=1\r\n";
    const auto names = read(write(text)).names();
    ASSERT_EQ(names.size(), 3001u);
    EXPECT_EQ(names.front(), longName);
    EXPECT_EQ(names.back(), "Project 2999");
}

TEST_F(ProjectFileTest, AMissingFileHoldsNoProjectsAndIsNoError)
{
    const ProjectFile file = read(m_dir.file("none.PRJ"));
    EXPECT_TRUE(file.names().empty());
    EXPECT_FALSE(file.holds("P"));
}

TEST_F(ProjectFileTest, SavingWritesTheTenValuesInOrderAndReadsBack)
{
    const std::string path = m_dir.file("talvex.PRJ");
    const ProjectTexts texts = {"0,05", "50", " 2 ", "100", "20", "10", "1", "200", "1", "3"};
    SaveProject(path, "First", texts);
    EXPECT_EQ(testing::fileContents(path),
              "[First]\r\nval_MAC=0,05\r\nval_H=50\r\nval_D=\" 2 \"\r\nval_dT=100\r\nval_M=20\r\n"
              "val_W0=10\r\nval_Xf=1\r\nval_A=200\r\nval_F=1\r\nval_U=3\r\n");
    EXPECT_EQ(read(path).project("first"), texts);
}

} // namespace
} // namespace talvex
