#pragma once

// talvex-batch --zones FILE [--origin LAT,LON --wind-from DEG]: the zone above MAC as a
// file for GIS and CAD programs.

#include "batchoutput/batchoutput.h"

namespace talvex::zones {

BatchOutput ZonesBatchOutput();

} // namespace talvex::zones
