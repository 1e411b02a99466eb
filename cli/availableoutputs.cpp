// The outputs of a build with the Qt parts: the tool knows their options and exit statuses
// itself and loads each family's module (pictures, report, zones) when an option asks for
// one of its outputs.
#include "cli/availableoutputs.h"

#include "batchoutput/batchstatus.h"
#include "cli/moduleloader.h"
#include "graph/chartbatchoptions.h"
#include "map/mapbatchoptions.h"
#include "platform/modules/modules.h"
#include "report/reportbatchoptions.h"
#include "site/sitemodule.h"
#include "zones/zonesbatchoptions.h"

namespace talvex {

std::vector<BatchOutput> availableBatchOutputs()
{
    return {fromBatchModule(map::MapBatchOptions()), fromBatchModule(graph::ChartBatchOptions()),
            fromBatchModule(report::ReportBatchOptions()), fromBatchModule(zones::ZonesBatchOptions())};
}

std::vector<BatchCommand> availableBatchCommands()
{
    // The site command lives in the module talvex-site (with GDAL), loaded on first use.
    const auto module = []() -> const site::SiteModule & {
        return modules::ModuleTable<site::SiteModule>(site::SiteModuleName, site::SiteModuleEntry);
    };
    const auto help = [module]() -> std::string {
        try {
            return module().usage();
        } catch (const modules::ModuleError &error) {
            return std::string("Site of many stacks (--site): not available: ") + error.what() + "\n";
        }
    };
    return {{"--site", help, [module](const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
                 try {
                     return module().run(args, out, err);
                 } catch (const modules::ModuleError &error) {
                     err << "talvex-batch: " << error.what() << '\n';
                     return static_cast<int>(BatchSiteFileError);
                 }
             }}};
}

} // namespace talvex
