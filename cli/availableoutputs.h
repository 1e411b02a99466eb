#pragma once

// The further outputs (pictures, report, zones) this build of talvex-batch offers, by
// their options; each is loaded from its module when asked for. A build without the Qt
// parts offers none.

#include "batchoutput/batchoutput.h"

#include <vector>

namespace talvex {

std::vector<BatchOutput> availableBatchOutputs();

} // namespace talvex
