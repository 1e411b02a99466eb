#pragma once

// The program's modules: the parts that one command alone needs, with the large libraries
// they bring (GDAL for the zones, the workbook writer, the metafile writer, ...), are shared
// objects loaded on the first use of that command instead of at start-up.
//
// A module is the file `<name>.so`. It is looked for beside the program, then in the
// module folder found from the program's own place: from /usr/bin/talvex,
// /usr/lib/<multiarch>/talvex; from the build tree's app/talvex, the build tree's
// lib/talvex, laid out alike. Failing both, the name goes to the dynamic linker, which
// looks along the program's run path (the build tree's suites and benchmarks carry the
// module folder there). Each module has one entry: an `extern "C"` function that returns
// its table of functions, whose first member is the interface version both sides were
// built with.
// Plain C++: the batch tool uses it without Qt.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// Marks a module's entry function, the one name a module shows (modules are built with
// every other name hidden).
#define TALVEX_MODULE_ENTRY __attribute__((visibility("default")))

namespace talvex::modules {

// A module that cannot be used: its message names the module and says why.
class ModuleError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The folders searched for modules, in order (the run path comes after them).
std::vector<std::filesystem::path> ModuleFolders();

// Whether module `name` has already been loaded in this process (its first use then
// costs nothing more).
bool IsLoaded(const std::string &name);

// The address of `symbol` in module `name`, loading the module once for the life of the
// process. Throws ModuleError ("The module talvex-zonefile cannot be loaded: ...") when the
// module is missing, cannot be loaded or lacks the entry. Safe to call from any thread.
void *ModuleEntry(const std::string &name, const char *symbol);

// The table of functions of module `name`: its entry `symbol` is a function returning
// `const Table *`, and the table's `interfaceVersion` must equal `Table::InterfaceVersion`
// (a module left from another build of the program is refused rather than called).
template <typename Table> const Table &ModuleTable(const std::string &name, const char *symbol)
{
    using Entry = const Table *(*)();
    const Table *table = reinterpret_cast<Entry>(ModuleEntry(name, symbol))();
    if (!table || table->interfaceVersion != Table::InterfaceVersion)
        throw ModuleError("The module " + name + " belongs to another version of the program.");
    return *table;
}

} // namespace talvex::modules
