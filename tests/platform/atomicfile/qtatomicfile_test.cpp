/*
 * Checks the atomic file writers: whole-buffer and callback writes that replace a target only once
 * the new content is complete, a writer object that streams bands and then commits, and a staged
 * path that a library can write to before it is committed. Each test works in its own temporary
 * folder and counts what is left there, so a stray staging file fails the test. Errors arrive as
 * runtime_error messages, which the tests expect to name the file and the cause.
 */
#include "platform/atomicfile/qtatomicfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Returns an empty array when the file cannot be opened, so a missing target compares as empty
// contents instead of failing inside the helper.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the action and returns the message of a runtime_error it throws, or an empty string if it
// returns normally; exceptions of other types pass on to the test framework.
std::string failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return {};
}

TEST(QtAtomicFile, WritesAndReplaces)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.emf"));
    talvex::writeFileAtomically(path, QByteArray("first"));
    // The second write must replace the first, not append to it.
    talvex::writeFileAtomically(path, QByteArray("second"));
    EXPECT_EQ(contentsOf(path), QByteArray("second"));
    // One entry, the target itself, shows the staging file was renamed or removed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left behind";
}

TEST(QtAtomicFile, MissingFolderIsAClearError)
{
    QTemporaryDir dir;
    // The parent folder is not created, so the write must fail before any content lands.
    const QString path = dir.filePath(QStringLiteral("no such folder/chart.wmf"));
    const std::string text = failureOf([&] { talvex::writeFileAtomically(path, QByteArray("x")); });
    EXPECT_NE(text.find("Cannot write file "), std::string::npos) << text;
    EXPECT_NE(text.find("chart.wmf"), std::string::npos) << text;
    EXPECT_NE(text.find("folder does not exist"), std::string::npos) << text;
}

TEST(QtAtomicFile, FailedWriteLeavesTheGoodFileAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.bmp"));
    talvex::writeFileAtomically(path, QByteArray("good picture"));
    const std::string text = failureOf([&] {
        // With the callback form, a false return counts as a failure: the partial bytes must be
        // dropped and an exception thrown.
        talvex::writeFileAtomically(path, [](QIODevice &device) {
            device.write("half a pic");
            return false; // the encoder gave up half-way
        });
    });
    EXPECT_NE(text.find("Cannot write file "), std::string::npos) << text;
    // The earlier complete file must survive the failed attempt byte for byte.
    EXPECT_EQ(contentsOf(path), QByteArray("good picture"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(QtAtomicFile, FolderInTheWayIsAClearError)
{
    QTemporaryDir dir;
    // The target is the folder itself; the expected message uses native separators, so it matches
    // the path as the platform prints it.
    const std::string text = failureOf([&] { talvex::writeFileAtomically(dir.path(), QByteArray("x")); });
    EXPECT_EQ(text, "Cannot write file " + QDir::toNativeSeparators(dir.path()).toStdString() + ": it is a folder");
}

TEST(QtAtomicFile, ACancelledWriteKeepsTheOldFileAndIsNoError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("map.png"));
    talvex::writeFileAtomically(path, QByteArray("old map"));
    // Unlike writeFileAtomically, a false return here means cancellation: there is no exception,
    // the function returns false, and the staging file is removed.
    const bool written = talvex::writeFileAtomicallyUnlessCancelled(path, [](QIODevice &device) {
        device.write(QByteArray(300000, 'b')); // some bands, then the user stops
        return false;
    });
    EXPECT_FALSE(written);
    EXPECT_EQ(contentsOf(path), QByteArray("old map"));
    // Hidden entries are listed too, so a dot-named staging file would be caught.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("map.png")});
    EXPECT_TRUE(talvex::writeFileAtomicallyUnlessCancelled(
        path, [](QIODevice &device) { return device.write("new map") == 7; }));
    EXPECT_EQ(contentsOf(path), QByteArray("new map"));
}

TEST(QtAtomicFile, AWriterCanWriteBandByBandBeforeItCommits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("map.bmp"));
    talvex::writeFileAtomically(path, QByteArray("old"));
    QByteArray expected;
    {
        // The writer keeps the staging file open, and the target stays unchanged until commit.
        talvex::AtomicFileWriter writer(path);
        for (int band = 0; band < 50; ++band) {
            // Each band is 10000 bytes of one letter, cycling from a to z, so 50 bands give 500000
            // bytes whose order the final comparison checks.
            const QByteArray rows(10000, static_cast<char>('a' + band % 26));
            ASSERT_EQ(writer.device().write(rows), rows.size());
            expected += rows;
            EXPECT_EQ(contentsOf(path), QByteArray("old")) << "nothing shows before the commit";
        }
        writer.commit();
    }
    EXPECT_EQ(contentsOf(path), expected);
    {
        // A writer destroyed without commit discards what it wrote and leaves the target as it
        // was.
        talvex::AtomicFileWriter dropped(path);
        dropped.device().write("never seen");
    }
    EXPECT_EQ(contentsOf(path), expected);
}

TEST(QtAtomicFile, ALibraryWritesToAPrivatePathThatReplacesTheTarget)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("zones.geojson"));
    talvex::writeFileAtomically(target, QByteArray("old"));
    {
        talvex::AtomicFilePath staged(target);
        // The staged path differs from the target but ends in the same file name, so the library
        // sees the .geojson ending.
        EXPECT_NE(staged.path(), target);
        EXPECT_TRUE(staged.path().endsWith(QStringLiteral("/zones.geojson")));
        QFile file(staged.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
        file.close();
        EXPECT_EQ(contentsOf(target), QByteArray("old"));
        staged.commit();
    }
    EXPECT_EQ(contentsOf(target), QByteArray("{}"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("zones.geojson")});

    // Constructing a staged path inside a missing folder throws at once, before anything can be
    // written to it.
    const std::string text =
        failureOf([&] { talvex::AtomicFilePath staged(dir.filePath(QStringLiteral("no/x.kml"))); });
    EXPECT_EQ(text, "Cannot write file "
                        + QDir::toNativeSeparators(dir.filePath(QStringLiteral("no/x.kml"))).toStdString()
                        + ": the folder does not exist");
}

} // namespace
