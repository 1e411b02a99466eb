#include "site/sitemodule.h"

#include "batchoutput/toolkit.h"
#include "site/sitecommand.h"

namespace {

// The site's picture and report draw text, so the toolkit is started before the command runs.
int runWithToolkit(const std::vector<std::string> &args, std::ostream &out, std::ostream &err)
{
    talvex::ensureToolkit();
    return talvex::site::RunSiteCommand(args, out, err);
}

} // namespace

const talvex::site::SiteModule *talvex_site_module()
{
    static const talvex::site::SiteModule table{talvex::site::SiteModule::InterfaceVersion, &runWithToolkit,
                                                &talvex::site::SiteUsage};
    return &table;
}
