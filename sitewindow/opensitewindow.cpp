/*
 * Loads the site window module's table, reporting a load failure in an error box, then asks the
 * module to show the site window for the given inputs.
 */
#include "sitewindow/opensitewindow.h"

#include "platform/dialogs/dialogs.h"
#include "platform/longwork/windowwork.h"

namespace talvex::sitewindow {

QWidget *OpenSiteWindow(QWidget *mainWindow, const CurrentInputs &inputs)
{
    const SiteWindowModule *module = nullptr;
    try {
        // Scoped to the try block so the normal cursor is back before any error box appears.
        const BusyCursor busy;
        module = &modules::ModuleTable<SiteWindowModule>(SiteWindowModuleName, SiteWindowModuleEntry);
    } catch (const modules::ModuleError &error) {
        dialogs::error(mainWindow, QStringLiteral("Error"), QString::fromStdString(error.what()));
        return nullptr;
    }
    // The cursor shows busy again while the module builds or shows the window.
    const BusyCursor busy;
    return module->show(mainWindow, inputs);
}

} // namespace talvex::sitewindow
