// Test helper. "inifile_writer FILE PREFIX COUNT" saves COUNT projects named PREFIX0...
// with ten values each; "inifile_writer FILE --forever SECTION" rewrites the ten values
// of one section with a rising counter until it is killed; "inifile_writer FILE
// --die-when-locked SECTION" kills itself in the middle of its save, with the lock taken.
#include "platform/atomicfile/atomicfile.h"
#include "platform/inifile/inifile.h"

#include <csignal>

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

std::vector<std::pair<std::string, std::string>> tenValues(const std::string &text)
{
    std::vector<std::pair<std::string, std::string>> values;
    for (const char *key :
         {"val_MAC", "val_H", "val_D", "val_dT", "val_M", "val_W0", "val_Xf", "val_A", "val_F", "val_U"})
        values.emplace_back(key, text);
    return values;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::cerr
            << "usage: inifile_writer FILE PREFIX COUNT | FILE --forever SECTION | FILE --die-when-locked SECTION\n";
        return 2;
    }
    talvex::profile::IniFile file(argv[1]);
    const std::string second = argv[2];
    try {
        if (second == "--die-when-locked") {
            talvex::atomicfile::testing::setUpdateHook([](talvex::atomicfile::testing::UpdateStep step) {
                if (step == talvex::atomicfile::testing::UpdateStep::Locked)
                    std::raise(SIGKILL);
            });
            file.writeStrings(argv[3], tenValues("never"));
            return 3;
        }
        if (second == "--forever") {
            for (unsigned long counter = 0;; ++counter)
                file.writeStrings(argv[3], tenValues(std::to_string(counter)));
        }
        const int count = std::atoi(argv[3]);
        for (int i = 0; i < count; ++i)
            file.writeStrings(second + std::to_string(i), tenValues(second + '-' + std::to_string(i)));
    } catch (const talvex::profile::ProfileError &error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    return 0;
}
