#pragma once

// Requests to the window manager that the toolkit's window flags cannot express, and a
// request of the window manager that the toolkit does not pass on.

#include <functional>

class QWidget;

namespace talvex {

// Asks the window manager to give the top-level `window` a title bar without the close,
// minimise and maximise buttons and without the functions behind them: on X11 through the
// Motif hints, which say which functions and decorations the window wants. A window
// manager may still draw buttons (several do for every window), so the window must still
// answer a close or a minimise sensibly. Call it once the window exists and before it is
// shown; elsewhere than on X11 it does nothing.
void RequestNoWindowButtons(QWidget *window);

// Hears the window manager's close request (a click on the title bar's close box, Alt+F4,
// a task bar's "Close") for a top-level window that a modal window blocks: the toolkit
// drops such a request without telling the window. `handler` gets the blocked window and
// returns whether it has taken the request; a request it does not take is dropped as
// before, and requests for windows that no modal window blocks go their usual way. On X11
// only, where it is read from the toolkit's connection before the toolkit sees it;
// elsewhere the handler is never called. A later call replaces the handler.
void HearBlockedCloseRequests(std::function<bool(QWidget *blocked)> handler);

} // namespace talvex
