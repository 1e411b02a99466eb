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

// Draws every picture at both sizes on another core, so that the main window finds them
// ready while it is being built; until this is called, PictureIcon draws the picture it is
// asked for on the spot. Call once the application object exists.
void StartDrawingPictures();

} // namespace talvex
