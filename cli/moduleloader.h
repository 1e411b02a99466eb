#pragma once

// The modules of talvex-batch (see batchoutput/batchmodule.h), loaded through the
// program's one module loader (platform/modules) when an option asks for one of them.

#include "batchoutput/batchoutput.h"

#include <string>
#include <vector>

namespace talvex {

// The address of `symbol` in the module `name` ("pictures"; opened on first use and kept
// open); nullptr with the reason (naming the module and where it was looked for) in
// `error`. A mode of the tool that lives in a module is reached through its entry this way.
void *batchModuleSymbol(const std::string &name, const char *symbol, std::string &error);

// The outputs the module `name` offers, loaded on the first call and kept; nullptr with
// the reason (naming the module and where it was looked for) in `error`.
const std::vector<BatchOutput> *loadedBatchModule(const std::string &name, std::string &error);

// The output described by `options` (its options, exit status and module), with a `load`
// that takes its check and writer from the module when it is asked for.
BatchOutput fromBatchModule(BatchOutput options);

} // namespace talvex
