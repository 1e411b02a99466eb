// Feeds arbitrary bytes to the registry file reader. Whatever the bytes, the reader
// either refuses them or gives a store that writes out to a file which reads back to
// the same keys and values and writes out to exactly the same text again.
#include "platform/registry/regfile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using talvex::registry::RegDocument;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto document = RegDocument::parse(text);
    if (!document)
        return 0;
    const std::string written = document->text();
    const auto again = RegDocument::parse(written);
    if (!again || again->text() != written || again->keys().size() != document->keys().size())
        std::abort();
    for (const auto &key : document->keys()) {
        const std::string path = document->pathOf(key);
        const auto *copy = again->findKey(path);
        if (!copy || again->pathOf(*copy) != path || copy->values != key.values)
            std::abort();
    }
    return 0;
}
