#pragma once

// talvex-batch ... --report FILE: the calculation report as PDF, the same document the
// window's "Save report..." writes.

#include "batchoutput/batchoutput.h"
#include "report/reportdata.h"

namespace talvex::report {

BatchOutput ReportBatchOutput();

// The report of a calculation of the batch tool.
ReportData ReportDataOf(const BatchCalculation &calculation);

} // namespace talvex::report
