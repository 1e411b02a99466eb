#pragma once

// talvex-batch --report FILE: the option and exit status of the report, plain C++ so the
// tool lists them without loading the report's module.

#include "batchoutput/batchoutput.h"

namespace talvex::report {

// The output's options and exit status, without its check and writer.
inline BatchOutput ReportBatchOptions()
{
    return describedOutput({{"--report", "FILE",
                             "write the calculation report as PDF: inputs, results,\n"
                             "profile summary, log, chart and map, on the paper of\n"
                             "the locale (LC_PAPER: Letter or A4)"}},
                           BatchReportError, "report");
}

} // namespace talvex::report
