#pragma once

#include <QRect>

class QFont;

namespace talvex::info {

// The dialog's layout is given in dialog units: a quarter of the dialog font's average
// character width horizontally and an eighth of its character height vertically. These
// helpers turn such a layout into pixels the same way the classic dialog manager does,
// so the dialog keeps its proportions for whatever font it is given.

// a * b / c, rounded half away from zero; -1 when c is 0 (the classic MulDiv).
int MulDiv(int a, int b, int c);

// Pixel height of a font of `points` points on a device with `dpiY` dots per inch.
int PointsToPixels(int points, int dpiY);

struct DialogBaseUnits
{
    int x = 0; // average character width in pixels
    int y = 0; // character height in pixels
};

// The base units of a dialog laid out in `font`: the width of the 52 letters of the
// alphabet averaged and rounded, and the font's full height (ascent plus descent).
DialogBaseUnits DialogBaseUnitsFor(const QFont &font);

// Converts a rectangle in dialog units into pixels.
QRect MapDialogRect(const QRect &dialogUnits, DialogBaseUnits units);

} // namespace talvex::info
