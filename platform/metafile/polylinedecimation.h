#pragma once

// Thinning of a polyline to what its device units can show. A chart of a million points on a
// plot a thousand units wide would otherwise write a million vertices into a metafile.

#include <QPoint>

#include <vector>

namespace talvex::metafile {

// Collapses every run of consecutive vertices that share one device column (same x) into at
// most four: the vertex where the run enters the column, its lowest and highest vertex in the
// order they occur, and the vertex where it leaves. The strokes inside a column only ever
// cover the span between the run's extremes, so the drawn result is the same at device
// resolution; repeated vertices are dropped too. Works for any polyline, and thins a
// monotonic-x curve to at most four vertices per column.
std::vector<QPoint> decimatePolyline(const QPoint *points, std::size_t count);

} // namespace talvex::metafile
