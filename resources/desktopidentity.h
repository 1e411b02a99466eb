#pragma once

// What ties the running windows to the installed desktop entry: its name, which window
// managers and docks match against the entry, and the program's icon at the sizes a
// window's own icon is drawn at (16 to 64 pixels; the theme installs larger ones too).

#include <QIcon>
#include <QString>

namespace talvex {

// The desktop entry's name without ".desktop" ("org.example.Talvex").
QString DesktopFileName();

// The program icon with each size built into the program. Needs the application object.
QIcon ApplicationIcon();

// Decodes the icon's sizes on another thread, for ApplicationIcon to take when the
// application object is made; until this is called, ApplicationIcon decodes them itself.
// Needs no application object: call it first thing.
void StartDecodingApplicationIcon();

} // namespace talvex
