/*
 * Builds the texts the format tables show, dialog filters and message lists, and matches file
 * names against a row's extensions, skipping the null places in an extension array.
 */
#include "platform/formats/fileformats.h"

#include "platform/text/asciitext.h"

namespace talvex::formats {

std::string FileFilter(std::string_view name, Extensions extensions)
{
    std::string filter = std::string(name) + " (";
    for (const char *extension : extensions) {
        if (!extension)
            continue;
        // A blank goes before every pattern but the first, which is told apart by the filter still
        // ending in "("; a row with no extensions gives "Name ()".
        if (filter.back() != '(')
            filter += ' ';
        filter += std::string("*") + extension;
    }
    return filter + ")";
}

bool HasExtension(std::string_view path, Extensions extensions)
{
    for (const char *extension : extensions) {
        if (extension && text::endsWithIgnoringCase(path, extension))
            return true;
    }
    return false;
}

std::string ExtensionList(const std::vector<std::string_view> &extensions)
{
    std::string list;
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        // ", " goes before each extension but the last, which gets " or ": three give ".a, .b or
        // .c", one gives ".a" alone, and none gives an empty text.
        if (i > 0)
            list += i + 1 == extensions.size() ? " or " : ", ";
        list += extensions[i];
    }
    return list;
}

} // namespace talvex::formats
