#include "site/sitemodule.h"

#include "site/sitecommand.h"

const talvex::site::SiteModule *talvex_site_module()
{
    static const talvex::site::SiteModule table{talvex::site::SiteModule::InterfaceVersion,
                                                &talvex::site::RunSiteCommand, &talvex::site::SiteUsage};
    return &table;
}
