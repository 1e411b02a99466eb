/*
 * Measures the protection zone along evenly spaced rhumbs from the centroid of the plant's
 * outline. Helpers validate the settings (zone class to width, rhumb count, wind rose), measure
 * the outline (area-weighted centroid, farthest edge crossing along a bearing) and sample ring
 * boundaries at even steps. SharesOfCriterion turns each layer's grid field into shares of the
 * residential criterion. RhumbsOf finds along each ray the farthest sample where the interpolated
 * share reaches 1, then refines that crossing with the evaluator's exact value by bisection. L0 is
 * how far the reach extends past the outline's edge, optionally scaled by the wind rose.
 */
#include "site/protectionzone.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace talvex::site {

// Classes count from 1, so class 1 reads ZoneClassWidths[0]. Zero, a negative class or one past
// the table gives nullopt.
std::optional<double> ZoneWidthOfClass(int zoneClass)
{
    if (zoneClass < 1 || zoneClass > static_cast<int>(ZoneClassWidths.size()))
        return std::nullopt;
    return ZoneClassWidths[static_cast<std::size_t>(zoneClass - 1)];
}

bool IsRhumbCount(int rhumbs)
{
    return std::find(RhumbCounts.begin(), RhumbCounts.end(), rhumbs) != RhumbCounts.end();
}

// Takes every (16 / rhumbs)-th name of the sixteen-point compass. With 8 rhumbs the step is 2,
// giving N, NE, E, SE, S, SW, W, NW. RhumbsOf calls it only after IsRhumbCount accepts the count.
std::vector<std::string> RhumbNames(int rhumbs)
{
    static const char *const Sixteen[] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                          "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
    std::vector<std::string> names;
    const int every = 16 / rhumbs;
    for (int r = 0; r < rhumbs; ++r)
        names.emplace_back(Sixteen[r * every]);
    return names;
}

double ProtectionZoneSettings::requiredWidth() const
{
    // An explicit width overrides the class. An unknown class, or neither setting, gives 0.
    if (width)
        return *width;
    if (zoneClass)
        return ZoneWidthOfClass(*zoneClass).value_or(0);
    return 0;
}

std::optional<std::string> WindRoseProblem(const std::vector<double> &rose, int rhumbs)
{
    // Only the first problem found is reported; nullopt means the rose is usable.
    if (rose.size() != static_cast<std::size_t>(rhumbs))
        return "the wind rose gives " + std::to_string(rose.size()) + " frequencies for " + std::to_string(rhumbs)
               + " rhumbs";
    double sum = 0;
    for (double p : rose) {
        // !(p >= 0) also rejects NaN, and isfinite rejects infinity.
        if (!(p >= 0) || !std::isfinite(p))
            return std::string("every frequency of the wind rose must be at least 0 %");
        sum += p;
    }
    // A rose read from a table of rounded percentages rarely adds up to 100 exactly.
    if (std::fabs(sum - 100) > 1) {
        char text[96];
        std::snprintf(text, sizeof text, "the frequencies of the wind rose add up to %g %%, not 100 %%", sum);
        return std::string(text);
    }
    return std::nullopt;
}

namespace {

double Cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// Compass bearing, clockwise from north, with x east and y north: 0° gives (0, 1) and 90° gives
// (1, 0).
PlanePoint UnitTowards(double direction)
{
    const double radians = direction * (std::numbers::pi / 180);
    return {std::sin(radians), std::cos(radians)};
}

} // namespace

