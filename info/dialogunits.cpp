/*
 * Computes integer pixel sizes for a layout given in dialog units. MulDiv does the rounded
 * scaling, and DialogBaseUnitsFor measures a font's base units. MapDialogRect then scales x by
 * base x / 4 and y by base y / 8.
 */
#include "info/dialogunits.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace talvex::info {

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The product is taken in 64 bits, so a * b cannot overflow before the division.
    const std::int64_t product = std::int64_t{a} * b;
    // Half of c is added before dividing, which rounds. MulDiv(5, 3, 2) is (15 + 1) / 2 = 8.
    const std::int64_t magnitude = (std::llabs(product) + std::llabs(c) / 2) / std::llabs(c);
    const bool negative = (product < 0) != (c < 0);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

int PointsToPixels(int points, int dpiY)
{
    return MulDiv(points, dpiY, 72);
}

DialogBaseUnits DialogBaseUnitsFor(const QFont &font)
{
    const QFontMetrics metrics(font);
    const int alphabetWidth =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // An alphabet 364 pixels wide gives 364 / 26 = 14, then (14 + 1) / 2 = 7 pixels.
    return DialogBaseUnits{(alphabetWidth / 26 + 1) / 2, metrics.height()};
}

QRect MapDialogRect(const QRect &dialogUnits, DialogBaseUnits units)
{
    return QRect(MulDiv(dialogUnits.x(), units.x, 4), MulDiv(dialogUnits.y(), units.y, 8),
                 MulDiv(dialogUnits.width(), units.x, 4), MulDiv(dialogUnits.height(), units.y, 8));
}

} // namespace talvex::info
