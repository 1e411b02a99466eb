/*
 * Reduces a polyline of device units in one pass. Consecutive vertices with the same x form a run,
 * and each run keeps at most four of its vertices.
 */
#include "platform/metafile/polylinedecimation.h"

namespace talvex::metafile {
namespace {

void appendDistinct(std::vector<QPoint> &out, QPoint point)
{
    if (out.empty() || out.back() != point)
        out.push_back(point);
}

} // namespace

std::vector<QPoint> decimatePolyline(const QPoint *points, std::size_t count)
{
    std::vector<QPoint> out;
    if (count == 0)
        return out;
    out.reserve(count < 4096 ? count : 4096);

    std::size_t runStart = 0;
    while (runStart < count) {
        const int column = points[runStart].x();
        std::size_t runEnd = runStart + 1;
        std::size_t lowest = runStart;
        std::size_t highest = runStart;
        while (runEnd < count && points[runEnd].x() == column) {
            if (points[runEnd].y() < points[lowest].y())
                lowest = runEnd;
            if (points[runEnd].y() > points[highest].y())
                highest = runEnd;
            ++runEnd;
        }
        const std::size_t last = runEnd - 1;
        appendDistinct(out, points[runStart]);
        // The extremes in the order the line reaches them, so the path keeps its direction.
        const std::size_t first = lowest < highest ? lowest : highest;
        const std::size_t second = lowest < highest ? highest : lowest;
        appendDistinct(out, points[first]);
        appendDistinct(out, points[second]);
        appendDistinct(out, points[last]);
        runStart = runEnd;
    }
    return out;
}

} // namespace talvex::metafile
