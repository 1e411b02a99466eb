#include "platform/modules/modules.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <system_error>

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

void *Load(const std::string &name)
{
    for (const std::filesystem::path &folder : ModuleFolders()) {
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
    // A name without a folder is looked for along the run path (and the system's).
    if (void *handle = dlopen(FileName(name).c_str(), RTLD_NOW | RTLD_LOCAL))
        return handle;
    const std::string reason = LastLoaderError();
    std::string folders;
    for (const std::filesystem::path &folder : ModuleFolders())
        folders += folder.string() + ", ";
    throw ModuleError("The module " + name + " (" + FileName(name) + ") is not installed; looked in " + folders
                      + "then along the run path: " + reason);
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
