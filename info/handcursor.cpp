/*
 * Builds the link controls' pointing hand cursor. The cursor comes from a 32 x 32, three-colour
 * XPM picture kept in this file, and its hot spot comes from the header's kHandCursorHotSpot.
 */
#include "info/handcursor.h"

#include <QPixmap>

namespace talvex::info {
namespace {

// Drawn by hand, one character a pixel: '.' clear, '#' black outline, 'o' white.
// The index finger points up; its tip is the hot spot.
const char *const kHandPixels[] = {
    "32 32 3 1",
    ". c None",
    "# c #000000",
    "o c #FFFFFF",
    "................................",
    "..........#####.................",
    "..........#ooo#.................",
    "..........#ooo#.................",
    "..........#ooo#.................",
    "..........#ooo#.................",
    "..........#ooo#.................",
    "..........#ooo#####.............",
    "..........#ooo#ooo#####.........",
    "..........#ooo#ooo#ooo#.........",
    "..........#ooo#ooo#ooo####......",
    "..........#ooo#ooo#ooo#oo#......",
    "....####..#ooo#ooo#ooo#oo#......",
    "....#oo##.#oooooooooooooo#......",
    "....#ooo###oooooooooooooo#......",
    "....##ooooooooooooooooooo#......",
    ".....##oooooooooooooooooo#......",
    "......##ooooooooooooooooo#......",
    ".......##oooooooooooooooo#......",
    "........###oooooooooooooo#......",
    "..........#oooooooooooooo#......",
    "..........##oooooooooooo##......",
    "...........#oooooooooooo#.......",
    "...........##############.......",
    "...........#oooooooooooo#.......",
    "...........#oooooooooooo#.......",
    "...........#oooooooooooo#.......",
    "...........#oooooooooooo#.......",
    "...........#oooooooooooo#.......",
    "...........##############.......",
    "................................",
    "................................",
};

} // namespace

// QPixmap needs a QGuiApplication, so this must run after the application object exists.
QCursor HandCursor()
{
    // The hot spot comes from the header's constant, so the picture and the point must be kept in
    // step when either changes.
    return QCursor(QPixmap(kHandPixels), kHandCursorHotSpot.x(), kHandCursorHotSpot.y());
}

} // namespace talvex::info
