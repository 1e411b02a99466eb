// The entry of the module talvex-sitewindow: the one site window of the main window.
#include "sitewindow/sitewindow.h"
#include "sitewindow/sitewindowmodule.h"

#include <QPointer>

// Returns the address of one table built on the first call, so each caller gets the same pointer
// for the life of the loaded module.
extern "C" TALVEX_MODULE_ENTRY const talvex::sitewindow::SiteWindowModule *talvex_site_window_module()
{
    using namespace talvex::sitewindow;
    // A function-local static is initialised once, thread-safely, on the first call; its interface
    // version is fixed at InterfaceVersion when the table is built.
    static const SiteWindowModule table{SiteWindowModule::InterfaceVersion,
                                        [](QWidget *mainWindow, const CurrentInputs &inputs) {
                                            // QPointer turns null once the window is deleted,
                                            // which WA_DeleteOnClose causes on closing, so a later
                                            // call builds a fresh window; while one lives, that
                                            // call's `inputs` and `mainWindow` are not used.
                                            static QPointer<SiteWindow> window;
                                            if (!window) {
                                                window = new SiteWindow(inputs, mainWindow);
                                                window->setAttribute(Qt::WA_DeleteOnClose);
                                            }
                                            window->show();
                                            window->raise();
                                            window->activateWindow();
                                            return static_cast<QWidget *>(window.data());
                                        }};
    return &table;
}
