#pragma once

// The control points and the protection zone as the site window's field view and the site
// report's map draw them alike (Qt; the application object must exist for the fonts):
// - the plant's outline in black, the required zone dashed in green, the calculated zone
//   filled in light red, and each rhumb as a ray from the outline's edge as far as L0;
// - a point as a diamond with its name: red with a ring and "fails" where it fails its
//   criterion in the layer shown, green elsewhere; a point that fails in other layers
//   only keeps its green with a dotted ring and "fails in NO2, SO2+NO2", so no failure
//   goes unseen whichever layer is shown.

#include "site/controlpoints.h"
#include "site/protectionzone.h"
#include "site/siteoutputs.h"

#include <QPointF>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class QImage;
class QPainter;

namespace talvex::site {

// Where a point of the field (x east, y north, metres) lies on the painter.
using PlaceOnPainter = std::function<QPointF(double x, double y)>;

// The zones of the result; the calculated zone of `layer`, or of every layer together
// without one.
void PaintProtectionZone(QPainter &painter, const ProtectionZoneResult &zone, std::optional<std::size_t> layer,
                         const PlaceOnPainter &place);

// The points, marked by whether they meet their criterion in `layer`, or in every layer
// without one (then a failure names its layers).
void PaintControlPoints(QPainter &painter, const ControlPointResult &points, std::optional<std::size_t> layer,
                        const PlaceOnPainter &place);

// The layers in which the point fails its criterion, in their order.
std::vector<std::size_t> FailingLayers(const ControlPointResult &points, std::size_t point);

// The map of the report: the grid's extent, the sources, the zones (every layer together)
// and the points, north up, with a legend; null when the run has neither points nor zone.
QImage ChecksMap(const SiteRun &run);

} // namespace talvex::site
