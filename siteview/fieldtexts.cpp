/*
 * Formats the site view's numbers in a locale with as many decimals as a value's size needs for
 * its significant digits, and gives the unit that goes with a layer.
 */
#include "siteview/fieldtexts.h"

#include <algorithm>
#include <cmath>

namespace talvex::siteview {

int SignificantDecimals(double value, int significant)
{
    if (value == 0 || !std::isfinite(value))
        return 0;
    // 0.01234 has magnitude -2 and needs 4 - 1 + 2 = 5 decimals, while 1234.5 has magnitude 3 and
    // clamps to 0.
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    return std::clamp(significant - 1 - magnitude, 0, 15);
}

QString SignificantText(const QLocale &locale, double value, int significant)
{
    return locale.toString(value, 'f', SignificantDecimals(value, significant));
}

QString MetresText(const QLocale &locale, double metres, double resolution)
{
    const int decimals = resolution < 1 ? 1 : 0;
    // Rounding happens before the zero check, so -0.04 at one decimal becomes 0.
    const double rounded = decimals == 0 ? std::round(metres) : std::round(metres * 10) / 10;
    // No "-0" for a point just west or south of the origin.
    return locale.toString(rounded == 0 ? 0.0 : rounded, 'f', decimals) + QStringLiteral(" m");
}

QString LayerValueText(const QLocale &locale, const site::Layer &layer, double value)
{
    return SignificantText(locale, value)
           + (layer.group ? QStringLiteral(" \u00d7 MAC") : QStringLiteral(" mg/m\u00b3"));
}

QString LayerUnit(const site::Layer &layer)
{
    return layer.group ? QStringLiteral("Share of MAC") : QStringLiteral("mg/m\u00b3");
}

} // namespace talvex::siteview
