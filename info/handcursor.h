#pragma once

#include <QCursor>
#include <QPoint>

namespace talvex::info {

// The pointing hand the link controls show while the pointer is over them: 32 x 32
// pixels, hot spot on the tip of the index finger.
inline constexpr QPoint kHandCursorHotSpot{12, 1};
inline constexpr int kHandCursorSize = 32;

// Needs the application object, so each link control builds its own when it is created.
QCursor HandCursor();

} // namespace talvex::info
