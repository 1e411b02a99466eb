#pragma once

// talvex-batch --chart FILE [--chart-size WxH]: the chart of the calculation, drawn by the
// same code as the graph window's "Save chart", in the format the file name asks for.

#include "batchoutput/batchoutput.h"

namespace talvex::graph {

BatchOutput ChartBatchOutput();

} // namespace talvex::graph
