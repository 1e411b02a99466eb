#pragma once

// What ties the running windows to the installed desktop entry: its name, which window
// managers and docks match against the entry, and the program's icon, drawn at every
// size the icon theme gets.

#include <QIcon>
#include <QString>

namespace talvex {

// The desktop entry's name without ".desktop" ("org.example.Talvex").
QString DesktopFileName();

// The program icon with each size built into the program.
QIcon ApplicationIcon();

} // namespace talvex
