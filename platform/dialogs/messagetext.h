#pragma once

// Message texts as a box shows them. A box wraps its text to its width, and a path breaks
// wherever a slash or a blank allows it ("./" on one line, "talvex.PRJ" on the next), so a
// user can neither read nor copy it whole. Here a path is held together: its characters
// are joined by word joiners (U+2060), which draw nothing and forbid a line break, and its
// blanks become no-break spaces, while the words around it still wrap.
//
// A word that holds a '/' is taken for a path, and the words right after it that hold one
// too belong to it (a folder name with blanks).

#include <QString>

namespace talvex::dialogs {

QString KeepPathsOnOneLine(const QString &text);

} // namespace talvex::dialogs
