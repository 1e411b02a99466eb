// The zones' module of talvex-batch: the only part of the tool that links GDAL.
#include "batchoutput/batchmodule.h"
#include "batchoutput/toolkit.h"
#include "zones/zonesbatchoutput.h"

TALVEX_BATCH_MODULE_ENTRY(outputs)
{
    outputs.push_back(talvex::withToolkit(talvex::zones::ZonesBatchOutput()));
}
