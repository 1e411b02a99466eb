#pragma once

// The file replacement of platform/atomicfile/atomicfile.h for the Qt programs: paths as
// QString, content through a QIODevice, and failures thrown as std::runtime_error with
// the text "Cannot write file <path>: <reason>" for the application-wide error box. The
// guarantees are those of atomicfile.h: a temporary file beside the target renamed over
// it when complete, so a failed, cancelled or killed write leaves the old file as it was.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

namespace talvex {

// Writes `bytes` to `path` in one replacement.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// Same, for content a writer streams into the device (an image encoder, for instance).
// A writer that returns false has failed: the old file stays and this throws.
void writeFileAtomically(const QString &path, const std::function<bool(QIODevice &)> &writer);

// Same, for a writer the user may stop: when it returns false without a write error,
// the temporary file is removed, the old file stays and this returns false. Write
// errors still throw.
bool writeFileAtomicallyUnlessCancelled(const QString &path, const std::function<bool(QIODevice &)> &writer);

// A replacement written over time, for instance band by band between served events.
// Nothing appears under the name before commit(); destroying the writer without a
// commit, or cancel(), removes the temporary file and leaves the old file alone.
class AtomicFileWriter
{
public:
    // Throws when the file cannot be replaced (missing folder, read-only file, a link
    // planted by someone else, ...).
    explicit AtomicFileWriter(const QString &path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    QIODevice &device();
    // Why a write to device() failed ("the disk is full"); empty while none has.
    QString writeError() const;
    void commit(); // throws on failure; the old file then stays
    void cancel();

private:
    class Device;
    std::unique_ptr<Device> m_device;
    QString m_path;
};

// For a library that writes to a path itself (GDAL, for instance): path() is a fresh
// file name in a private folder beside the target, which only this program can reach;
// commit() puts the finished file in the target's place. Without a commit the private
// folder and all it holds are removed, and the old file stays.
class AtomicFilePath
{
public:
    explicit AtomicFilePath(const QString &target); // throws like AtomicFileWriter
    ~AtomicFilePath();
    AtomicFilePath(const AtomicFilePath &) = delete;
    AtomicFilePath &operator=(const AtomicFilePath &) = delete;

    QString path() const;
    void commit(); // throws on failure
    void cancel();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace talvex
