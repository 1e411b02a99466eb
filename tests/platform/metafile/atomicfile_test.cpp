/*
 * Tests writeFileAtomically, which writes a whole file from bytes or from a writer callback. A
 * second write replaces the first and leaves exactly one file in the folder. Each failure throws
 * std::runtime_error whose text says what went wrong: a missing folder, a writer that reports
 * failure, or a folder standing at the target path. After a failed write, the file that was
 * already there keeps its contents. Two helpers turn file contents and thrown messages into plain
 * values the checks can compare.
 */
#include "platform/metafile/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// contents.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives the message of a std::runtime_error thrown by `action`, or an empty string when nothing is
// thrown; other exception types pass through uncaught.
std::string failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return {};
}

TEST(AtomicFile, WritesAndReplaces)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.emf"));
    talvex::writeFileAtomically(path, QByteArray("first"));
    talvex::writeFileAtomically(path, QByteArray("second"));
    EXPECT_EQ(contentsOf(path), QByteArray("second"));
    // Only files are counted, so a temporary left beside the target would make the count 2.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left behind";
}

TEST(AtomicFile, MissingFolderIsAClearError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no such folder/chart.wmf"));
    const std::string text = failureOf([&] { talvex::writeFileAtomically(path, QByteArray("x")); });
    EXPECT_NE(text.find("Cannot write file "), std::string::npos) << text;
    EXPECT_NE(text.find("chart.wmf"), std::string::npos) << text;
    EXPECT_NE(text.find("folder does not exist"), std::string::npos) << text;
}

TEST(AtomicFile, FailedWriteLeavesTheGoodFileAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.bmp"));
    talvex::writeFileAtomically(path, QByteArray("good picture"));
    const std::string text = failureOf([&] {
        // This overload hands the open device to a callback; returning false after a partial write
        // must count as a failed write.
        talvex::writeFileAtomically(path, [](QIODevice &device) {
            device.write("half a pic");
            return false; // the encoder gave up half-way
        });
    });
    EXPECT_NE(text.find("Cannot write file "), std::string::npos) << text;
    EXPECT_EQ(contentsOf(path), QByteArray("good picture"));
    // Still one file: the half-written temporary must not remain beside the original.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(AtomicFile, FolderInTheWayIsAClearError)
{
    QTemporaryDir dir;
    // The target path is the temporary folder itself, so a folder stands where the file would go.
    const std::string text = failureOf([&] { talvex::writeFileAtomically(dir.path(), QByteArray("x")); });
    EXPECT_NE(text.find("Cannot write file "), std::string::npos) << text;
}

} // namespace
