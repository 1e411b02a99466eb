#include "cli/moduleloader.h"

#include "batchoutput/batchmodule.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <system_error>

namespace talvex {

namespace fs = std::filesystem;

std::vector<std::string> batchModuleFolders()
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const fs::path folder = program.parent_path();
    return {folder.string(), (folder / TALVEX_MODULES_FROM_PROGRAM).lexically_normal().string()};
}

namespace {

// Opens the module's file in the first folder that has it; nullptr with the reason.
void *openModule(const std::string &name, std::string &error)
{
    const std::string file = batchModuleFileName(name);
    const std::vector<std::string> folders = batchModuleFolders();
    for (const std::string &folder : folders) {
        const fs::path path = fs::path(folder) / file;
        std::error_code missing;
        if (!fs::exists(path, missing))
            continue;
        void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *reason = ::dlerror();
            error = "cannot load the " + name + " module " + path.string() + ": " + (reason ? reason : "unknown error");
        }
        return handle;
    }
    error = "the " + name + " module (" + file + ") is not installed; looked in ";
    for (std::size_t i = 0; i < folders.size(); ++i)
        error += (i == 0 ? "" : " and ") + folders[i];
    return nullptr;
}

} // namespace

void *batchModuleSymbol(const std::string &name, const char *symbol, std::string &error)
{
    // Each module is opened once and kept open until the program ends: what it hands
    // out (checks, writers) is called from here.
    static std::map<std::string, void *> opened;
    auto found = opened.find(name);
    if (found == opened.end()) {
        void *handle = openModule(name, error);
        if (!handle)
            return nullptr;
        found = opened.emplace(name, handle).first;
    }
    void *address = ::dlsym(found->second, symbol);
    if (!address)
        error = "the " + name + " module has no " + symbol + "; it is not a module of this program";
    return address;
}

const std::vector<BatchOutput> *loadedBatchModule(const std::string &name, std::string &error)
{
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
