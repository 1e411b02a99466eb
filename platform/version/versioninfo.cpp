#include "platform/version/versioninfo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QResource>
#include <QStringList>

#include <array>

namespace talvex {
namespace {

// The keys of the version block, in the order of ExeFileInfo.
constexpr std::array<const char16_t *, 9> VersionKeys = {
    u"Comments",       u"CompanyName",      u"FileDescription", u"FileVersion",    u"InternalName",
    u"LegalCopyright", u"OriginalFilename", u"ProductName",     u"ProductVersion",
};

// Looks a value up by a backslash-separated path below the block's root; names compare
// without regard to case, as the system's version query does. Empty when any step of
// the path is missing or the value is no string.
QString queryValue(const QJsonObject &root, const QString &path)
{
    const QStringList steps = path.split(u'\\', Qt::SkipEmptyParts);
    QJsonValue current(root);
    for (const QString &step : steps) {
        if (!current.isObject())
            return {};
        const QJsonObject object = current.toObject();
        QJsonValue next;
        bool found = false;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (it.key().compare(step, Qt::CaseInsensitive) == 0) {
                next = it.value();
                found = true;
                break;
            }
        }
        if (!found)
            return {};
        current = next;
    }
    return current.isString() ? current.toString() : QString();
}

} // namespace

QString versionResourcePath()
{
    return QStringLiteral(":/talvex/version.json");
}

ExeFileInfo ReadVersionInfo(const QByteArray &versionBlock)
{
    ExeFileInfo info;
    if (versionBlock.isEmpty())
        return info;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(versionBlock, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return info;
    const QJsonObject root = document.object();

    // The language and code page of the path are fixed; the translation table is not
    // consulted, so a block under any other name is simply not found.
    const QString prefix = QStringLiteral("\\StringFileInfo\\040904b0\\");
    std::array<QString *, 9> targets = {
        &info.comments,       &info.companyName,      &info.fileDescription, &info.fileVersion,    &info.internalName,
        &info.legalCopyright, &info.originalFilename, &info.productName,     &info.productVersion,
    };
    for (std::size_t i = 0; i < VersionKeys.size(); ++i)
        *targets[i] = queryValue(root, prefix + QString::fromUtf16(VersionKeys[i]));
    return info;
}

ExeFileInfo ReadVersionInfo()
{
    // Read from the resource itself rather than through a file object: this is the first
    // thing the program reads, and the file machinery would cost the start a millisecond.
    const QResource resource(versionResourcePath());
    if (!resource.isValid())
        return {};
    return ReadVersionInfo(resource.uncompressedData());
}

QString MakeVersionLine(const ExeFileInfo &info)
{
    return info.productName + u' ' + info.productVersion + u" - " + info.legalCopyright;
}

const QString &VersionLine()
{
    static const QString line = MakeVersionLine(ReadVersionInfo());
    return line;
}

} // namespace talvex
