// Feeds arbitrary bytes to the INI reader and writer. The reader keeps every byte (the
// text it gives back is the input), the quick readers of the read calls agree with the
// document, and a value written with names and text the
// writer accepts reads back exactly, without changing any other section's values.
//
// Input: section, key and value separated by 0x01 bytes, then 0x02 and the file text.
#include "platform/profile/inidocument.h"
#include "platform/profile/privateprofile.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

using talvex::profile::IniDocument;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const auto split = input.find('\x02');
    const std::string_view request = input.substr(0, split);
    const std::string_view fileText = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    IniDocument document = IniDocument::parse(fileText);
    if (document.text() != fileText)
        std::abort();
    const auto sections = document.sectionNames();
    if (talvex::profile::scanSectionNames(fileText) != sections)
        std::abort();
    for (const auto &name : sections) {
        const auto keys = document.keyNames(name);
        if (talvex::profile::scanKeyNames(fileText, name) != keys)
            std::abort();
        for (const auto &key : keys) {
            if (talvex::profile::scanValue(fileText, name, key) != document.value(name, key))
                std::abort();
        }
    }

    const auto first = request.find('\x01');
    const auto second = first == std::string_view::npos ? first : request.find('\x01', first + 1);
    if (second == std::string_view::npos)
        return 0;
    const std::string section(request.substr(0, first));
    const std::string key(request.substr(first + 1, second - first - 1));
    const std::string value(request.substr(second + 1));
    if (!talvex::profile::whySectionRefused(section).empty() || !talvex::profile::whyKeyRefused(key).empty()
        || !talvex::profile::whyValueRefused(value).empty())
        return 0;

    const auto sectionsBefore = document.sectionNames();
    std::string otherSection;
    std::string otherKey;
    std::optional<std::string> otherValue;
    for (const auto &name : sectionsBefore) {
        if (talvex::profile::equalNames(name, section))
            continue;
        const auto keys = document.keyNames(name);
        if (!keys.empty()) {
            otherSection = name;
            otherKey = keys.front();
            otherValue = document.value(name, otherKey);
            break;
        }
    }

    document.setValue(section, key, value);
    const IniDocument reread = IniDocument::parse(document.text());
    if (reread.value(section, key) != value)
        std::abort();
    if (!otherSection.empty() && reread.value(otherSection, otherKey) != otherValue)
        std::abort();
    const auto sectionsAfter = reread.sectionNames();
    if (sectionsAfter.size() < sectionsBefore.size() || sectionsAfter.size() > sectionsBefore.size() + 1)
        std::abort();
    return 0;
}
