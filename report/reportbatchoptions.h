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
                             "checks, profile summary, log, chart and map, on the\n"
                             "paper of the locale (LC_PAPER: Letter or A4)"},
                            {"--report-site", "TEXT", "the site or plant, for the report's title block"},
                            {"--report-source", "TEXT", "the name of the source (stack), for the title block"},
                            {"--report-substance", "TEXT", "the substance whose MAC is given, for the title block"},
                            {"--report-author", "TEXT", "the author, for the title block"},
                            {"--report-notes", "TEXT", "free notes under the title block; \\n starts a new line"}},
                           BatchReportError, "report");
}

} // namespace talvex::report
