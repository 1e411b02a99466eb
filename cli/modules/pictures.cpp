// The pictures' module of talvex-batch: the map and the chart.
#include "batchoutput/batchmodule.h"
#include "batchoutput/toolkit.h"
#include "graph/chartbatchoutput.h"
#include "map/mapbatchoutput.h"

TALVEX_BATCH_MODULE_ENTRY(outputs)
{
    outputs.push_back(talvex::withToolkit(talvex::map::MapBatchOutput()));
    outputs.push_back(talvex::withToolkit(talvex::graph::ChartBatchOutput()));
}
