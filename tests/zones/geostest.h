#pragma once

// Zone geometry as GEOS sees it, through OGR: the independent judge of validity, areas
// and coverage in the zone suites.

#include "zones/runpolygons.h"

#include <ogr_geometry.h>

#include <memory>
#include <vector>

namespace talvex::zones::testing {

using GeometryPtr = std::unique_ptr<OGRGeometry>;

// The polygons in grid units as one multipolygon.
GeometryPtr ToOgr(const std::vector<GridPolygon> &polygons);

// The union of unit cells (u, v), each the square u..u+1 by v..v+1.
GeometryPtr CellUnion(const std::vector<GridPoint> &cells);

} // namespace talvex::zones::testing
