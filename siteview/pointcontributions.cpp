/*
 * Turns a control point's stored breakdown into table rows for one layer, and finds which point's
 * mark a click lands on; both only read the site::ControlPointResult.
 */
#include "siteview/pointcontributions.h"

#include <cmath>

namespace talvex::siteview {

std::vector<ContributionRow> PointContributionRows(const site::ControlPointResult &points, std::size_t point,
                                                   std::size_t layer)
{
    // at() throws std::out_of_range for a point or layer past the end.
    const site::PointValue &value = points.values.at(point).at(layer);
    // The point's contributions are sorted already, largest first with ties in the
    // sources' order, as a receptor's rows are.
    std::vector<ContributionRow> rows;
    for (const site::SourceShare &share : value.contributions)
        rows.push_back({QString::fromStdString(share.name), share.value, share.percent, false});
    // Background gets its own row, flagged true; its percent is of the point's value, e.g. 10 of
    // 40 gives 25, and 0 when the value is not above 0.
    if (value.background > 0)
        rows.push_back({QStringLiteral("Background"), value.background,
                        value.value > 0 ? 100 * value.background / value.value : 0.0, true});
    return rows;
}

std::optional<std::size_t> PointNear(const site::ControlPointResult &points, QPointF clicked, double radius,
                                     const std::function<QPointF(double x, double y)> &place)
{
    std::optional<std::size_t> nearest;
    // Starting at the radius means only marks within it count; <= lets a later point at the same
    // distance win.
    double best = radius;
    for (std::size_t k = 0; k < points.points.size(); ++k) {
        const QPointF at = place(points.points[k].x, points.points[k].y);
        const double distance = std::hypot(at.x() - clicked.x(), at.y() - clicked.y());
        if (distance <= best) {
            best = distance;
            nearest = k;
        }
    }
    return nearest;
}

} // namespace talvex::siteview
