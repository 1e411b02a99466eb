// The outputs of a build with the Qt parts: the tool knows their options and exit statuses
// itself and loads each family's module (pictures, report, zones) when an option asks for
// one of its outputs.
#include "cli/availableoutputs.h"

#include "cli/moduleloader.h"
#include "graph/chartbatchoptions.h"
#include "map/mapbatchoptions.h"
#include "report/reportbatchoptions.h"
#include "zones/zonesbatchoptions.h"

namespace talvex {

std::vector<BatchOutput> availableBatchOutputs()
{
    return {fromBatchModule(map::MapBatchOptions()), fromBatchModule(graph::ChartBatchOptions()),
            fromBatchModule(report::ReportBatchOptions()), fromBatchModule(zones::ZonesBatchOptions())};
}

} // namespace talvex
