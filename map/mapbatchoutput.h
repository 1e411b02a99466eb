#pragma once

// talvex-batch --map FILE [--map-scale K]: the map of the calculation, drawn by the same
// code as the graph window's "Save plot" and written the same way.

#include "batchoutput/batchoutput.h"

namespace talvex::map {

BatchOutput MapBatchOutput();

} // namespace talvex::map