// Shoelace formula per ring; the last vertex wraps around to the first. For the square (0,0),
// (2,0), (2,2), (0,2): the cross terms are 0, 4, 4, 0, so ringArea = 4 and ringX = 4, which puts
// cx at 1. A zero-area ring is skipped. If every ring has zero area, the result is the first
// vertex, or the origin for an empty outline.
PlanePoint CentroidOf(const Polygon &polygon)
{
    double area = 0;
    double momentX = 0;
    double momentY = 0;
    for (std::size_t r = 0; r < polygon.rings.size(); ++r) {
        const Ring &ring = polygon.rings[r];
        double ringArea = 0;
        double ringX = 0;
        double ringY = 0;
        for (std::size_t k = 0; k < ring.size(); ++k) {
            // About the ring's first vertex, so that coordinates far from the origin (UTM)
            // lose no digits.
            const double x0 = ring[k].first - ring[0].first;
            const double y0 = ring[k].second - ring[0].second;
            const double x1 = ring[(k + 1) % ring.size()].first - ring[0].first;
            const double y1 = ring[(k + 1) % ring.size()].second - ring[0].second;
            const double cross = Cross(x0, y0, x1, y1);
            ringArea += cross / 2;
            ringX += (x0 + x1) * cross / 6;
            ringY += (y0 + y1) * cross / 6;
        }
        if (ringArea == 0)
            continue;
        // The outer ring counts, holes are taken out, whichever way each one runs.
        const double sign = r == 0 ? 1 : -1;
        const double cx = ringX / ringArea + ring[0].first;
        const double cy = ringY / ringArea + ring[0].second;
        area += sign * std::fabs(ringArea);
        momentX += sign * std::fabs(ringArea) * cx;
        momentY += sign * std::fabs(ringArea) * cy;
    }
    if (area == 0)
        return polygon.rings.empty() || polygon.rings[0].empty() ? PlanePoint{} : polygon.rings[0][0];
    return {momentX / area, momentY / area};
}

// Solves from + t·u = a + s·(b − a) for each edge: t ≥ 0 means ahead on the ray, and s in [0, 1]
// means on the edge. The farthest crossing is kept, so a concave outline or one with holes gives
// its last exit. The result is 0 when nothing lies ahead.
double EdgeDistance(const Polygon &polygon, const PlanePoint &from, double direction)
{
    const auto [ux, uy] = UnitTowards(direction);
    double farthest = 0;
    for (const Ring &ring : polygon.rings) {
        for (std::size_t k = 0; k < ring.size(); ++k) {
            const PlanePoint &a = ring[k];
            const PlanePoint &b = ring[(k + 1) % ring.size()];
            const double dx = b.first - a.first;
            const double dy = b.second - a.second;
            const double denominator = Cross(ux, uy, dx, dy);
            if (denominator == 0)
                continue; // parallel to the ray
            const double wx = a.first - from.first;
            const double wy = a.second - from.second;
            const double t = Cross(wx, wy, dx, dy) / denominator;
            const double s = Cross(wx, wy, ux, uy) / denominator;
            if (t >= 0 && s >= 0 && s <= 1)
                farthest = std::max(farthest, t);
        }
    }
    return farthest;
}

// The distance count restarts at each ring's first vertex, and step must be positive. For the
// square (0,0), (10,0), (10,10), (0,10) with step 15, the points are (0,0), (10,5) and (0,10).
std::vector<PlanePoint> PointsAlong(const Polygons &polygons, double step)
{
    std::vector<PlanePoint> points;
    for (const Polygon &polygon : polygons) {
        for (const Ring &ring : polygon.rings) {
            double next = 0; // the length along the ring of the next point
            double walked = 0;
            for (std::size_t k = 0; k < ring.size(); ++k) {
                const PlanePoint &a = ring[k];
                const PlanePoint &b = ring[(k + 1) % ring.size()];
                const double length = std::hypot(b.first - a.first, b.second - a.second);
                while (next < walked + length) {
                    const double along = length > 0 ? (next - walked) / length : 0;
                    points.emplace_back(a.first + along * (b.first - a.first),
                                        a.second + along * (b.second - a.second));
                    next += step;
                }
                walked += length;
            }
        }
    }
    return points;
}

// The residential criterion is the MAC itself (share 1.0), so a share of 1 marks the MAC. fields
// must list the same layers in the same order as layers.
std::vector<std::vector<double>> SharesOfCriterion(const std::vector<Layer> &layers,
                                                   const std::vector<LayerField> &fields)
{
    std::vector<std::vector<double>> shares;
    for (std::size_t l = 0; l < layers.size(); ++l) {
        const double criterion = CriterionOf(layers[l], PointKind::Residential);
        auto &share = shares.emplace_back();
        for (double value : fields[l].value)
            share.push_back(value / criterion);
    }
    return shares;
}

