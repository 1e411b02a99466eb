#pragma once

// The program's version information: a block of key/value strings under the name
// "040904b0", generated at build time into the program's resources. VersionLine() is the
// program title that the windows, the boxes and the documents the program writes carry.

#include <QByteArray>
#include <QString>

namespace talvex {

// The version information of the program: one string per key of the version block.
// A key the block lacks leaves its string empty.
struct ExeFileInfo
{
    QString comments;
    QString companyName;
    QString fileDescription;
    QString fileVersion;
    QString internalName;
    QString legalCopyright;
    QString originalFilename;
    QString productName;
    QString productVersion;
};

// The resource path of the version block the build generates.
QString versionResourcePath();

// Reads the nine strings from a version block (the JSON the build generates). Values
// are looked up at "\StringFileInfo\040904b0\<key>" only: a block stored under another
// language or code page, a missing key, or data that is no version block at all give
// empty strings. Nothing is reported.
ExeFileInfo ReadVersionInfo(const QByteArray &versionBlock);

// Reads the program's own version block from its resources; all strings empty when the
// resource is missing.
ExeFileInfo ReadVersionInfo();

// ProductName + " " + ProductVersion + " - " + LegalCopyright.
QString MakeVersionLine(const ExeFileInfo &info);

// The program title: built once from the program's own version block on first use,
// read-only afterwards. main() builds it before the application object exists.
const QString &VersionLine();

} // namespace talvex
