#pragma once

// The numbers of the main window's system commands, in one place: the window's
// SystemCommand handler dispatches on them, and the information dialog picks its text
// by them. The window manager owns the title-bar menu here, so the Help menu and the
// close paths send them instead.

namespace talvex {

// Closing the window (the close box, Alt+F4, File > Close).
inline constexpr int ScClose = 0xF060;

// The three information commands. They differ only in their low four bits, so a
// handler compares the whole command value, never the value masked with 0xFFF0.
inline constexpr int CmdAbout = 1690;
inline constexpr int CmdHelp = 1691;
inline constexpr int CmdLicense = 1692;

} // namespace talvex
