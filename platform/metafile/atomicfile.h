#pragma once

// Replaces a file in one step: the bytes go to a temporary file in the same folder, are
// flushed to disk and only then renamed over the target, so a failed or interrupted write
// never leaves a half-written file where a good one was.

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace talvex {

// Writes `bytes` to `path` atomically. Throws std::runtime_error with the text
// "Cannot write file <path>: <reason>" when the folder is missing, access is denied or
// the disk is full; the previous file, if any, is then left untouched.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// Same, for content produced by a writer that streams into the device (an image
// encoder, for instance). The writer returns false when it failed to produce the content.
void writeFileAtomically(const QString &path, const std::function<bool(QIODevice &)> &writer);

} // namespace talvex
