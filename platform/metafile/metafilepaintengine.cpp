/*
 * Translates QPainter's primitives into RecordWriter calls, keeping the painter's transform, pen,
 * brush and clip between calls. Each draw maps its points to integer metafile units and brings the
 * clip up to date with applyClip(). Only then does it select pen, brush, font, fill rule or text
 * colour, each written only when it differs from what the device context holds. Pens, brushes and
 * fonts sit in small per-kind caches, so a repeated style reuses its object. begin() opens a saved
 * state that applyClip() and end() return to.
 */
#include "platform/metafile/metafilepaintengine.h"

#include "platform/metafile/fontface.h"
#include "platform/metafile/metafiledevice.h"
#include "platform/metafile/polylinedecimation.h"

#include <QFontMetricsF>
#include <QGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talvex::metafile {
namespace {

// At most this many pens, brushes or fonts stay created at once; a new one beyond that replaces
// the least recently used.
constexpr std::size_t kCachedObjectsPerKind = 24;

// Metafiles have no transparency: a translucent colour becomes what it would look like
// over white paper, a fully transparent one is not drawn at all.
std::optional<QRgb> opaqueColor(const QColor &color)
{
    const int alpha = color.alpha();
    if (alpha == 0)
        return std::nullopt;
    if (alpha == 255)
        return color.rgb();
    // Each channel is mixed with white and rounded: red 0 at alpha 128 gives (0 + 255·127 + 127) /
    // 255 = 127.
    const auto blend = [alpha](int c) { return (c * alpha + 255 * (255 - alpha) + 127) / 255; };
    return qRgb(blend(color.red()), blend(color.green()), blend(color.blue()));
}

QColor mainColorOf(const QBrush &brush)
{
    // A gradient contributes the colour of its middle stop: of three stops, the one at index 1.
    if (const QGradient *gradient = brush.gradient()) {
        const QGradientStops stops = gradient->stops();
        if (!stops.isEmpty())
            return stops.at(stops.size() / 2).second;
    }
    return brush.color();
}

PenStyle penStyleOf(Qt::PenStyle style)
{
    switch (style) {
    case Qt::NoPen:
        return PenStyle::Null;
    case Qt::SolidLine:
        return PenStyle::Solid;
    case Qt::DashLine:
        return PenStyle::Dash;
    case Qt::DotLine:
        return PenStyle::Dot;
    case Qt::DashDotLine:
        return PenStyle::DashDot;
    case Qt::DashDotDotLine:
        return PenStyle::DashDotDot;
    case Qt::CustomDashLine:
        return PenStyle::Dash;
    default:
        return PenStyle::Solid;
    }
}

double linearScaleOf(const QTransform &m)
{
    // The square root of the determinant's size is the average factor lengths grow by: scale(3, 3)
    // gives 3, scale(4, 1) gives 2.
    return std::sqrt(std::abs(m.determinant()));
}

std::vector<QPoint> withoutRepeats(std::vector<QPoint> points)
{
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

} // namespace

MetafilePaintEngine::MetafilePaintEngine()
    : QPaintEngine(QPaintEngine::AllFeatures)
{
}

MetafilePaintEngine::~MetafilePaintEngine() = default;

bool MetafilePaintEngine::begin(QPaintDevice *device)
{
    // The cast relies on this engine being handed out by MetafileDevice::paintEngine().
    m_device = static_cast<MetafileDevice *>(device);
    m_scale = m_device->unitsPerPixel();
    const QSize units = m_device->pixelSize() * m_device->unitsPerPixel();
    m_writer = RecordWriter::create(m_device->format(), units, 96 * m_device->unitsPerPixel());
    // Every clip change returns to this saved state, which holds no object of ours, so any
    // object may be deleted later without a restore bringing it back.
    m_writer->saveDC();
    m_matrix = QTransform();
    m_pen = QPen();
    m_brush = QBrush();
    m_clip.reset();
    m_clipEnabled = false;
    m_appliedClip.reset();
    m_pens = {};
    m_brushes = {};
    m_fonts = {};
    forgetSelections();
    setActive(true);
    return true;
}

bool MetafilePaintEngine::end()
{
    if (!m_writer)
        return false;
    // Balances the saveDC() from begin() or the latest one from applyClip(), so saves and restores
    // in the file stay paired.
    m_writer->restoreDC();
    // The count is taken before finish(), which appends the end-of-file record itself.
    const std::size_t records = m_writer->recordCount() + 1; // the end-of-file record
    QByteArray bytes = m_writer->finish();
    m_writer.reset();
    m_device->setResult(std::move(bytes), records);
    setActive(false);
    return true;
}

void MetafilePaintEngine::updateState(const QPaintEngineState &state)
{
    const QPaintEngine::DirtyFlags flags = state.state();
    // The transform is taken first, so a clip arriving in the same update is mapped through the
    // new matrix.
    if (flags & DirtyTransform)
        m_matrix = state.transform();
    if (flags & DirtyPen)
        m_pen = state.pen();
    if (flags & DirtyBrush)
        m_brush = state.brush();
    if (flags & DirtyClipEnabled)
        m_clipEnabled = state.isClipEnabled();

    std::optional<QRectF> newArea;
    if (flags & DirtyClipPath)
        newArea = m_matrix.map(state.clipPath()).boundingRect();
    else if (flags & DirtyClipRegion)
        newArea = m_matrix.mapRect(QRectF(state.clipRegion().boundingRect()));
    if (newArea) {
        switch (state.clipOperation()) {
        case Qt::NoClip:
            m_clip.reset();
            break;
        case Qt::ReplaceClip:
            m_clip = *newArea;
            m_clipEnabled = true;
            break;
        case Qt::IntersectClip:
            m_clip = m_clip ? m_clip->intersected(*newArea) : *newArea;
            m_clipEnabled = true;
            break;
        }
    }
}

QPoint MetafilePaintEngine::toUnits(const QPointF &devicePoint) const
{
    const auto toInt = [this](qreal v) {
        // Clamping to ±1e9 before rounding keeps huge coordinates within int; 10.3 pixels at scale
        // 4 become 41 units.
        return static_cast<int>(std::lround(std::clamp(v * m_scale, -1.0e9, 1.0e9)));
    };
    return {toInt(devicePoint.x()), toInt(devicePoint.y())};
}

std::vector<QPoint> MetafilePaintEngine::mapPoints(const QPointF *points, int count) const
{
    std::vector<QPoint> out(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        out[static_cast<std::size_t>(i)] = toUnits(m_matrix.map(points[i]));
    return out;
}

std::vector<QPoint> MetafilePaintEngine::mapPolygon(const QPolygonF &polygon) const
{
    // Already in device pixels (toFillPolygons/toSubpathPolygons applied the transform).
    std::vector<QPoint> out;
    out.reserve(static_cast<std::size_t>(polygon.size()));
    for (const QPointF &p : polygon)
        out.push_back(toUnits(p));
    return out;
}

void MetafilePaintEngine::forgetSelections()
{
    // After a restore the device context holds its defaults again: no object of ours,
    // alternate filling, black text.
    m_pens.selected.reset();
    m_brushes.selected.reset();
    m_fonts.selected.reset();
    m_windingFill = false;
    m_textColor = qRgb(0, 0, 0);
}

void MetafilePaintEngine::applyClip()
{
    const std::optional<QRectF> wanted = m_clipEnabled ? m_clip : std::nullopt;
    // Nothing is written while the wanted clip equals the one last applied, so a run of draws
    // under one clip adds no records.
    if (wanted == m_appliedClip)
        return;
    // Intersecting can only shrink a clip, so the old one is removed by restoring to the state
    // saved in begin(). Saving again gives the next change a point to return to.
    m_writer->restoreDC();
    m_writer->saveDC();
    // The restore also dropped the selections, fill mode and text colour, so the engine's record
    // of them is reset; otherwise later selects would be skipped.
    forgetSelections();
    if (wanted) {
        // Example: QRectF(0, 0, 100, 50) at scale 1 maps to corners (0, 0) and (100, 50) and goes
        // out as the inclusive (0, 0) to (99, 49).
        const QPoint topLeft = toUnits(wanted->topLeft());
        const QPoint bottomRight = toUnits(wanted->bottomRight());
        // right/bottom are exclusive here; the writer takes an inclusive rectangle.
        m_writer->intersectClipRect(QRect(topLeft, bottomRight - QPoint(1, 1)));
    }
    m_appliedClip = wanted;
}

template <typename Spec, typename Create>
void MetafilePaintEngine::selectCached(ObjectCache<Spec> &cache, const Spec &spec, Create create)
{
    // One counter orders uses across all three caches; an entry's lastUse marks its latest
    // selection.
    ++m_useCounter;
    auto found = std::find_if(cache.entries.begin(), cache.entries.end(),
                              [&spec](const auto &entry) { return entry.first == spec; });
    if (found == cache.entries.end()) {
        // Eviction writes a delete record, which frees the handle slot, so the object created next
        // takes that slot.
        if (cache.entries.size() >= kCachedObjectsPerKind) {
            // Drop the object used longest ago; never the one the device context holds.
            auto oldest = cache.entries.end();
            for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
                if (cache.selected && it->second.handle == *cache.selected)
                    continue;
                if (oldest == cache.entries.end() || it->second.lastUse < oldest->second.lastUse)
                    oldest = it;
            }
            if (oldest != cache.entries.end()) {
                m_writer->deleteObject(oldest->second.handle);
                cache.entries.erase(oldest);
            }
        }
        cache.entries.push_back({spec, Cached{create(spec), m_useCounter}});
        found = cache.entries.end() - 1;
    }
    found->second.lastUse = m_useCounter;
    if (cache.selected != found->second.handle) {
        m_writer->selectObject(found->second.handle);
        cache.selected = found->second.handle;
    }
}

void MetafilePaintEngine::selectPen(bool forFill)
{
    PenSpec spec;
    const std::optional<QRgb> color = opaqueColor(mainColorOf(m_pen.brush()));
    // A fill pass uses a null pen because drawPath strokes its outline separately. A transparent
    // or absent pen also becomes a null pen of width 1.
    if (forFill || m_pen.style() == Qt::NoPen || !color) {
        spec.style = PenStyle::Null;
        spec.width = 1;
    } else {
        spec.style = penStyleOf(m_pen.style());
        spec.color = *color;
        qreal pixels = m_pen.widthF();
        // Cosmetic and zero-width pens are at least one pixel wide and ignore the transform;
        // others grow with it. Width 2 under scale(3, 3) at 4 units per pixel gives 2·3·4 = 24
        // units.
        if (m_pen.isCosmetic() || pixels <= 0)
            pixels = std::max<qreal>(pixels, 1.0);
        else
            pixels *= linearScaleOf(m_matrix);
        spec.width = std::max(1, static_cast<int>(std::lround(pixels * m_scale)));
    }
    selectCached(m_pens, spec, [this](const PenSpec &s) { return m_writer->createPen(s); });
}

void MetafilePaintEngine::selectBrush(bool hollow)
{
    BrushSpec spec;
    const std::optional<QRgb> color = opaqueColor(mainColorOf(m_brush));
    if (hollow || m_brush.style() == Qt::NoBrush || !color)
        spec.null = true;
    else
        spec.color = *color;
    selectCached(m_brushes, spec, [this](const BrushSpec &s) { return m_writer->createBrush(s); });
}

void MetafilePaintEngine::selectFillRule(bool winding)
{
    if (m_windingFill != winding) {
        m_writer->setPolyFillMode(winding);
        m_windingFill = winding;
    }
}

void MetafilePaintEngine::strokePolyline(std::vector<QPoint> units)
{
    // Checked before any clip or pen record is written, so an invisible stroke adds nothing to the
    // file.
    if (m_pen.style() == Qt::NoPen || !opaqueColor(mainColorOf(m_pen.brush())))
        return;
    std::vector<QPoint> thin = decimatePolyline(units.data(), units.size());
    if (thin.size() == 1)
        thin.push_back(thin.front() + QPoint(1, 0)); // a dot still shows
    if (thin.size() < 2)
        return;
    // The clip comes before the pen, because applyClip() can restore the device context and drop a
    // pen already selected.
    applyClip();
    selectPen(false);
    m_writer->polyline(thin);
}

void MetafilePaintEngine::drawPolygon(const QPointF *points, int pointCount, PolygonDrawMode mode)
{
    if (pointCount <= 0)
        return;
    std::vector<QPoint> units = mapPoints(points, pointCount);
    if (mode == PolylineMode) {
        strokePolyline(std::move(units));
        return;
    }
    // Repeats are removed only on the fill path; polylines get their own thinning in
    // strokePolyline().
    units = withoutRepeats(std::move(units));
    if (units.size() < 2)
        return;
    applyClip();
    selectFillRule(mode == WindingMode);
    selectPen(false);
    selectBrush(false);
    m_writer->polygon(units);
}

void MetafilePaintEngine::drawLines(const QLineF *lines, int lineCount)
{
    for (int i = 0; i < lineCount; ++i) {
        const QPointF ends[2] = {lines[i].p1(), lines[i].p2()};
        strokePolyline(mapPoints(ends, 2));
    }
}

void MetafilePaintEngine::drawRects(const QRectF *rects, int rectCount)
{
    for (int i = 0; i < rectCount; ++i) {
        const QRectF &r = rects[i];
        const QPointF corners[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
        // A rectangle becomes a four-corner polygon, filled and outlined like any other.
        drawPolygon(corners, 4, OddEvenMode);
    }
}

void MetafilePaintEngine::drawPath(const QPainterPath &path)
{
    if (path.isEmpty())
        return;
    // The fill is drawn only for a visible brush. All closed areas go into one poly-polygon
    // record, so holes follow the path's fill rule.
    if (m_brush.style() != Qt::NoBrush && opaqueColor(mainColorOf(m_brush))) {
        std::vector<std::vector<QPoint>> polygons;
        for (const QPolygonF &polygon : path.toFillPolygons(m_matrix)) {
            std::vector<QPoint> units = withoutRepeats(mapPolygon(polygon));
            if (units.size() >= 3)
                polygons.push_back(std::move(units));
        }
        if (!polygons.empty()) {
            applyClip();
            selectFillRule(path.fillRule() == Qt::WindingFill);
            selectPen(true);
            selectBrush(false);
            m_writer->polyPolygon(polygons);
        }
    }
    if (m_pen.style() != Qt::NoPen) {
        // Each subpath is stroked as a polyline after the fill, so the outline lies on top of it.
        for (const QPolygonF &polygon : path.toSubpathPolygons(m_matrix))
            strokePolyline(mapPolygon(polygon));
    }
}

void MetafilePaintEngine::drawTextItem(const QPointF &p, const QTextItem &textItem)
{
    const QString text = textItem.text();
    if (text.isEmpty() || m_pen.style() == Qt::NoPen)
        return;
    const std::optional<QRgb> color = opaqueColor(mainColorOf(m_pen.brush()));
    if (!color)
        return;

    const QFont font = textItem.font();
    // Without a pixel size, the point size is converted at 96 dots per inch: 12 points give 16
    // pixels.
    const qreal pixelSize = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
    // The lengths of the transform's x and y axes scale the advances along the text and the font
    // height across it.
    const qreal alongBaseline = std::hypot(m_matrix.m11(), m_matrix.m12());
    const qreal acrossBaseline = std::hypot(m_matrix.m21(), m_matrix.m22());
    // Device y grows downwards; escapement counts counter-clockwise.
    const double angle = std::atan2(m_matrix.m12(), m_matrix.m11());
    // Example: QTransform().rotate(90) has m11 0 and m12 1, giving -900 tenths of a degree, which
    // the next line wraps to 2700.
    int escapement = static_cast<int>(std::lround(-angle * 1800.0 / std::numbers::pi));
    escapement = ((escapement % 3600) + 3600) % 3600;

    FontSpec spec;
    spec.family = MetafileFaceName(font);
    spec.height = std::max(1, static_cast<int>(std::lround(pixelSize * acrossBaseline * m_scale)));
    spec.escapement = escapement;
    spec.weight = std::clamp(static_cast<int>(font.weight()), 1, 1000);
    spec.italic = font.italic();

    // Character advances as Qt laid the text out, so the player places every glyph where
    // this program measured it, whatever font it substitutes.
    const QFontMetricsF metrics(font, m_device);
    std::vector<int> advances(static_cast<std::size_t>(text.size()));
    const qreal factor = alongBaseline * m_scale;
    // Measuring every prefix keeps kerning exact; past a few hundred characters that costs
    // too much, and single-character advances are close enough.
    const bool byPrefix = text.size() <= 256;
    qreal width = 0;
    long previous = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        width = byPrefix ? metrics.horizontalAdvance(text.left(i + 1)) : width + metrics.horizontalAdvance(text.at(i));
        // Each advance is the difference of rounded running totals, so rounding never accumulates.
        // Totals 7.4, 14.8 and 22.2 round to 7, 15 and 22, giving advances 7, 8 and 7.
        const long next = std::lround(width * factor);
        advances[static_cast<std::size_t>(i)] = static_cast<int>(next - previous);
        previous = next;
    }

    applyClip();
    selectCached(m_fonts, spec, [this](const FontSpec &s) { return m_writer->createFont(s); });
    // The text colour is a device context setting, not a cached object, and is written only when
    // it changes.
    if (m_textColor != *color) {
        m_writer->setTextColor(*color);
        m_textColor = *color;
    }
    m_writer->textOut(toUnits(m_matrix.map(p)), text, advances);
}

void MetafilePaintEngine::drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr)
{
    drawImage(r, pm.toImage(), sr, Qt::AutoColor);
}

void MetafilePaintEngine::drawImage(const QRectF &r, const QImage &image, const QRectF &sr, Qt::ImageConversionFlags)
{
    if (image.isNull() || r.isEmpty())
        return;
    QImage part = image.copy(sr.toAlignedRect());
    if (part.hasAlphaChannel()) {
        // No transparency in a DIB: flatten onto white paper.
        QImage flat(part.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, part);
        painter.end();
        part = flat;
    }
    // Under a rotation or shear, the image fills the bounding rectangle of its mapped target.
    const QRectF target = m_matrix.mapRect(r);
    const QPoint topLeft = toUnits(target.topLeft());
    const QPoint bottomRight = toUnits(target.bottomRight());
    applyClip();
    // The target is passed inclusive, like clip rectangles: 10 by 10 pixels at the origin at scale
    // 1 become (0, 0) to (9, 9).
    m_writer->stretchImage(QRect(topLeft, bottomRight - QPoint(1, 1)), part);
}

} // namespace talvex::metafile
