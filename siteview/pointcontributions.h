#pragma once

// What a control point's value is made of, as the field view shows it after a click on the
// point: each source's contribution at the point's worst wind, largest first, then the
// background; and which point a click hits.

#include "site/controlpoints.h"
#include "siteview/contributionmodel.h"

#include <QPointF>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace talvex::siteview {

// The rows for the point in the layer, the background last when above 0.
std::vector<ContributionRow> PointContributionRows(const site::ControlPointResult &points, std::size_t point,
                                                   std::size_t layer);

// The point whose mark lies within `radius` pixels of `clicked` (the nearest), where
// `place` puts a point of the field on the screen.
std::optional<std::size_t> PointNear(const site::ControlPointResult &points, QPointF clicked, double radius,
                                     const std::function<QPointF(double x, double y)> &place);

} // namespace talvex::siteview
