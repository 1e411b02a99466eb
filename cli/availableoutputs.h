#pragma once

// The further outputs (pictures, report, zones) this build of talvex-batch offers. A
// build without the Qt parts offers none.

#include "cli/batchoutput.h"

#include <vector>

namespace talvex {

std::vector<BatchOutput> AvailableBatchOutputs();

} // namespace talvex
