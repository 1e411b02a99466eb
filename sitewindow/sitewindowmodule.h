#pragma once

// The border between the main window and the module talvex-sitewindow, which holds the
// site window and, with it, GDAL: the main window loads it on the first "Site…".

#include "calc/inputvalidation.h"
#include "platform/modules/modules.h"

#include <QString>

#include <array>
#include <functional>

class QWidget;

namespace talvex::sitewindow {

inline constexpr char SiteWindowModuleName[] = "talvex-sitewindow";
inline constexpr char SiteWindowModuleEntry[] = "talvex_site_window_module";

// The main window's ten input texts as typed now, in InputField order.
using CurrentInputs = std::function<std::array<QString, InputFieldCount>()>;

struct SiteWindowModule
{
    static constexpr int InterfaceVersion = 1;
    int interfaceVersion;
    // Shows the one site window of `mainWindow`: made on the first call, raised and
    // activated on every later one. Returns it.
    QWidget *(*show)(QWidget *mainWindow, const CurrentInputs &inputs);
};

} // namespace talvex::sitewindow

extern "C" TALVEX_MODULE_ENTRY const talvex::sitewindow::SiteWindowModule *talvex_site_window_module();
