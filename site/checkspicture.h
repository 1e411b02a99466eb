#pragma once

// The control points and the protection zone as the site window's field view and the site
// report's map draw them alike (Qt; the application object must exist for the fonts):
// - the plant's outline in black, the required zone dashed in green, the calculated zone
//   filled in light red, and each rhumb as a ray from the outline's edge as far as L0;
// - a point as a diamond with its name: green where it meets its criterion, red with a
//   ring and "fails" where it does not.

#include "site/controlpoints.h"
#include "site/protectionzone.h"
#include "site/siteoutputs.h"

#include <QPointF>

#include <cstddef>
#include <functional>
#include <optional>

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
// without one.
void PaintControlPoints(QPainter &painter, const ControlPointResult &points, std::optional<std::size_t> layer,
                        const PlaceOnPainter &place);

// Whether the point meets its criterion in the layer, or in every layer without one.
bool PointPasses(const ControlPointResult &points, std::size_t point, std::optional<std::size_t> layer);

// The map of the report: the grid's extent, the sources, the zones (every layer together)
// and the points, north up, with a legend; null when the run has neither points nor zone.
QImage ChecksMap(const SiteRun &run);

} // namespace talvex::site
