#include "platform/modules/modules.h"

#include <dlfcn.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

namespace talvex::modules {
namespace {

std::mutex &LoadedLock()
{
    static std::mutex lock;
    return lock;
}

// The modules loaded so far, by name; they stay loaded until the process ends, since
// the program keeps pointers into them.
std::map<std::string, void *> &Loaded()
{
    static std::map<std::string, void *> loaded;
    return loaded;
}

std::string FileName(const std::string &name)
{
    return name + ".so";
}

std::string LastLoaderError()
{
    const char *text = dlerror();
    return text ? text : "unknown reason";
}

// The folders the dynamic linker searches for the program's own libraries (its run path,
// LD_LIBRARY_PATH, the system's). A name without a folder handed to dlopen would be looked
// up there too, but only as seen from the caller of dlopen, which a sanitizer's
// interception of dlopen changes; asking for the program's own search path and opening
// the file by its full path finds the same module either way.
std::vector<std::filesystem::path> LibraryPathFolders()
{
    void *program = dlopen(nullptr, RTLD_LAZY);
    if (!program)
        return {};
    Dl_serinfo size;
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0)
        return {};
    std::vector<std::max_align_t> buffer(size.dls_size / sizeof(std::max_align_t) + 1);
    auto *info = reinterpret_cast<Dl_serinfo *>(buffer.data());
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, info) != 0 || dlinfo(program, RTLD_DI_SERINFO, info) != 0)
        return {};
    std::vector<std::filesystem::path> folders;
    for (unsigned i = 0; i < info->dls_cnt; ++i)
        folders.emplace_back(info->dls_serpath[i].dls_name);
    return folders;
}

void *Load(const std::string &name)
{
    std::vector<std::filesystem::path> folders = ModuleFolders();
    for (const std::filesystem::path &folder : LibraryPathFolders())
        folders.push_back(folder);
    for (const std::filesystem::path &folder : folders) {
        const std::filesystem::path path = folder / FileName(name);
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            continue;
        if (void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
        // A module that is there but cannot be loaded (a library it needs is missing)
        // says why; looking further would only hide that.
        throw ModuleError("The module " + name + " cannot be loaded: " + LastLoaderError());
    }
    std::string looked;
    for (const std::filesystem::path &folder : ModuleFolders())
        looked += folder.string() + ", ";
    throw ModuleError("The module " + name + " (" + FileName(name) + ") is not installed; looked in " + looked
                      + "then along the program's library path");
}

} // namespace

std::vector<std::filesystem::path> ModuleFolders()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const std::filesystem::path folder = program.parent_path();
    return {folder, (folder / TALVEX_MODULE_FOLDER_FROM_PROGRAM).lexically_normal()};
}

bool IsLoaded(const std::string &name)
{
    const std::lock_guard<std::mutex> guard(LoadedLock());
    return Loaded().count(name) != 0;
}

void *ModuleEntry(const std::string &name, const char *symbol)
{
    const std::lock_guard<std::mutex> guard(LoadedLock());
    auto found = Loaded().find(name);
    if (found == Loaded().end())
        found = Loaded().emplace(name, Load(name)).first;
    dlerror();
    void *entry = dlsym(found->second, symbol);
    if (!entry)
        throw ModuleError("The module " + name + " lacks its entry " + symbol + ".");
    return entry;
}

} // namespace talvex::modules
