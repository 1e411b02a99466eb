#pragma once

// The border between the program and the module talvex-zonefile, which writes the zone
// files through GDAL/OGR.

#include "calc/mathunit.h"
#include "platform/modules/modules.h"
#include "zones/placement.h"
#include "zones/zonefile.h"
#include "zones/zonegeometry.h"

#include <string>

namespace talvex::zones {

inline constexpr char ZoneFileModuleName[] = "talvex-zonefile";
inline constexpr char ZoneFileModuleEntry[] = "talvex_zone_file_module";

struct ZoneFileModule
{
    static constexpr int InterfaceVersion = 1;
    int interfaceVersion;
    // WriteZoneFile's work; instead of throwing it leaves the message in `error`, which
    // stays empty on success.
    void (*write)(const std::string &path, ZoneFormat format, const ZoneGeometry &geometry, const CalculationData &data,
                  const Placement &placement, std::string &error);
};

} // namespace talvex::zones

extern "C" TALVEX_MODULE_ENTRY const talvex::zones::ZoneFileModule *talvex_zone_file_module();
