// The loader of the program's modules: a module is found from this program's run path,
// loaded once, and its table checked; what cannot be used is an error naming the module.
#include "platform/modules/modules.h"
#include "zones/zonefilemodule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using talvex::modules::ModuleEntry;
using talvex::modules::ModuleError;

// The message of the ModuleError `load` throws; empty when it throws none.
template <typename Load> std::string moduleErrorOf(Load load)
{
    try {
        load();
    } catch (const ModuleError &error) {
        return error.what();
    }
    return {};
}

TEST(ModulesTest, LoadsAModuleOnceAndGivesItsTable)
{
    using talvex::zones::ZoneFileModule;
    const ZoneFileModule &table = talvex::modules::ModuleTable<ZoneFileModule>(talvex::zones::ZoneFileModuleName,
                                                                               talvex::zones::ZoneFileModuleEntry);
    EXPECT_EQ(table.interfaceVersion, ZoneFileModule::InterfaceVersion);
    EXPECT_NE(table.write, nullptr);
    EXPECT_TRUE(talvex::modules::IsLoaded(talvex::zones::ZoneFileModuleName));
    // The second use finds the same module.
    EXPECT_EQ(ModuleEntry(talvex::zones::ZoneFileModuleName, talvex::zones::ZoneFileModuleEntry),
              ModuleEntry(talvex::zones::ZoneFileModuleName, talvex::zones::ZoneFileModuleEntry));
}

TEST(ModulesTest, WhatCannotBeUsedIsAnErrorNamingTheModule)
{
    const std::string missing = moduleErrorOf([] { ModuleEntry("talvex-no-such-module", "entry"); });
    EXPECT_NE(missing.find("The module talvex-no-such-module (talvex-no-such-module.so) is not installed; looked in "),
              std::string::npos)
        << missing;
    EXPECT_FALSE(talvex::modules::IsLoaded("talvex-no-such-module"));

    const std::string noEntry =
        moduleErrorOf([] { ModuleEntry(talvex::zones::ZoneFileModuleName, "talvex_no_such_entry"); });
    EXPECT_EQ(noEntry, "The module talvex-zonefile lacks its entry talvex_no_such_entry.");
}

TEST(ModulesTest, SearchesBesideTheProgramFirst)
{
    const auto folders = talvex::modules::ModuleFolders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders.front(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
}

} // namespace
