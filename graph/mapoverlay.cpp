/*
 * Draws the translucent box laid over the map: a grey legend of the MAC classes, a scale bar of a
 * round length, and the readout of the point under the pointer. The box lets mouse events through
 * to the map beneath. setScale and setReadout only store their value and schedule a repaint. The
 * legend and scale-bar painters are free functions that take any painter and font metrics and
 * return the height they used, so callers can stack them.
 */
#include "graph/mapoverlay.h"

#include "map/mapclasses.h"
#include "map/mappicture.h"

#include <QLocale>
#include <QPainter>

#include <cmath>

namespace talvex {
namespace {

constexpr int Padding = 6;
constexpr int LegendWidth = 200;
constexpr int BarHeight = 10;
constexpr int ScaleBarMaxPixels = 120;

// In the user's numbers: a site's fine grid can show a bar of a fraction of a metre.
QString metresText(double metres)
{
    const QLocale locale = QLocale::system();
    // Switches to kilometres from 1000 m on, and formats the number with the system locale's
    // separators.
    return metres >= 1000 ? locale.toString(metres / 1000) + QStringLiteral(" km")
                          : locale.toString(metres) + QStringLiteral(" m");
}

} // namespace

double ScaleBarMetres(double metresPerPixel, int maxPixels)
{
    // A zero, negative or NaN scale gives 0, which PaintScaleBar treats as no bar.
    if (!(metresPerPixel > 0) || maxPixels <= 0)
        return 0;
    // Picks the longest round length that fits maxPixels: the power of ten at or below the limit,
    // times 5, 2 or 1. For example, 3 m per pixel and 120 pixels give a limit of 360 and a power
    // of 100; 500 is too long, so the result is 200 m.
    const double limit = metresPerPixel * maxPixels;
    double power = std::pow(10.0, std::floor(std::log10(limit)));
    for (const double step : {5.0, 2.0, 1.0}) {
        if (step * power <= limit)
            return step * power;
    }
    return power; // not reached: 1 * power <= limit by the choice of power
}

MapOverlay::MapOverlay(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(false);
}

void MapOverlay::setScale(double metresPerScreenPixel)
{
    m_metresPerPixel = metresPerScreenPixel;
    update();
}

void MapOverlay::setReadout(const QString &text)
{
    // Skips the repaint when the pointer moves without changing the text.
    if (text == m_readout)
        return;
    m_readout = text;
    update();
}

QSize MapOverlay::sizeHint() const
{
    const int line = fontMetrics().height();
    // Wide enough for both the legend and a readout holding the widest expected numbers.
    const int width = std::max(ClassLegendWidth(fontMetrics()),
                               fontMetrics().horizontalAdvance(
                                   QStringLiteral("Distance 99,999 m, offset -99,999 m: 0.0000 mg/m³, 300 % of MAC"))
                                   + 2 * Padding);
    // Four text lines (legend title, legend labels, scale bar and readout), plus the bar, three
    // paddings and the three 2-pixel gaps that paintEvent leaves between them.
    return {width, 4 * line + BarHeight + 3 * Padding + 6};
}

int ClassLegendWidth(const QFontMetrics &metrics)
{
    return LegendWidth + 2 * Padding + metrics.horizontalAdvance(QStringLiteral("300 % "));
}

int PaintClassLegend(QPainter &painter, QPoint topLeft, int width, const QFontMetrics &metrics)
{
    // The classes' greys from 100 % to 300 % of MAC, white below.
    const int line = metrics.height();
    int y = topLeft.y();
    painter.setPen(Qt::black);
    painter.drawText(QRect(topLeft.x(), y, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Share of MAC (white: below 100 %)"));
    y += line + 2;
    const int barTop = y;
    // The bar starts half a label width in, so the "100 %" label centred under its first column
    // stays inside the box.
    const int barLeft = topLeft.x() + metrics.horizontalAdvance(QStringLiteral("100 %")) / 2;
    for (int x = 0; x < LegendWidth; ++x) {
        // Maps the 200 columns linearly onto classes 100 to DarkestClass, so the first column is
        // 100 and the last is DarkestClass.
        const int colourClass = 100 + (x * (map::DarkestClass - 100)) / (LegendWidth - 1);
        painter.setPen(QColor::fromRgb(map::ClassColour(colourClass)));
        painter.drawLine(barLeft + x, barTop, barLeft + x, barTop + BarHeight - 1);
    }
    painter.setPen(Qt::black);
    painter.drawRect(barLeft - 1, barTop - 1, LegendWidth + 1, BarHeight + 1);
    y = barTop + BarHeight + 2;
    for (const int percent : {100, 150, 200, 250, 300}) {
        // Each tick uses the same linear mapping as the bar's columns, and its label is centred on
        // it.
        const int x = barLeft + (percent - 100) * (LegendWidth - 1) / (map::DarkestClass - 100);
        painter.drawLine(x, barTop + BarHeight, x, barTop + BarHeight + 2);
        const QString label = QStringLiteral("%1 %").arg(percent);
        const int labelWidth = metrics.horizontalAdvance(label);
        painter.drawText(QRect(x - labelWidth / 2, y, labelWidth + 2, line), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    y += line;
    return y - topLeft.y();
}

int PaintScaleBar(QPainter &painter, QPoint topLeft, int width, double metresPerPixel, const QFontMetrics &metrics)
{
    const int line = metrics.height();
    const double metres = ScaleBarMetres(metresPerPixel, ScaleBarMaxPixels);
    if (metres > 0) {
        // The length was chosen within ScaleBarMaxPixels, so the bar is never wider than that.
        const int pixels = static_cast<int>(std::lround(metres / metresPerPixel));
        painter.fillRect(topLeft.x(), topLeft.y() + line / 2 - 2, pixels, 4, Qt::black);
        painter.setPen(Qt::black);
        painter.drawText(QRect(topLeft.x() + pixels + 6, topLeft.y(), width - pixels - 6, line),
                         Qt::AlignLeft | Qt::AlignVCenter, metresText(metres));
    }
    return line;
}

void MapOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // An alpha of 230 keeps the box mostly opaque while the map still shows faintly beneath it.
    painter.fillRect(rect(), QColor(255, 255, 255, 230));
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    const int inner = width() - 2 * Padding;
    int y = Padding;
    y += PaintClassLegend(painter, QPoint(Padding, y), inner, metrics) + Padding;
    // The scale bar, for the scale shown.
    y += PaintScaleBar(painter, QPoint(Padding, y), inner, m_metresPerPixel, metrics) + 2;

    // The readout.
    painter.setPen(Qt::black);
    painter.drawText(QRect(Padding, y, inner, line), Qt::AlignLeft | Qt::AlignVCenter,
                     m_readout.isEmpty() ? QStringLiteral("Point at the map for its values") : m_readout);
}

} // namespace talvex
