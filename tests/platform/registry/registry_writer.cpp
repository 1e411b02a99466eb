// Test helper: "registry_writer PREFIX COUNT" stores COUNT text values named PREFIX0...
// under HKEY_CURRENT_USER\Software\Talvex Test, each in its own open-set-close round.
#include "platform/registry/registry.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

// Stores COUNT text values in a fixed key under the current user, opening and closing the key once
// for each value. It exits 2 on a wrong argument count, 1 at the first failure and 0 otherwise.
// For PREFIX p and COUNT 2 it writes p0 as "value of p0" and p1 as "value of p1".
int main(int argc, char **argv)
{
    using namespace talvex::registry;
    if (argc != 3) {
        std::cerr << "usage: registry_writer PREFIX COUNT\n";
        return 2;
    }
    // Text that atoi cannot read gives 0, so nothing is written and the exit code is 0.
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
        Key key = 0;
        const Status opened = createKey(CurrentUser, "Software\\Talvex Test", 0, OptionNonVolatile,
                                        ReadAccess | WriteAccess, &key, nullptr);
        if (opened != Success) {
            std::cerr << "registry_writer: create failed with " << opened << '\n';
            return 1;
        }
        const std::string name = argv[1] + std::to_string(i);
        const std::string text = "value of " + name;
        const Status status =
            setValue(key, name.c_str(), 0, TypeText, reinterpret_cast<const std::uint8_t *>(text.c_str()),
                     static_cast<std::uint32_t>(text.size() + 1));
        // The key is closed before the status is checked, so a failed set still releases it.
        closeKey(key);
        if (status != Success) {
            std::cerr << "registry_writer: set failed with " << status << '\n';
            return 1;
        }
    }
    return 0;
}
