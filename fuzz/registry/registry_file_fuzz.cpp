// Feeds arbitrary bytes to the registry file reader. Whatever the bytes, the reader
// either refuses them or gives a store that writes out to a file which reads back to
// the same keys and values and writes out to exactly the same text again; and a read's
// look-up, which does without the tree, agrees with it.
//
// The two stores are compared key by key through each key's parent and own name, not
// through full paths: a key 200,000 levels deep has paths whose lengths add up to
// billions of bytes, and the check must stay as linear as the reader it checks.
#include "platform/registry/regfile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using talvex::registry::lookUpKey;
using talvex::registry::RegDocument;
using talvex::registry::StoredKey;
using talvex::registry::StoredValue;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// A key's place among its siblings: its parent's index and its name without regard to
// case, as the store tells names apart.
std::string siblingKey(std::uint32_t parent, std::string_view name)
{
    std::string key = std::to_string(parent) + '/';
    for (const char c : name)
        key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto document = RegDocument::parse(text);
    // A read looks a key up without the tree and refuses exactly what the tree refuses.
    check(lookUpKey(text, "HKEY_CURRENT_USER", "").has_value() == document.has_value());
    if (!document)
        return 0;
    // ... and finds what the tree finds, for a few keys (each look-up reads the whole text).
    const auto &keys = document->keys();
    for (std::size_t i = 0; i < keys.size(); i += 1 + keys.size() / 4) {
        const std::string path = document->pathOf(keys[i]);
        const auto found = lookUpKey(text, path, "");
        check(found && found->exists && found->path == path && found->value == document->findValue(keys[i], ""));
    }
    const std::string written = document->text();
    const auto again = RegDocument::parse(written);
    check(again && again->text() == written && again->keys().size() == document->keys().size());

    std::unordered_map<std::string, std::uint32_t> reread;
    for (const StoredKey &key : again->keys())
        reread.emplace(siblingKey(key.parent, again->nameOf(key)), again->indexOf(key));
    // Parents come before their children, so a key's parent is matched before the key.
    std::vector<std::uint32_t> match(document->keys().size(), StoredKey::NoParent);
    for (const StoredKey &key : document->keys()) {
        const std::uint32_t index = document->indexOf(key);
        check(key.parent == StoredKey::NoParent || key.parent < index);
        const std::uint32_t parent = key.parent == StoredKey::NoParent ? StoredKey::NoParent : match[key.parent];
        const auto found = reread.find(siblingKey(parent, document->nameOf(key)));
        check(found != reread.end());
        const StoredKey &copy = again->keys()[found->second];
        check(again->nameOf(copy) == document->nameOf(key));
        match[index] = again->indexOf(copy);
    }
    // Every value comes back under the matching key, and no other value appears.
    std::size_t values = 0;
    document->forEachValue([&](const StoredKey &key, const StoredValue &value) {
        ++values;
        const auto copy = again->findValue(again->keys()[match[document->indexOf(key)]], value.name);
        check(copy && *copy == value);
    });
    std::size_t valuesAgain = 0;
    again->forEachValue([&valuesAgain](const StoredKey &, const StoredValue &) { ++valuesAgain; });
    check(values == valuesAgain);
    return 0;
}
