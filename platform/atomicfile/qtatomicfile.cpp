/*
 * Adapts the byte-level replacement writer to Qt. A QString path becomes locally encoded bytes,
 * content arrives through a write-only QIODevice, and every failure is thrown as a
 * std::runtime_error naming the native path and a reason. The writer functions run a callback into
 * the device, cancel on a failure or exception, and commit only when the callback reports success.
 * AtomicFilePath wraps a staged path in the same way for code that writes to a path itself.
 */
#include "platform/atomicfile/qtatomicfile.h"

#include "platform/atomicfile/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QIODevice>

#include <stdexcept>

namespace talvex {
namespace {

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    const QString text = QStringLiteral("Cannot write file %1: %2").arg(QDir::toNativeSeparators(path), reason);
    throw std::runtime_error(text.toStdString());
}

[[noreturn]] void fail(const QString &path, const atomicfile::FileError &error)
{
    fail(path, QString::fromLocal8Bit(error.reason));
}

std::string nativePath(const QString &path)
{
    // encodeName yields the locale-encoded bytes the POSIX layer works with; path() reverses it
    // with decodeName.
    return QFile::encodeName(path).toStdString();
}

} // namespace

// The temporary file as a sequential device; the first write error is kept for the
// message.
class AtomicFileWriter::Device : public QIODevice
{
public:
    explicit Device(std::unique_ptr<atomicfile::Replacement> replacement)
        : m_replacement(std::move(replacement))
    {
        // Opened at once and unbuffered, so each write() reaches writeData immediately and a
        // failure shows in that very call.
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    const atomicfile::FileError &failure() const { return m_failure; }
    atomicfile::Replacement &replacement() { return *m_replacement; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // After the first failure every later write fails too, so m_failure and errorString keep
        // the first reason.
        if (m_failure)
            return -1;
        // A FileError tests true only when it holds an error.
        m_failure = m_replacement->write(std::string_view(data, static_cast<std::size_t>(size)));
        if (m_failure) {
            setErrorString(QString::fromLocal8Bit(m_failure.reason));
            return -1;
        }
        // Success always reports the full size; there are no partial writes.
        return size;
    }

private:
    std::unique_ptr<atomicfile::Replacement> m_replacement;
    atomicfile::FileError m_failure;
};

AtomicFileWriter::AtomicFileWriter(const QString &path)
    : m_path(path)
{
    // An empty path is refused before any file work, giving "Cannot write file : no file name
    // given".
    if (path.isEmpty())
        fail(path, QStringLiteral("no file name given"));
    atomicfile::FileError error;
    auto replacement = atomicfile::Replacement::start(nativePath(path), {}, error);
    if (!replacement)
        fail(path, error);
    m_device = std::make_unique<Device>(std::move(replacement));
}

AtomicFileWriter::~AtomicFileWriter() = default;

QIODevice &AtomicFileWriter::device()
{
    return *m_device;
}

QString AtomicFileWriter::writeError() const
{
    return QString::fromLocal8Bit(m_device->failure().reason);
}

void AtomicFileWriter::commit()
{
    // A failed write leaves incomplete content, so the temporary is discarded rather than
    // committed, and the first write error is what gets thrown.
    if (m_device->failure()) {
        const atomicfile::FileError failure = m_device->failure();
        cancel();
        fail(m_path, failure);
    }
    if (const atomicfile::FileError error = m_device->replacement().commit())
        fail(m_path, error);
}

void AtomicFileWriter::cancel()
{
    m_device->replacement().discard();
}

namespace {

// Runs the writer; true when it produced the content. A write error throws.
bool produce(AtomicFileWriter &file, const QString &path, const std::function<bool(QIODevice &)> &writer)
{
    bool produced = false;
    try {
        produced = writer(file.device());
    } catch (...) {
        file.cancel();
        throw;
    }
    // A false return with a recorded write error is a real failure and throws. A false return
    // without one goes back to the caller, which decides between throwing and reporting a cancel.
    if (!produced && !file.writeError().isEmpty()) {
        const QString reason = file.writeError();
        file.cancel();
        fail(path, reason);
    }
    return produced;
}

} // namespace

void writeFileAtomically(const QString &path, const std::function<bool(QIODevice &)> &writer)
{
    AtomicFileWriter file(path);
    if (!produce(file, path, writer)) {
        file.cancel();
        fail(path, QStringLiteral("the content could not be produced"));
    }
    file.commit();
}

bool writeFileAtomicallyUnlessCancelled(const QString &path, const std::function<bool(QIODevice &)> &writer)
{
    AtomicFileWriter file(path);
    if (!produce(file, path, writer)) {
        file.cancel();
        return false;
    }
    file.commit();
    return true;
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    // Succeeds only when write() returns the whole size. A short count or -1 ends in the write
    // error, or else in "the content could not be produced".
    writeFileAtomically(path, [&bytes](QIODevice &device) { return device.write(bytes) == bytes.size(); });
}

struct AtomicFilePath::State
{
    QString target;
    std::unique_ptr<atomicfile::StagedFile> staged;
};

AtomicFilePath::AtomicFilePath(const QString &target)
    : m_state(std::make_unique<State>())
{
    m_state->target = target;
    if (target.isEmpty())
        fail(target, QStringLiteral("no file name given"));
    atomicfile::FileError error;
    m_state->staged = atomicfile::StagedFile::start(nativePath(target), {}, error);
    if (!m_state->staged)
        fail(target, error);
}

AtomicFilePath::~AtomicFilePath() = default;

QString AtomicFilePath::path() const
{
    return QFile::decodeName(QByteArray::fromStdString(m_state->staged->path()));
}

void AtomicFilePath::commit()
{
    if (const atomicfile::FileError error = m_state->staged->commit())
        fail(m_state->target, error);
}

void AtomicFilePath::cancel()
{
    m_state->staged->discard();
}

} // namespace talvex
