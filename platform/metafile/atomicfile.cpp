/*
 * Writes a file through QSaveFile, so the target is replaced only after every byte has been
 * produced and committed. Both overloads end in the streaming one. It checks the path, opens the
 * temporary file and runs the writer, then either cancels or commits. Every failure leaves through
 * fail() as a std::runtime_error whose reason reasonOf() picks.
 */
#include "platform/metafile/atomicfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace talvex {
namespace {

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    const QString text = QStringLiteral("Cannot write file %1: %2").arg(QDir::toNativeSeparators(path), reason);
    throw std::runtime_error(text.toStdString());
}

QString reasonOf(const QSaveFile &file, const QString &path)
{
    // QSaveFile reports the temporary file's trouble; name the usual causes plainly.
    const QFileInfo info(path);
    // A missing folder is checked first, since the temporary file cannot be created there whatever
    // error code the save file reports.
    if (!info.absoluteDir().exists())
        return QStringLiteral("the folder does not exist");
    switch (file.error()) {
    case QFileDevice::PermissionsError:
        return QStringLiteral("access denied");
    case QFileDevice::ResourceError:
        return QStringLiteral("the disk is full");
    default:
        break;
    }
    const QString detail = file.errorString();
    return detail.isEmpty() ? QStringLiteral("unknown error") : detail;
}

} // namespace

void writeFileAtomically(const QString &path, const std::function<bool(QIODevice &)> &writer)
{
    if (path.isEmpty())
        fail(path, QStringLiteral("no file name given"));
    const QFileInfo info(path);
    if (info.isDir())
        fail(path, QStringLiteral("a folder of that name exists"));

    QSaveFile file(path);
    // Without this QSaveFile would write straight into a file it may not replace (a
    // read-only folder); we want the temporary file or nothing.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        fail(path, reasonOf(file, path));
    bool produced = false;
    try {
        produced = writer(file);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!produced) {
        // A writer that returns false without a device error failed in its own encoding.
        const QString reason = file.error() != QFileDevice::NoError
                                   ? reasonOf(file, path)
                                   : QStringLiteral("the picture could not be encoded");
        file.cancelWriting();
        fail(path, reason);
    }
    if (!file.commit())
        fail(path, reasonOf(file, path));
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    writeFileAtomically(path, [&bytes](QIODevice &device) { return device.write(bytes) == bytes.size(); });
}

} // namespace talvex
