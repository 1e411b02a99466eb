#pragma once

// talvex-batch --chart FILE [--chart-size WxH]: the chart of the calculation, drawn by the
// same code as the graph window's "Save chart", in the format the file name asks for.

#include "cli/batchoutput.h"

namespace talvex {

BatchOutput ChartBatchOutput();

} // namespace talvex
