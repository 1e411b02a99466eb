#pragma once

// The site view's numbers as the user reads them: in the user's locale, with as many
// decimals as the value's size needs for `significant` digits, and the layer's unit.

#include "site/sitefield.h"

#include <QLocale>
#include <QString>

namespace talvex::siteview {

// `value` with `significant` significant digits (whole numbers keep every digit), in
// the locale's separators.
QString SignificantText(const QLocale &locale, double value, int significant = 4);

// The decimals `value` needs for `significant` significant digits (0 for 0, and at most 15).
int SignificantDecimals(double value, int significant = 4);

// A position in metres, to the metre, or to a tenth when `resolution` (metres per pixel)
// is finer than a metre.
QString MetresText(const QLocale &locale, double metres, double resolution = 1);

// A layer's value with its unit: "0.01234 mg/m³" for a substance, "0.5234 × MAC" for a group.
QString LayerValueText(const QLocale &locale, const site::Layer &layer, double value);

// The layer's unit for headings: "mg/m³" or "Share of MAC".
QString LayerUnit(const site::Layer &layer);

} // namespace talvex::siteview
