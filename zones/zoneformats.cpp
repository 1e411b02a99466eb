#include "zones/zoneformats.h"

#include "platform/text/asciitext.h"

#include <algorithm>
#include <vector>

namespace talvex::zones {

const ZoneFormatInfo &zoneFormatInfo(ZoneFormat format)
{
    return *std::find_if(ZoneFormats.begin(), ZoneFormats.end(),
                         [format](const ZoneFormatInfo &info) { return info.format == format; });
}

std::optional<ZoneFormat> ZoneFormatOfPath(std::string_view path)
{
    for (const ZoneFormatInfo &info : ZoneFormats) {
        for (const char *extension : info.extensions) {
            if (extension && text::endsWithIgnoringCase(path, extension))
                return info.format;
        }
    }
    return std::nullopt;
}

bool NeedsPosition(ZoneFormat format)
{
    return zoneFormatInfo(format).longitudeLatitude;
}

std::string zoneExtensionList()
{
    std::vector<std::string_view> extensions;
    for (const ZoneFormatInfo &info : ZoneFormats) {
        for (const char *extension : info.extensions) {
            if (extension)
                extensions.emplace_back(extension);
        }
    }
    std::string list;
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        if (i > 0)
            list += i + 1 == extensions.size() ? " or " : ", ";
        list += extensions[i];
    }
    return list;
}

std::string zoneFileFilter(ZoneFormat format, bool positioned)
{
    const ZoneFormatInfo &info = zoneFormatInfo(format);
    std::string filter = std::string(info.name) + ", "
                         + (info.longitudeLatitude ? "longitude and latitude"
                            : positioned           ? "UTM metres"
                                                   : "local metres")
                         + " (";
    for (const char *extension : info.extensions) {
        if (!extension)
            continue;
        if (filter.back() != '(')
            filter += ' ';
        filter += std::string("*") + extension;
    }
    return filter + ")";
}

} // namespace talvex::zones
