// A build without the Qt parts: the tool calculates and writes the profile only.
#include "cli/availableoutputs.h"

namespace talvex {

std::vector<BatchOutput> availableBatchOutputs()
{
    return {};
}

} // namespace talvex
