/*
 * Draws the protection zone and the control points through a PlaceOnPainter that maps site
 * coordinates to painter points, and ChecksMap composes both into one image with a legend. Both
 * paint functions save and restore the painter, so callers keep their own pen, brush and clip. The
 * optional layer selects one layer's calculated zone and judges points by that layer; without one,
 * the union zone is drawn and points are judged by all layers.
 */
#include "site/checkspicture.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace talvex::site {
namespace {

const QColor RequiredColour(0, 130, 40);
// Drawn with an alpha of 60 so the grid and source marks beneath stay visible.
const QColor CalculatedFill(230, 40, 40, 60);
const QColor CalculatedLine(200, 0, 0);
const QColor RhumbColour(90, 90, 200);
const QColor PassColour(0, 150, 60);
const QColor FailColour(220, 0, 0);

QPainterPath PathOf(const Polygons &polygons, const PlaceOnPainter &place)
{
    QPainterPath path;
    // Odd-even filling leaves inner rings unfilled, so holes in a calculated zone show as holes.
    path.setFillRule(Qt::OddEvenFill);
    for (const Polygon &polygon : polygons) {
        for (const Ring &ring : polygon.rings) {
            if (ring.empty())
                continue;
            path.moveTo(place(ring.front().first, ring.front().second));
            for (std::size_t k = 1; k < ring.size(); ++k)
                path.lineTo(place(ring[k].first, ring[k].second));
            // Rings hold each corner once, so each subpath is closed here.
            path.closeSubpath();
        }
    }
    return path;
}

// A diamond reaching 5.5 pixels from its centre in each direction, with a black outline.
void PaintDiamond(QPainter &painter, const QPointF &at, const QColor &fill)
{
    const QPointF corners[] = {at + QPointF(0, -5.5), at + QPointF(5.5, 0), at + QPointF(0, 5.5),
                               at + QPointF(-5.5, 0)};
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(fill);
    painter.drawPolygon(corners, 4);
}

} // namespace

void PaintProtectionZone(QPainter &painter, const ProtectionZoneResult &zone, std::optional<std::size_t> layer,
                         const PlaceOnPainter &place)
{
    painter.save();
    // An index beyond the layers falls back to the union zone, the same as no index.
    const Polygons &calculated =
        layer && *layer < zone.calculatedZones.size() ? zone.calculatedZones[*layer] : zone.calculatedZone;
    painter.setPen(QPen(CalculatedLine, 1.5));
    painter.setBrush(CalculatedFill);
    painter.drawPath(PathOf(calculated, place));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(RequiredColour, 2, Qt::DashLine));
    painter.drawPath(PathOf(zone.requiredZone, place));
    painter.setPen(QPen(Qt::black, 2));
    painter.drawPath(PathOf({zone.outline}, place));
    // Each rhumb from the outline's centroid to L0 beyond its edge.
    painter.setPen(QPen(RhumbColour, 1.5));
    for (const RhumbResult &rhumb : zone.rhumbs) {
        painter.drawLine(place(zone.centroid.first, zone.centroid.second), place(rhumb.end.first, rhumb.end.second));
    }
    painter.restore();
}

std::vector<std::size_t> FailingLayers(const ControlPointResult &points, std::size_t point)
{
    std::vector<std::size_t> layers;
    // at() throws std::out_of_range for a point index outside values.
    const std::vector<PointValue> &values = points.values.at(point);
    for (std::size_t layer = 0; layer < values.size(); ++layer) {
        if (!values[layer].passes)
            layers.push_back(layer);
    }
    return layers;
}

void PaintControlPoints(QPainter &painter, const ControlPointResult &points, std::optional<std::size_t> layer,
                        const PlaceOnPainter &place)
{
    painter.save();
    for (std::size_t k = 0; k < points.points.size(); ++k) {
        const ControlPoint &point = points.points[k];
        const QPointF at = place(point.x, point.y);
        const std::vector<std::size_t> failing = FailingLayers(points, k);
        // With a layer, whether that layer fails at this point; without one, whether any layer
        // fails.
        const bool failsHere =
            layer ? std::find(failing.begin(), failing.end(), *layer) != failing.end() : !failing.empty();
        QString label = QString::fromStdString(point.name);
        // With layer 0 shown and a point failing only in layer 1, failsHere is false: the point
        // gets a green diamond, a dotted red ring, and a label listing layer 1.
        if (failsHere && layer) {
            label += QStringLiteral(" \u2013 fails");
        } else if (!failing.empty()) {
            QStringList names;
            for (std::size_t other : failing)
                names << QString::fromStdString(points.layerNames[other]);
            label += QStringLiteral(" \u2013 fails in ") + names.join(QStringLiteral(", "));
        }
        if (!failing.empty()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(FailColour, 2, failsHere ? Qt::SolidLine : Qt::DotLine));
            painter.drawEllipse(at, 9, 9);
        }
        PaintDiamond(painter, at, failsHere ? FailColour : PassColour);
        PaintHaloText(painter, at + QPointF(11, 4), label);
    }
    painter.restore();
}

