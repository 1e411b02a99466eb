#pragma once

// The pictures of the command buttons and tabs, drawn by the program itself at 16 and
// 32 pixels, so they stay crisp on any screen without an icon theme installed.

#include <QIcon>

namespace talvex {

enum class Picture {
    OpenProject,
    Calculate,
    Graph,
    Close,
    Export,
    Tab,
};

QIcon PictureIcon(Picture picture);

} // namespace talvex
