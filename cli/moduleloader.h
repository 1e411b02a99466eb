#pragma once

// Loads the modules of talvex-batch (see batchoutput/batchmodule.h) from the program's
// own folder, where the build tree puts them, or from the modules folder of the installed
// tree beside it (../lib/<arch>/talvex from the program's bin folder).

#include "batchoutput/batchoutput.h"

#include <string>
#include <vector>

namespace talvex {

// The folders looked in, in order.
std::vector<std::string> batchModuleFolders();

// The address of `symbol` in the module `name` (opened on first use and kept open);
// nullptr with the reason (naming the module and where it was looked for) in `error`. A
// mode of the tool that lives in a module is reached through its entry this way.
void *batchModuleSymbol(const std::string &name, const char *symbol, std::string &error);

// The outputs the module `name` offers, loaded on the first call and kept; nullptr with
// the reason (naming the module and where it was looked for) in `error`.
const std::vector<BatchOutput> *loadedBatchModule(const std::string &name, std::string &error);

// The output described by `options` (its options, exit status and module), with a `load`
// that takes its check and writer from the module when it is asked for.
BatchOutput fromBatchModule(BatchOutput options);

} // namespace talvex
