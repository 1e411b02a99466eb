/*
 * Looks up symbols in the tool's modules and keeps each module's offered outputs in a static cache
 * after the first successful load. fromBatchModule gives an output a load step, which fetches the
 * cached list and copies check and write from the entry whose first option flag matches.
 */
#include "cli/moduleloader.h"

#include "batchoutput/batchmodule.h"

#include "platform/modules/modules.h"

#include <map>

namespace talvex {

void *batchModuleSymbol(const std::string &name, const char *symbol, std::string &error)
{
    try {
        // Any ModuleError becomes nullptr, with its text in `error`.
        return modules::ModuleEntry(batchModuleName(name), symbol);
    } catch (const modules::ModuleError &failure) {
        error = failure.what();
        return nullptr;
    }
}

const std::vector<BatchOutput> *loadedBatchModule(const std::string &name, std::string &error)
{
    // Only successful loads are stored, so after a failure the next call tries to open the module
    // again.
    static std::map<std::string, std::vector<BatchOutput>> loaded;
    if (const auto found = loaded.find(name); found != loaded.end())
        return &found->second;
    auto *entry = reinterpret_cast<BatchModuleEntry *>(batchModuleSymbol(name, BatchModuleEntryName, error));
    if (!entry)
        return nullptr;
    std::vector<BatchOutput> outputs;
    entry(outputs);
    return &loaded.emplace(name, std::move(outputs)).first->second;
}

BatchOutput fromBatchModule(BatchOutput options)
{
    options.load = [](BatchOutput &output) -> std::optional<std::string> {
        std::string error;
        const std::vector<BatchOutput> *offered = loadedBatchModule(output.module, error);
        if (!offered)
            return error;
        // Outputs are matched only by their first option's flag, so `options` must not be empty.
        const std::string &flag = output.options.front().flag;
        for (const BatchOutput &candidate : *offered) {
            if (candidate.options.front().flag == flag) {
                output.check = candidate.check;
                output.write = candidate.write;
                return std::nullopt;
            }
        }
        return "the " + output.module + " module offers no " + flag;
    };
    return options;
}

} // namespace talvex
