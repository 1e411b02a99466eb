// Feeds arbitrary bytes to the INI reader and writer.
//
// The readers agree with each other; a value set with names and text the writer accepts
// reads back exactly, leaves every other section's keys and values as they were, adds
// at most one section, and setting it again changes nothing; the buffer-filling read of
// the section names never writes past its buffer and ends its list as documented.
//
// Input: section, key and value separated by 0x01 bytes, then 0x02 and the file text.
#include "platform/inifile/inidocument.h"
#include "platform/inifile/privateprofile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace talvex::profile;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool sameEntries(const std::optional<std::vector<IniEntry>> &a, const std::optional<std::vector<IniEntry>> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->size() != b->size())
        return false;
    for (std::size_t i = 0; i < a->size(); ++i) {
        if ((*a)[i].name != (*b)[i].name || (*a)[i].value != (*b)[i].value)
            return false;
    }
    return true;
}

// Each check reads the whole text, so a few sections are enough: which ones varies with
// the input.
void checkReaders(std::string_view text)
{
    const std::vector<std::string> names = scanSectionNames(text);
    for (std::size_t i = 0; i < names.size(); i += 1 + names.size() / 4) {
        const std::string &name = names[i];
        const auto entries = scanSection(text, name);
        check(entries.has_value());
        std::vector<std::string> names;
        for (const IniEntry &entry : *entries) {
            names.push_back(entry.name);
            // The first key of a name gives the value.
            for (const IniEntry &first : *entries) {
                if (equalNames(first.name, entry.name)) {
                    check(scanValue(text, name, entry.name) == first.value);
                    break;
                }
            }
        }
        check(scanKeyNames(text, name) == names);
    }
}

// The buffer call over a file, with a buffer cut to a size the input chooses and guard
// bytes behind it. The file lives in memory, so each run costs no disk.
void checkNameBuffer(std::string_view text, std::uint32_t size)
{
    static const int file = ::memfd_create("talvex-fuzz-profile", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(file);
    check(file >= 0 && ::ftruncate(file, 0) == 0
          && ::pwrite(file, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()));
    std::vector<char> buffer(size + 8, '\x7f');
    const std::uint32_t length = readSectionNames(buffer.data(), size, path);
    for (std::size_t i = size; i < buffer.size(); ++i)
        check(buffer[i] == '\x7f');
    if (size == 0) {
        check(length == 0);
        return;
    }
    check(length < size && buffer[length] == '\0');
    std::string all;
    for (const std::string &name : scanSectionNames(text)) {
        all += name;
        all += '\0';
    }
    // Whatever fits is the start of the full list.
    check(std::memcmp(buffer.data(), all.data(), std::min<std::size_t>(length, all.size())) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const auto split = input.find('\x02');
    const std::string_view request = input.substr(0, split);
    const std::string_view text = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    checkReaders(text);
    checkNameBuffer(text, request.empty() ? 0 : static_cast<std::uint8_t>(request.front()) % 64);

    const auto first = request.find('\x01');
    const auto second = first == std::string_view::npos ? first : request.find('\x01', first + 1);
    if (second == std::string_view::npos)
        return 0;
    const std::string section(request.substr(0, first));
    const std::string key(request.substr(first + 1, second - first - 1));
    const std::string value(request.substr(second + 1));
    if (!whySectionRefused(section).empty() || !whyKeyRefused(key).empty() || !whyValueRefused(value).empty())
        return 0;

    const std::string written = withValues(text, section, {{key, value}});
    check(scanValue(written, section, key) == value);
    checkReaders(written);
    const auto before = scanSectionNames(text);
    const auto after = scanSectionNames(written);
    check(after.size() == before.size() || after.size() == before.size() + 1);
    check(std::equal(before.begin(), before.end(), after.begin()));
    for (std::size_t i = 0; i < before.size(); i += 1 + before.size() / 4) {
        if (!equalNames(before[i], section))
            check(sameEntries(scanSection(text, before[i]), scanSection(written, before[i])));
    }
    check(withValues(written, section, {{key, value}}) == written);
    return 0;
}
