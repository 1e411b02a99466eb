#include "zones/zonefile.h"

#include "zones/zonefilemodule.h"

#include <algorithm>
#include <array>
#include <utility>

namespace talvex::zones {
namespace {

constexpr std::array<std::pair<ZoneFormat, std::string_view>, 5> Extensions = {{
    {ZoneFormat::GeoJson, ".geojson"},
    {ZoneFormat::GeoJson, ".json"},
    {ZoneFormat::GeoPackage, ".gpkg"},
    {ZoneFormat::Kml, ".kml"},
    {ZoneFormat::Dxf, ".dxf"},
}};

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
                          return lower(a) == lower(b);
                      });
}

} // namespace

std::optional<ZoneFormat> ZoneFormatOfPath(std::string_view path)
{
    for (const auto &[format, extension] : Extensions) {
        if (EndsWithIgnoringCase(path, extension))
            return format;
    }
    return std::nullopt;
}

void WriteZoneFile(const std::string &path, ZoneFormat format, const ZoneGeometry &geometry,
                   const CalculationData &data, const Placement &placement)
{
    const ZoneFileModule *module = nullptr;
    try {
        module = &modules::ModuleTable<ZoneFileModule>(ZoneFileModuleName, ZoneFileModuleEntry);
    } catch (const modules::ModuleError &error) {
        throw ZoneError("Cannot write file " + path + ": " + error.what());
    }
    std::string error;
    module->write(path, format, geometry, data, placement, error);
    if (!error.empty())
        throw ZoneError(error);
}

} // namespace talvex::zones