namespace {

// The largest share of any layer at (x, y), each interpolated between the four receptors
// around it; nullopt outside the grid.
std::optional<double> InterpolatedShare(const std::vector<std::vector<double>> &shares, const Grid &grid, double x,
                                        double y)
{
    // Position in grid steps. Anything outside [0, columns − 1] × [0, rows − 1], including NaN,
    // gives nullopt.
    const double fx = (x - grid.xMin) / grid.step;
    const double fy = (y - grid.yMin) / grid.step;
    if (!(fx >= 0 && fy >= 0 && fx <= grid.columns - 1 && fy <= grid.rows - 1))
        return std::nullopt;
    // i is clamped to columns − 2, so a point on the last column uses the last cell with ax = 1.
    // With 5 columns and fx = 4, i is 3 and ax is 1.
    const int i = std::min(static_cast<int>(fx), std::max(grid.columns - 2, 0));
    const int j = std::min(static_cast<int>(fy), std::max(grid.rows - 2, 0));
    const int i1 = std::min(i + 1, grid.columns - 1);
    const int j1 = std::min(j + 1, grid.rows - 1);
    const double ax = fx - i;
    const double ay = fy - j;
    const auto at = [&](const std::vector<double> &share, int ii, int jj) {
        return share[static_cast<std::size_t>(jj) * static_cast<std::size_t>(grid.columns) + ii];
    };
    // With no layers, −1 comes back, which reads as below MAC.
    double largest = -1;
    for (const std::vector<double> &share : shares) {
        const double value = (1 - ay) * ((1 - ax) * at(share, i, j) + ax * at(share, i1, j))
                             + ay * ((1 - ax) * at(share, i, j1) + ax * at(share, i1, j1));
        largest = std::max(largest, value);
    }
    return largest;
}

// How many samples the definition's crossing is looked for on either side of the grid's.
constexpr int BracketMoves = 8;

// How far a ray from `from` runs inside the grid's rectangle.
double RayInGrid(const Grid &grid, const PlanePoint &from, const PlanePoint &unit)
{
    // The result is the distance to the first side of the rectangle the ray meets, and 0 for a
    // start outside it. A zero component skips its pair of sides. From the centre of a 1000 m
    // square heading east, the result is 500.
    const double x = from.first;
    const double y = from.second;
    if (!(x >= grid.xMin && x <= grid.xMax() && y >= grid.yMin && y <= grid.yMax()))
        return 0;
    double t = std::numeric_limits<double>::infinity();
    if (unit.first > 0)
        t = std::min(t, (grid.xMax() - x) / unit.first);
    if (unit.first < 0)
        t = std::min(t, (grid.xMin - x) / unit.first);
    if (unit.second > 0)
        t = std::min(t, (grid.yMax() - y) / unit.second);
    if (unit.second < 0)
        t = std::min(t, (grid.yMin - y) / unit.second);
    return t;
}

} // namespace

