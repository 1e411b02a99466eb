/*
 * Loads the module's function table, turning a load failure into a ZoneError about the path. It
 * then runs the module's write and rethrows any message the module left as a ZoneError.
 */
#include "zones/zonefile.h"

#include "zones/zonefilemodule.h"

namespace talvex::zones {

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
    // The module's message is passed on unchanged.
    if (!error.empty())
        throw ZoneError(error);
}

} // namespace talvex::zones
