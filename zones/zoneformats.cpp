/*
 * Answers every question about zone formats by looking the format up in the ZoneFormats table
 * through the shared file-format helpers.
 */
#include "zones/zoneformats.h"

#include "platform/formats/fileformats.h"

namespace talvex::zones {

const ZoneFormatInfo &zoneFormatInfo(ZoneFormat format)
{
    return formats::RowOf(ZoneFormats, format);
}

std::optional<ZoneFormat> ZoneFormatOfPath(std::string_view path)
{
    return formats::FormatOfPath(ZoneFormats, path);
}

bool NeedsPosition(ZoneFormat format)
{
    return zoneFormatInfo(format).longitudeLatitude;
}

std::string zoneExtensionList()
{
    return formats::TableExtensionList(ZoneFormats);
}

std::string zoneFileFilter(ZoneFormat format, bool positioned)
{
    const ZoneFormatInfo &info = zoneFormatInfo(format);
    // GeoJSON and KML are labelled longitude and latitude whatever positioned says; for GeoPackage
    // and DXF positioned picks the label, so Dxf with positioned false is named "DXF drawing,
    // local metres".
    return formats::FileFilter(std::string(info.name) + ", "
                                   + (info.longitudeLatitude ? "longitude and latitude"
                                      : positioned           ? "UTM metres"
                                                             : "local metres"),
                               info.extensions);
}

} // namespace talvex::zones