// Returns a null image when there are neither points nor a zone.
QImage ChecksMap(const SiteRun &run)
{
    if (!run.points && !run.zone)
        return {};
    // The frame holds what the checks are about (the sources, the points and the zones)
    // with a tenth of room around; the grid may reach far beyond and is cut at the frame.
    double xMin = HUGE_VAL, xMax = -HUGE_VAL, yMin = HUGE_VAL, yMax = -HUGE_VAL;
    const auto include = [&](double x, double y) {
        xMin = std::min(xMin, x);
        xMax = std::max(xMax, x);
        yMin = std::min(yMin, y);
        yMax = std::max(yMax, y);
    };
    const auto includeAll = [&](const Polygons &polygons) {
        for (const Polygon &polygon : polygons) {
            for (const Ring &ring : polygon.rings) {
                for (const auto &[x, y] : ring)
                    include(x, y);
            }
        }
    };
    for (const Source &source : run.site.sources)
        include(source.x, source.y);
    if (run.points) {
        for (const ControlPoint &point : run.points->points)
            include(point.x, point.y);
    }
    if (run.zone) {
        includeAll(run.zone->requiredZone);
        includeAll(run.zone->calculatedZone);
    }
    // A tenth of the larger span on every side, but at least 50 metres: spans of 2000 by 500 give
    // 200.
    const double room = std::max({(xMax - xMin) / 10, (yMax - yMin) / 10, 50.0});
    xMin -= room;
    xMax += room;
    yMin -= room;
    yMax += room;
    constexpr int Side = 1400;
    constexpr int Margin = 40;
    constexpr int LegendHeight = 60;
    const double spanX = std::max(xMax - xMin, 1.0);
    const double spanY = std::max(yMax - yMin, 1.0);
    // The larger span fills 1320 pixels: spans of 2400 by 900 give a scale of 0.55, a width of
    // 1400 and a height of 495 + 80 + 60 = 635.
    const double scale = (Side - 2 * Margin) / std::max(spanX, spanY);
    const int width = static_cast<int>(std::ceil(spanX * scale)) + 2 * Margin;
    const int height = static_cast<int>(std::ceil(spanY * scale)) + 2 * Margin + LegendHeight;
    QImage image(width, height, QImage::Format_RGB32);
    // A null image means it could not be allocated, and that is reported as bad_alloc.
    if (image.isNull())
        throw std::bad_alloc();
    image.fill(Qt::white);
    const PlaceOnPainter place = [&](double x, double y) {
        // y is measured down from yMax, so north is up.
        return QPointF(Margin + (x - xMin) * scale, Margin + (yMax - y) * scale);
    };

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(18);
    painter.setFont(font);
    // Clipped to the frame so the grid's rectangle and any zone beyond the frame stay out of the
    // margins and the legend.
    painter.setClipRect(QRectF(place(xMin, yMax), place(xMax, yMin)));
    // The grid's extent, where the field was calculated.
    painter.setPen(QPen(QColor(150, 150, 150), 1, Qt::DotLine));
    painter.drawRect(QRectF(place(run.grid.xMin, run.grid.yMax()), place(run.grid.xMax(), run.grid.yMin)));
    if (run.zone)
        PaintProtectionZone(painter, *run.zone, std::nullopt, place);
    for (const Source &source : run.site.sources)
        PaintSourceMark(painter, place(source.x, source.y), QString::fromStdString(source.name));
    if (run.points)
        PaintControlPoints(painter, *run.points, std::nullopt, place);

    // Clipping is turned off so the frame's border and the legend below it are drawn in full.
    painter.setClipping(false);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(place(xMin, yMax), place(xMax, yMin)));

    // The legend under the map.
    const qreal top = height - LegendHeight + 20;
    qreal left = Margin;
    const QFontMetricsF metrics(font);
    // Each entry draws a 24-pixel mark centred 12 pixels in, then its text 30 pixels in, and moves
    // left past the text plus a 30-pixel gap.
    const auto entry = [&](const std::function<void(QPointF)> &mark, const QString &text) {
        mark(QPointF(left + 12, top));
        PaintHaloText(painter, QPointF(left + 30, top + 6), text);
        left += 30 + metrics.horizontalAdvance(text) + 30;
    };
    entry(
        [&](QPointF at) {
            painter.setPen(QPen(RequiredColour, 2, Qt::DashLine));
            painter.drawLine(at - QPointF(12, 0), at + QPointF(12, 0));
        },
        QStringLiteral("required zone"));
    entry(
        [&](QPointF at) {
            painter.setPen(QPen(CalculatedLine, 1.5));
            painter.setBrush(CalculatedFill);
            painter.drawRect(QRectF(at - QPointF(12, 7), QSizeF(24, 14)));
        },
        QStringLiteral("at or above MAC"));
    entry([&](QPointF at) { PaintDiamond(painter, at, PassColour); }, QStringLiteral("point meets its criterion"));
    entry([&](QPointF at) { PaintDiamond(painter, at, FailColour); }, QStringLiteral("point fails"));
    painter.setPen(Qt::black);
    // The north arrow sits in the top margin, right-aligned with the frame's edge.
    painter.drawText(QPointF(width - Margin - metrics.horizontalAdvance(QStringLiteral("N \u2191")), Margin - 12),
                     QStringLiteral("N \u2191"));
    return image;
}

} // namespace talvex::site