std::vector<RhumbResult> RhumbsOf(const Polygon &outline, const ProtectionZoneSettings &settings, const Grid &grid,
                                  const std::vector<std::vector<double>> &shares, const std::vector<Layer> &layers,
                                  const ReceptorEvaluator &evaluator)
{
    // Both checks throw before any work is done.
    const int n = settings.rhumbs;
    if (!IsRhumbCount(n))
        throw SiteError("the zone is described along 8 or 16 rhumbs");
    if (!settings.windRose.empty()) {
        if (const std::optional<std::string> problem = WindRoseProblem(settings.windRose, n))
            throw SiteError(*problem);
    }
    const PlanePoint centre = CentroidOf(outline);
    // The rays are measured inside the grid starting from the centroid, so the centroid must lie
    // in it.
    if (!(centre.first >= grid.xMin && centre.first <= grid.xMax() && centre.second >= grid.yMin
          && centre.second <= grid.yMax()))
        throw SiteError("the centre of the plant's outline lies outside the grid; choose a grid that holds the plant");
    const std::vector<std::string> names = RhumbNames(n);
    // The field's own share at a point of the ray: the definition, not the grid.
    const auto exactShare = [&](double x, double y) {
        // Uses the same scale as SharesOfCriterion, the worst wind per layer over the residential
        // criterion, so 1 means MAC in both.
        double largest = -1;
        for (std::size_t l = 0; l < layers.size(); ++l)
            largest =
                std::max(largest, evaluator.worstAt(l, x, y).value / CriterionOf(layers[l], PointKind::Residential));
        return largest;
    };
    std::vector<RhumbResult> rhumbs;
    for (int r = 0; r < n; ++r) {
        RhumbResult rhumb;
        rhumb.name = names[static_cast<std::size_t>(r)];
        // With 8 rhumbs, r = 1 gives 45°.
        rhumb.direction = 360.0 * r / n;
        rhumb.edge = EdgeDistance(outline, centre, rhumb.direction);
        const PlanePoint unit = UnitTowards(rhumb.direction);
        const auto pointAt = [&](double t) {
            return PlanePoint{centre.first + t * unit.first, centre.second + t * unit.second};
        };
        const auto gridShare = [&](double t) {
            const PlanePoint p = pointAt(t);
            return InterpolatedShare(shares, grid, p.first, p.second).value_or(-1);
        };
        // Samples a quarter of the grid's step apart, so no receptor's reach is stepped over.
        const double length = RayInGrid(grid, centre, unit);
        // With a grid step of 100 m, h is 25 m, and a ray 1010 m long gives samples = 40.
        const double h = grid.step / 4;
        const auto samples = static_cast<long>(std::floor(length / h));
        long last = -1;
        // last is the farthest sample at or above 1, not the first. Nearer dips below MAC are
        // stepped over, and samples outside the grid read −1.
        for (long k = 0; k <= samples; ++k) {
            if (gridShare(k * h) >= 1)
                last = k;
        }
        // When no sample reaches MAC, nothing here sets reach or L0.
        if (last >= 0) {
            double a = last * h;
            // A crossing at or past the grid's edge leaves reach at the last sample. beyondGrid
            // marks that reach as a lower bound.
            if (last == samples) {
                rhumb.beyondGrid = true;
                rhumb.reach = a;
            } else {
                double b = (last + 1) * h;
                const auto exactAt = [&](double t) {
                    const PlanePoint p = pointAt(t);
                    return exactShare(p.first, p.second);
                };
                // The interpolation between receptors may place the crossing a sample or two
                // off the definition's: move the bracket by whole samples until the
                // definition holds it, then halve it down to a millimetre.
                for (int moves = 0; moves < BracketMoves && a > 0 && exactAt(a) < 1; ++moves)
                    b = a, a = std::max(0.0, a - h);
                for (int moves = 0; moves < BracketMoves && b < length && exactAt(b) >= 1; ++moves)
                    a = b, b = std::min(length, b + h);
                if (exactAt(a) >= 1 && exactAt(b) < 1) {
                    // A 25 m bracket halves 15 times to get under 1 mm. Keeping a, the side at or
                    // above 1, puts reach at most 1 mm short of the crossing.
                    while (b - a > 1e-3) {
                        const double middle = (a + b) / 2;
                        (exactAt(middle) >= 1 ? a : b) = middle;
                    }
                    rhumb.reach = a;
                } else {
                    // The definition does not cross here within reach of the grid's crossing:
                    // the interpolated crossing is all the grid can say.
                    const double sa = gridShare(last * h);
                    const double sb = gridShare((last + 1) * h);
                    // Linear interpolation between the two samples: sa = 1.2, sb = 0.8 and h = 25
                    // place the crossing 12.5 m past the last sample. If sa ≤ sb, the crossing
                    // stays at the sample.
                    rhumb.reach = last * h + (sa > sb ? (sa - 1) / (sa - sb) * h : 0);
                }
            }
            // A zone that ends inside the outline gives L0 = 0.
            rhumb.L0 = std::max(0.0, rhumb.reach - rhumb.edge);
        }
        rhumb.end = pointAt(rhumb.edge + rhumb.L0);
        if (!settings.windRose.empty()) {
            // The zone stretches where the wind blows to: the wind from the opposite rhumb.
            rhumb.P = settings.windRose[static_cast<std::size_t>((r + n / 2) % n)];
            rhumb.L = rhumb.L0 * *rhumb.P / (100.0 / n);
        }
        rhumbs.push_back(std::move(rhumb));
    }
    return rhumbs;
}

} // namespace talvex::site
