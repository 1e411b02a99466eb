#pragma once

// The border between the batch tool and the module talvex-site, which holds the site
// command with GDAL and everything it draws and writes, loaded on the first --site.

#include "platform/modules/modules.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace talvex::site {

inline constexpr char SiteModuleName[] = "talvex-site";
inline constexpr char SiteModuleEntry[] = "talvex_site_module";

struct SiteModule
{
    static constexpr int InterfaceVersion = 1;
    int interfaceVersion;
    // RunSiteCommand and SiteUsage (sitecommand.h).
    int (*run)(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
    std::string (*usage)();
};

} // namespace talvex::site

extern "C" TALVEX_MODULE_ENTRY const talvex::site::SiteModule *talvex_site_module();
