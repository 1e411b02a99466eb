#pragma once

// "Site…" of the main window: loads the module of the site window on its first use (the
// pointer busy meanwhile) and shows the one site window. A module that cannot be loaded
// is reported in the error box and the main window goes on. Returns the site window, or
// null.

#include "sitewindow/sitewindowmodule.h"

class QWidget;

namespace talvex::sitewindow {

QWidget *OpenSiteWindow(QWidget *mainWindow, const CurrentInputs &inputs);

} // namespace talvex::sitewindow
