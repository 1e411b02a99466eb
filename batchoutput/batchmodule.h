#pragma once

// A module of talvex-batch: a shared library holding the checks and writers of one family
// of outputs (the pictures, the report, the zones), loaded only when an option asks for one
// of them, so the tool itself links neither the toolkit nor GDAL. The tool knows each
// output's options and exit status without the module (see the `*batchoptions.h` headers);
// the module exports one function, under the name below, that adds its outputs, checks
// and writers included, to the list it is given.

#include "batchoutput/batchoutput.h"

#include <string>
#include <string_view>
#include <vector>

namespace talvex {

inline constexpr char BatchModuleEntryName[] = "talvexBatchModuleOutputs";
using BatchModuleEntry = void(std::vector<BatchOutput> &outputs);

// The program's name of the module `name` ("pictures" -> "talvex-batch-pictures", the
// file talvex-batch-pictures.so).
inline std::string batchModuleName(std::string_view name)
{
    return "talvex-batch-" + std::string(name);
}

} // namespace talvex

// Defines the entry of a module: TALVEX_BATCH_MODULE_ENTRY(outputs) { outputs.push_back(...); }
#define TALVEX_BATCH_MODULE_ENTRY(outputs)                                                                             \
    extern "C" __attribute__((visibility("default"))) void talvexBatchModuleOutputs(                                   \
        std::vector<talvex::BatchOutput> &outputs)
