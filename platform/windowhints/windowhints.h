#pragma once

// Requests to the window manager that the toolkit's window flags cannot express.

class QWidget;

namespace talvex {

// Asks the window manager to give the top-level `window` a title bar without the close,
// minimise and maximise buttons and without the functions behind them: on X11 through the
// Motif hints, which say which functions and decorations the window wants. A window
// manager may still draw buttons (several do for every window), so the window must still
// answer a close or a minimise sensibly. Call it once the window exists and before it is
// shown; elsewhere than on X11 it does nothing.
void RequestNoWindowButtons(QWidget *window);

} // namespace talvex
