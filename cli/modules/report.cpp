// The report's module of talvex-batch.
#include "batchoutput/batchmodule.h"
#include "batchoutput/toolkit.h"
#include "report/reportbatchoutput.h"

TALVEX_BATCH_MODULE_ENTRY(outputs)
{
    outputs.push_back(talvex::withToolkit(talvex::report::ReportBatchOutput()));
}
