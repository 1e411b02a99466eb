#pragma once

// The program's user-visible captions and its version information.
//
// The main window's form carries empty captions; AssignCaptions() fills them from the
// one string table below, so every caption text lives in exactly one place.
// VersionLine() is the program title read from the version block that the build
// generates into the program's resources.

#include <QByteArray>
#include <QString>

class QObject;

namespace talvex {

// One caption of the string table: the object it belongs to and its text.
struct CaptionEntry
{
    const char *objectName;
    const char16_t *text;
};

// All captions of the main window: labels, buttons, tabs, menus and menu items.
const CaptionEntry *captionTable(std::size_t *count);

// Gives every object under `root` (and root itself) whose objectName appears in the
// string table its caption: QLabel and QAbstractButton texts, QAction texts, QMenu
// titles and the tab texts of QTabWidget pages. Labels then fit themselves to their
// text, as the layout expects.
void AssignCaptions(QObject *root);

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
