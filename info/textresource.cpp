#include "info/textresource.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

// The texts are compiled into this static library; referencing their registration
// function keeps the linker from dropping them from the program. It has to be called
// from the global namespace.
static void registerInfoTexts()
{
    Q_INIT_RESOURCE(talvex_info_texts);
}

namespace talvex::info {
namespace {

void ensureTextsRegistered()
{
    static const bool registered = (registerInfoTexts(), true);
    Q_UNUSED(registered);
}

// The path of the resource whose name equals `name` without regard to case. Only names
// listed in the folder can match, so a name with path separators or ".." finds nothing.
QString findResource(const QString &name)
{
    if (name.isEmpty())
        return {};
    const QDir folder(RawDataFolder());
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder.filePath(entry);
    }
    return {};
}

} // namespace

QString RawDataFolder()
{
    return QStringLiteral(":/rcdata");
}

QString LoadTextResource(const QString &name)
{
    ensureTextsRegistered();
    const QString path = findResource(name);
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // 8-bit text, one character a byte; the texts we ship are plain ASCII.
    return QString::fromLatin1(bytes);
}

} // namespace talvex::info
