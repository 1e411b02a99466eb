#pragma once

// The program's user-visible captions and its version information.
//
// The main window's form carries empty captions; AssignCaptions() fills them from the
// one string table below, so every caption text lives in exactly one place.
// VersionLine() (platform/version) is the program title read from the version block that
// the build generates into the program's resources.

#include "platform/version/versioninfo.h"

#include <QString>

#include <cstddef>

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

} // namespace talvex
