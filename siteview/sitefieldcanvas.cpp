/*
 * Paints one layer of a calculated site in a scroll area whose canvas is the grid at m_scale
 * pixels per receptor. setField resets the view and starts isoline tracing on a worker thread; a
 * finished tracing lands in isolinesTraced, which clears the tiles so they are repainted with the
 * lines. paintEvent draws the tiles it has, fills the rest with grey and starts the single-shot
 * m_slice timer, whose paintSomeTiles paints missing tiles in bands across threads for about
 * SliceMs before yielding. Marks, labels, ticks and the legend are drawn over the tiles at screen
 * size; mouse, wheel and keys zoom, pan and report field points.
 */
#include "siteview/sitefieldcanvas.h"

#include "site/checkspicture.h"

#include "map/mapclasses.h"
#include "map/parallel.h"
#include "siteview/fieldlegend.h"
#include "siteview/fieldtexts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QtConcurrent/QtConcurrentRun>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace talvex::siteview {
namespace {

// Time spent painting tiles before the events are served again.
constexpr int SliceMs = 15;
// Zoomed far out a tile stands for many receptors: it is painted in bands of rows that
// read at most this many each, so no turn of the event loop waits for a whole tile.
constexpr double BandReceptors = 1 << 18;
// The legend's distance from the viewport's corner.
constexpr int LegendGap = 8;

// The grey of a tile's place until it is painted; Surround fills the viewport outside the canvas.
const QColor NotYetPainted(224, 224, 224);
const QColor Surround(160, 160, 160);

// Exact comparison, also of the doubles: a grid moved by any amount counts as another, and
// setField then refits the zoom.
bool SameGrid(const site::Grid &a, const site::Grid &b)
{
    return a.xMin == b.xMin && a.yMin == b.yMin && a.step == b.step && a.columns == b.columns && a.rows == b.rows;
}

double MacPer100Of(const site::Layer &layer)
{
    // A group's values are shares of MAC: classed against 1, as the site picture does.
    return layer.group ? map::MacPer100(1.0f) : map::MacPer100(static_cast<float>(layer.mac));
}

} // namespace

SiteFieldCanvas::SiteFieldCanvas(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    // Mouse tracking lets mouseMoveEvent report pointerMoved without a pressed button; the opaque
    // flag holds because paintEvent fills every exposed pixel.
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setSingleStep(32);
    verticalScrollBar()->setSingleStep(32);
    // A 0 ms single-shot timer runs paintSomeTiles once the events now waiting have been served.
    m_slice.setSingleShot(true);
    m_slice.setInterval(0);
    connect(&m_slice, &QTimer::timeout, this, &SiteFieldCanvas::paintSomeTiles);
    // The legend is a child of the viewport, hidden until a site is shown, and filtered here so it
    // can be dragged.
    m_legend = new FieldLegend(viewport());
    m_legend->hide();
    m_legend->setCursor(Qt::SizeAllCursor);
    m_legend->installEventFilter(this);
}

SiteFieldCanvas::~SiteFieldCanvas()
{
    // A tracing still running reads the site it holds; let it end before the view goes.
    for (const auto &tracing : m_tracing)
        tracing->waitForFinished();
}

void SiteFieldCanvas::setField(std::shared_ptr<const site::CalculatedSite> site, std::size_t layer)
{
    // Computed before m_site is replaced, so the new grid is compared with the old one.
    const bool sameGrid = m_site && site && SameGrid(m_site->prepared.grid, site->prepared.grid);
    if (site != m_site) {
        // A different site makes every tracing still running stale: isolinesTraced drops results
        // of an older generation, and the isolines and marked point belonged to the old site.
        ++m_generation;
        m_isolines.clear();
        m_marked.reset();
    }
    m_site = std::move(site);
    // A layer out of range falls back to 0.
    m_layer = m_site && layer < m_site->prepared.layers.size() ? layer : 0;
    clearTiles();
    // No site or no layer at all gives the empty view with the hint text paintEvent draws.
    if (!m_site || m_site->prepared.layers.empty()) {
        m_site.reset();
        m_legend->hide();
        updateScrollBars();
        viewport()->update();
        return;
    }
    // A new grid starts fitted at the whole grid's scale; the same grid keeps its zoom and scroll.
    if (!sameGrid) {
        m_fitted = true;
        m_scale = fitScale();
    }
    m_legend->setLayer(m_site->prepared.layers[m_layer]);
    // Metres per pixel are a receptor's step over pixels per receptor, e.g. a 50 m step at scale 2
    // gives 25 m.
    m_legend->setMetresPerPixel(m_site->prepared.grid.step / m_scale);
    updateScrollBars();
    // Shows the traced levels in the legend, or starts a tracing for this site and layer.
    traceIsolines();
    placeLegend();
    m_legend->setVisible(m_legendShown);
    viewport()->update();
}

void SiteFieldCanvas::setLegendShown(bool shown)
{
    m_legendShown = shown;
    // Shown only with a site; m_legendShown is kept so the next setField honours it.
    m_legend->setVisible(shown && m_site);
}

void SiteFieldCanvas::setLegendCorner(Qt::Corner corner)
{
    m_legendCorner = corner;
    placeLegend();
}

void SiteFieldCanvas::setBackdrop(const QImage &faded)
{
    m_backdrop = faded;
    viewport()->update();
}

void SiteFieldCanvas::setShadesShown(bool shown)
{
    m_shades = shown;
    m_legend->setShades(shown);
    placeLegend();
    // Shades change the tiles' colours, so every painted and begun tile is dropped.
    clearTiles();
    viewport()->update();
}

void SiteFieldCanvas::setCoordinatesShown(bool shown)
{
    m_coordinatesShown = shown;
    viewport()->update();
}

bool SiteFieldCanvas::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_legend)
        return QAbstractScrollArea::eventFilter(watched, event);
    // Dragged by the left button, the legend follows the pointer and lands in the corner
    // nearest to where it was let go.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        // Other buttons go on to the legend unhandled.
        if (press->button() != Qt::LeftButton)
            return false;
        // The grip is the press's offset within the legend, so the legend keeps that point under
        // the pointer while dragged.
        m_legendGrip = press->position().toPoint();
        return true;
    }
    case QEvent::MouseMove:
        if (m_legendGrip) {
            const auto *move = static_cast<QMouseEvent *>(event);
            // mapToParent turns the pointer into viewport coordinates; subtracting the grip gives
            // the legend's new top left.
            m_legend->move(m_legend->mapToParent(move->position().toPoint()) - *m_legendGrip);
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (m_legendGrip) {
            // Reset before setLegendCorner, because placeLegend does nothing while a grip is held.
            m_legendGrip.reset();
            const QPoint middle = m_legend->geometry().center();
            const QPoint room = viewport()->rect().center();
            // The corner is the quarter of the viewport the legend's centre lies in, e.g. a centre
            // left of and below the viewport's centre picks the bottom left corner.
            const bool left = middle.x() < room.x();
            const bool top = middle.y() < room.y();
            setLegendCorner(top ? (left ? Qt::TopLeftCorner : Qt::TopRightCorner)
                                : (left ? Qt::BottomLeftCorner : Qt::BottomRightCorner));
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Pixels per receptor at which the whole grid fits the viewport: the smaller of the two ratios,
// e.g. an 800 by 600 viewport and a 400 by 200 grid give min(2, 3) = 2. An empty viewport or grid
// gives 1.
double SiteFieldCanvas::fitScale() const
{
    if (!m_site)
        return 1;
    const site::Grid &grid = m_site->prepared.grid;
    const QSize room = viewport()->size();
    if (room.isEmpty() || grid.columns <= 0 || grid.rows <= 0)
        return 1;
    return std::min(double(room.width()) / grid.columns, double(room.height()) / grid.rows);
}

// Zooming out stops at the fit, or at one pixel per receptor when the fit is larger than 1.
double SiteFieldCanvas::smallestScale() const
{
    return std::min(fitScale(), 1.0);
}

QSize SiteFieldCanvas::canvasSize() const
{
    return m_site ? CanvasSize(m_site->prepared.grid, m_scale) : QSize();
}

QPoint SiteFieldCanvas::canvasOrigin() const
{
    // A canvas smaller than the viewport sits in its middle; a larger one scrolls.
    const QSize canvas = canvasSize();
    const QSize room = viewport()->size();
    // E.g. a canvas 300 wide in a 500 wide viewport starts at x 100; a wider one starts at minus
    // the scroll value.
    return {canvas.width() < room.width() ? (room.width() - canvas.width()) / 2 : -horizontalScrollBar()->value(),
            canvas.height() < room.height() ? (room.height() - canvas.height()) / 2 : -verticalScrollBar()->value()};
}

QRect SiteFieldCanvas::visibleCanvas() const
{
    // The viewport in canvas coordinates, cut to the canvas: the part of the canvas tiles are
    // needed for.
    return QRect(-canvasOrigin(), viewport()->size()) & QRect(QPoint(0, 0), canvasSize());
}

QPointF SiteFieldCanvas::fieldAt(QPointF viewportPoint) const
{
    if (!m_site)
        return {};
    const site::Grid &grid = m_site->prepared.grid;
    const QPointF canvas = viewportPoint - QPointF(canvasOrigin());
    // A receptor's centre lies half a receptor from its cell's corner, so canvas x = scale / 2
    // maps to xMin; y grows down on screen and north in the field, hence yMax() minus. E.g. scale
    // 2, step 10, canvas (5, 1): x = xMin + (2.5 - 0.5) * 10 = xMin + 20, y = yMax().
    return {grid.xMin + (canvas.x() / m_scale - 0.5) * grid.step,
            grid.yMax() - (canvas.y() / m_scale - 0.5) * grid.step};
}

QPointF SiteFieldCanvas::viewportPointOf(QPointF field) const
{
    if (!m_site)
        return {};
    // The inverse of fieldAt through CanvasPoint, shifted by the canvas origin.
    return CanvasPoint(m_site->prepared.grid, m_scale, field.x(), field.y()) + QPointF(canvasOrigin());
}

void SiteFieldCanvas::updateScrollBars()
{
    const QSize canvas = canvasSize();
    const QSize room = viewport()->size();
    // The range is how far the canvas exceeds the viewport, 0 when it fits; a page is the
    // viewport's size.
    horizontalScrollBar()->setRange(0, std::max(0, canvas.width() - room.width()));
    horizontalScrollBar()->setPageStep(room.width());
    verticalScrollBar()->setRange(0, std::max(0, canvas.height() - room.height()));
    verticalScrollBar()->setPageStep(room.height());
}

void SiteFieldCanvas::setScale(double scale, QPointF viewportPoint)
{
    if (!m_site)
        return;
    const double fit = fitScale();
    // The upper bound is LargestScale unless the fit is larger, so the whole grid can always be
    // shown.
    scale = std::clamp(scale, smallestScale(), std::max(LargestScale, fit));
    // Set before the early return: asking for the fit while already at it still marks the view
    // fitted, so resizes follow it.
    m_fitted = scale == fit;
    if (scale == m_scale)
        return;
    // Read with the old scale and scroll, before m_scale changes.
    const QPointF field = fieldAt(viewportPoint);
    m_scale = scale;
    clearTiles();
    // The ranges first, since setValue clamps to them.
    updateScrollBars();
    // The field point goes back under the viewport point.
    const QPointF canvas = CanvasPoint(m_site->prepared.grid, m_scale, field.x(), field.y());
    // Scrolls so the field point's canvas pixel lands at viewportPoint; where the canvas is
    // smaller than the viewport the range is 0 and the canvas is centred instead.
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(canvas.x() - viewportPoint.x())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(canvas.y() - viewportPoint.y())));
    m_legend->setMetresPerPixel(m_site->prepared.grid.step / m_scale);
    viewport()->update();
    Q_EMIT scaleChanged(m_scale);
}

void SiteFieldCanvas::zoomBy(int steps, QPointF viewportPoint)
{
    if (!m_site || steps == 0)
        return;
    // The levels are the powers of two and the whole grid's fit.
    const double fit = fitScale();
    double scale = m_scale;
    for (; steps > 0; --steps) {
        // One step up: the next power of two above scale, unless the fit lies strictly between
        // them. E.g. scale 3 with fit 5 goes to 4, then 5, then 8; scale 4 goes straight to 8.
        const double power = std::exp2(std::floor(std::log2(scale)) + 1);
        scale = fit > scale && fit < power ? fit : power;
    }
    for (; steps < 0; ++steps) {
        // One step down likewise: scale 3 goes to 2, scale 4 to 2, and with fit 3 scale 4 goes to
        // 3.
        const double power = std::exp2(std::ceil(std::log2(scale)) - 1);
        scale = fit < scale && fit > power ? fit : power;
    }
    // setScale clamps the result to the allowed range.
    setScale(scale, viewportPoint);
}

void SiteFieldCanvas::zoomToFit()
{
    // Zooms about the viewport's centre.
    setScale(fitScale(), QRectF(viewport()->rect()).center());
}

void SiteFieldCanvas::setMarkedPoint(std::optional<QPointF> field)
{
    // The point is in field metres, so the ring paintEvent draws stays on its spot through zoom
    // and pan.
    m_marked = field;
    viewport()->update();
}

bool SiteFieldCanvas::isComplete() const
{
    if (!m_site)
        return true;
    // Complete once the isolines' result was known when the tiles were cleared and every visible
    // tile is in m_tiles; an empty view counts as complete.
    return m_tilesHaveIsolines && m_tiles.cover(visibleCanvas());
}

void SiteFieldCanvas::clearTiles()
{
    m_tiles.clear();
    m_partial.clear();
    // Tiles painted from now on include the isolines only if a result for the layer is in already;
    // isolinesTraced clears again when one arrives, so the flag turns true.
    m_tilesHaveIsolines = m_site && m_isolines.count(m_layer) != 0;
}

void SiteFieldCanvas::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    if (!m_site) {
        painter.fillRect(exposed, palette().base());
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("Calculate the site to see its field."));
        return;
    }
    const QPoint origin = canvasOrigin();
    const QRect canvas(origin, canvasSize());
    // Surround under everything; the canvas parts are overdrawn by tiles or the grey.
    painter.fillRect(exposed, Surround);
    bool missing = false;
    // Only tiles meeting the exposed part of the canvas; each is cut to the canvas, since edge
    // tiles may be smaller.
    for (const QPoint tile : ViewTiles::tilesIn((exposed & canvas).translated(-origin))) {
        const QRect tileRect = (ViewTiles::rectOf(tile) & QRect(QPoint(0, 0), canvas.size())).translated(origin);
        const QRect part = tileRect & exposed;
        if (const QImage *found = m_tiles.find(tile)) {
            // The source rect is the same part in the tile's own coordinates.
            painter.drawImage(part.topLeft(), *found, part.translated(-tileRect.topLeft()));
        } else {
            painter.fillRect(part, NotYetPainted);
            missing = true;
        }
    }
    // A missing tile schedules paintSomeTiles, which updates each finished tile's rect and so
    // brings paintEvent back.
    if (missing && !m_slice.isActive())
        m_slice.start();
    if (!m_backdrop.isNull()) {
        // Only the part of the backdrop under the exposed part of the canvas is scaled.
        const QRectF target = QRectF(exposed & canvas);
        // Backdrop pixels per canvas pixel, e.g. a 1000 wide backdrop on a 2000 wide canvas gives
        // 0.5, so a target 400 pixels into the canvas reads from backdrop x 200.
        const double sx = m_backdrop.width() / double(canvas.width());
        const double sy = m_backdrop.height() / double(canvas.height());
        const QRectF source((target.left() - canvas.left()) * sx, (target.top() - canvas.top()) * sy,
                            target.width() * sx, target.height() * sy);
        painter.save();
        // Multiply darkens the field's colours by the backdrop's; white in the backdrop leaves
        // them as they are.
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_backdrop, source);
        painter.restore();
    }

    // The marks at the screen's size, whatever the zoom: the largest value keeps its room
    // and its label's, the sources' names go where they cover neither, and the isolines'
    // levels where they cover none of them.
    painter.setRenderHint(QPainter::Antialiasing);
    const site::PreparedSite &prepared = m_site->prepared;
    const site::Layer &layer = prepared.layers[m_layer];
    const site::PlaceOnPainter place = [this](double x, double y) { return viewportPointOf(QPointF(x, y)); };
    if (m_site->zone)
        site::PaintProtectionZone(painter, *m_site->zone, m_layer, place);
    std::vector<QRectF> taken;
    std::optional<QPointF> largestAt;
    QString largestText;
    // The largest value is marked only when the layer has a summary and values.
    if (m_layer < m_site->summaries.size() && !m_site->fields[m_layer].value.empty()) {
        const site::LayerSummary &summary = m_site->summaries[m_layer];
        largestAt = viewportPointOf(QPointF(summary.x, summary.y));
        largestText = QStringLiteral("largest ") + LayerValueText(QLocale::system(), layer, summary.largest);
        taken.push_back(site::LargestMarkRect(*largestAt));
        // The label's box matches where the text is drawn further down, at (9, 14) from the mark
        // with 14 the baseline: its top is 14 minus the ascent, and it starts a pixel earlier and
        // is 2 px wider.
        taken.push_back(
            QRectF(*largestAt + QPointF(8, 14 - painter.fontMetrics().ascent()),
                   QSizeF(painter.fontMetrics().horizontalAdvance(largestText) + 2, painter.fontMetrics().height())));
    }
    // Only the layer's own sources are marked.
    for (std::size_t index : layer.sources) {
        const site::Source &source = prepared.site.sources[index];
        site::PaintSourceMark(painter, viewportPointOf(QPointF(source.x, source.y)),
                              QString::fromStdString(source.name), &taken);
    }
    const auto traced = m_isolines.find(m_layer);
    if (traced != m_isolines.end() && traced->second.pieces) {
        // The pieces in view, in the viewport's pixels.
        const QRectF shown = QRectF(fieldAt(QPointF(0, 0)), fieldAt(QPointF(viewport()->rect().bottomRight())))
                                 .normalized()
                                 .adjusted(-1, -1, 1, 1);
        std::vector<site::LevelPath> paths;
        // The lines are drawn into the tiles by PaintIsolines in paintSomeTiles; these paths go
        // only to PaintIsolineLabels.
        for (const IsolinePiece &piece : *traced->second.pieces) {
            if (!piece.bounds.normalized().intersects(shown))
                continue;
            site::LevelPath path{piece.level, {}};
            for (const QPointF &point : piece.points)
                path.points.push_back(viewportPointOf(point));
            paths.push_back(std::move(path));
        }
        const QString point = QLocale::system().decimalPoint();
        // The locale's decimal point when it is one ASCII character, otherwise '.', since the
        // labels take a single char.
        const char separator = point.size() == 1 && point.at(0).unicode() < 128 ? point.at(0).toLatin1() : '.';
        site::PaintIsolineLabels(painter, paths, taken, separator);
    }
    if (largestAt) {
        // Drawn after the isoline labels, so it lies on top of them.
        site::PaintLargestMark(painter, *largestAt);
        site::PaintHaloText(painter, *largestAt + QPointF(9, 14), largestText);
    }
    // The frame's coordinates, at the edges of the part of the grid in view.
    const QRectF frame = QRectF(canvas).intersected(QRectF(viewport()->rect()));
    if (m_coordinatesShown && !frame.isEmpty()) {
        // The frame's corners give the field's extent at its edges: west and east x, north and
        // south y.
        const QPointF northWest = fieldAt(frame.topLeft());
        const QPointF southEast = fieldAt(frame.bottomRight());
        site::PaintFrameTicks(painter, frame, northWest.x(), southEast.x(), northWest.y(), southEast.y(), false);
    }
    if (m_site->points)
        site::PaintControlPoints(painter, *m_site->points, m_layer, place);
    if (m_marked) {
        const QPointF at = viewportPointOf(*m_marked);
        painter.setBrush(Qt::NoBrush);
        // A white ring under a black one stays visible on dark and light colours alike.
        painter.setPen(QPen(Qt::white, 3));
        painter.drawEllipse(at, 6, 6);
        painter.setPen(QPen(Qt::black, 1.5));
        painter.drawEllipse(at, 6, 6);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(96, 96, 96));
    painter.setBrush(Qt::NoBrush);
    // With a 1 px pen and no antialiasing, drawRect covers one pixel past the right and bottom, so
    // this rect outlines the canvas just outside it on all four sides.
    painter.drawRect(canvas.adjusted(-1, -1, 0, 0));
}

int SiteFieldCanvas::bandRows() const
{
    // A pixel row of a tile reads ViewTiles::TileSize / s receptors in each of 1 / s rows.
    if (m_scale >= 1)
        return ViewTiles::TileSize;
    // A band of r rows reads r * TileSize / s^2 receptors; setting that to BandReceptors gives r =
    // 2^18 * s^2 / TileSize, e.g. at s = 1/16 that is 1024 / TileSize rows, kept between 1 and a
    // whole tile.
    const double rows = BandReceptors * m_scale * m_scale / ViewTiles::TileSize;
    return static_cast<int>(std::clamp(rows, 1.0, double(ViewTiles::TileSize)));
}

void SiteFieldCanvas::paintSomeTiles()
{
    if (!m_site)
        return;
    const QRect area = visibleCanvas();
    // Tiles scrolled out of view are forgotten first.
    m_tiles.dropOutside(area);
    std::vector<QPoint> missing;
    for (const QPoint tile : ViewTiles::tilesIn(area)) {
        if (!m_tiles.contains(tile))
            missing.push_back(tile);
    }
    // The middle of the view first.
    const QPoint middle = area.center() / ViewTiles::TileSize;
    // Stable, so tiles at the same distance keep tilesIn's order; e.g. with the middle at tile (4,
    // 3), tile (5, 3) at distance 1 comes before (6, 4) at 3.
    std::stable_sort(missing.begin(), missing.end(), [&](QPoint a, QPoint b) {
        return (a - middle).manhattanLength() < (b - middle).manhattanLength();
    });

    const site::Grid &grid = m_site->prepared.grid;
    const site::Layer &layer = m_site->prepared.layers[m_layer];
    const FieldLayerView field{&grid, &m_site->fields[m_layer].value, MacPer100Of(layer), m_scale, m_shades};
    const auto traced = m_isolines.find(m_layer);
    const std::vector<IsolinePiece> *pieces =
        traced != m_isolines.end() && traced->second.pieces ? traced->second.pieces.get() : nullptr;
    const QRect whole(QPoint(0, 0), canvasSize());
    const QPoint origin = canvasOrigin();

    // The bands still to paint, tile after tile; tiles begun and no longer in view are dropped.
    struct Band
    {
        QPoint tile;
        int first = 0;
        int end = 0;
    };
    // Only the missing tiles' partial images survive; begun tiles no longer in view go with the
    // old map.
    std::map<std::pair<int, int>, PartialTile> kept;
    std::vector<Band> bands;
    const int rows = bandRows();
    for (const QPoint tile : missing) {
        const std::pair<int, int> key(tile.x(), tile.y());
        auto begun = m_partial.find(key);
        PartialTile partial;
        if (begun != m_partial.end()) {
            partial = std::move(begun->second);
        } else {
            // Edge tiles are cut to the canvas, so an image may be smaller than a full tile.
            partial.image = QImage((ViewTiles::rectOf(tile) & whole).size(), QImage::Format_RGB32);
            // A null image means allocation failed; it is reported as std::bad_alloc.
            if (partial.image.isNull())
                throw std::bad_alloc();
        }
        // Bands resume at rowsDone; e.g. a 256-row image with 64-row bands and 128 rows done gives
        // bands 128 to 192 and 192 to 256.
        for (int first = partial.rowsDone; first < partial.image.height(); first += rows)
            bands.push_back({tile, first, std::min(first + rows, partial.image.height())});
        kept.emplace(key, std::move(partial));
    }
    m_partial = std::move(kept);

    // While the isolines are traced their thread keeps a core, so the window does not wait
    // for a band whose thread it starves.
    const int threads = std::max(1, map::WorkerThreads() - (m_tracing.empty() ? 0 : 1));
    QElapsedTimer clock;
    clock.start();
    // A batch of bands, one for each core, then the events once another batch as long as the
    // last would overrun the slice. Each band is the tile's rectangle of those rows, painted
    // on its own into the tile's own rows, which PaintFieldTile allows.
    qint64 batchMs = 0;
    for (std::size_t next = 0; next < bands.size();) {
        // The first batch always runs, so each call makes progress; after that a batch starts only
        // if one as long as the last would end within SliceMs, e.g. at 9 ms elapsed with a 6 ms
        // last batch the timer restarts instead.
        if (next > 0 && clock.elapsed() + batchMs >= SliceMs) {
            m_slice.start(); // the rest after the events waiting now
            return;
        }
        const qint64 batchStart = clock.elapsed();
        // One band per thread, fewer at the end.
        const int batch =
            static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads), bands.size() - next));
        // The rows to write, found before the threads start (bits() may copy the image).
        std::vector<QImage> targets;
        for (int k = 0; k < batch; ++k) {
            const Band &band = bands[next + static_cast<std::size_t>(k)];
            QImage &image = m_partial.at({band.tile.x(), band.tile.y()}).image;
            uchar *const bits = image.bits();
            // Each target wraps its rows of the tile's buffer without copying, with the tile's
            // bytesPerLine as stride, so PaintFieldTile writes straight into the partial image.
            targets.emplace_back(bits + static_cast<qsizetype>(band.first) * image.bytesPerLine(), image.width(),
                                 band.end - band.first, image.bytesPerLine(), QImage::Format_RGB32);
        }
        map::ParallelFor(batch, threads, [&](int k) {
            const Band &band = bands[next + static_cast<std::size_t>(k)];
            PaintFieldTile(targets[static_cast<std::size_t>(k)],
                           ViewTiles::rectOf(band.tile).topLeft() + QPoint(0, band.first), field);
        });
        // The targets alias the images' buffers and go before any image is moved into m_tiles.
        targets.clear();
        for (int k = 0; k < batch; ++k) {
            const Band &band = bands[next + static_cast<std::size_t>(k)];
            const auto begun = m_partial.find({band.tile.x(), band.tile.y()});
            PartialTile &partial = begun->second;
            // A tile's bands run in order, so the last band done tells how far the tile is.
            partial.rowsDone = band.end;
            if (partial.rowsDone < partial.image.height())
                continue;
            const QRect rect = ViewTiles::rectOf(band.tile) & whole;
            if (pieces)
                PaintIsolines(partial.image, rect.topLeft(), grid, m_scale, *pieces);
            m_tiles.insert(band.tile, std::move(partial.image));
            m_partial.erase(begun);
            // Only the finished tile's part of the viewport is repainted.
            viewport()->update(rect.translated(origin));
        }
        next += static_cast<std::size_t>(batch);
        // This batch's time estimates the next one's for the check above.
        batchMs = clock.elapsed() - batchStart;
    }
}

void SiteFieldCanvas::traceIsolines()
{
    const auto traced = m_isolines.find(m_layer);
    if (traced != m_isolines.end()) {
        // Only the levels that have a line in this layer.
        std::vector<double> occurring;
        if (traced->second.pieces) {
            // Each piece adds its level; SortWithoutRepeats leaves the distinct levels.
            for (const IsolinePiece &piece : *traced->second.pieces)
                occurring.push_back(piece.level);
            site::SortWithoutRepeats(occurring);
        }
        // The problem text is empty when the tracing worked; otherwise the legend shows it.
        m_legend->setLevels(occurring, QString::fromStdString(traced->second.problem));
        placeLegend();
        return;
    }
    m_legend->setLevels({}, QStringLiteral("Tracing the isolines\u2026"));
    placeLegend();
    const std::uint64_t generation = m_generation;
    const std::size_t layer = m_layer;
    // A tracing for this site and layer already running will call isolinesTraced; another would
    // repeat the work.
    for (const auto &tracing : m_tracing) {
        if (tracing->property("generation").toULongLong() == generation
            && tracing->property("layer").toULongLong() == layer)
            return; // on its way
    }
    // The contour generator takes a while on a large grid: on a worker thread, with the
    // site held until it is done.
    auto watcher = std::make_unique<QFutureWatcher<IsolineResult>>();
    // The generation and layer ride on the watcher so the loop above can find it.
    watcher->setProperty("generation", QVariant::fromValue<qulonglong>(generation));
    watcher->setProperty("layer", QVariant::fromValue<qulonglong>(layer));
    QFutureWatcher<IsolineResult> *raw = watcher.get();
    connect(raw, &QFutureWatcherBase::finished, this, [this, raw, generation, layer] {
        // The result is taken before the watcher is let go.
        const IsolineResult result = raw->result();
        const auto found = std::find_if(m_tracing.begin(), m_tracing.end(),
                                        [raw](const auto &tracing) { return tracing.get() == raw; });
        if (found != m_tracing.end()) {
            // release() takes the watcher out of its unique_ptr, which must not delete it while
            // its own finished signal is being handled; deleteLater deletes it afterwards.
            found->release();
            m_tracing.erase(found);
        }
        raw->deleteLater();
        isolinesTraced(generation, layer, result);
    });
    m_tracing.push_back(std::move(watcher));
    // The lambda holds its own shared_ptr to the site, so the site lives until the tracing ends
    // even if the view shows another.
    raw->setFuture(QtConcurrent::run([site = m_site, layer]() -> IsolineResult {
        try {
            const site::Layer &shown = site->prepared.layers[layer];
            const std::vector<site::Isoline> isolines =
                site::TraceIsolines(site::ShareOfMac(shown, site->fields[layer]), site->prepared.grid, site->levels);
            return {std::make_shared<const std::vector<IsolinePiece>>(CutIsolines(isolines)), {}};
        } catch (const std::exception &error) {
            return {nullptr, std::string("No isolines: ") + error.what()};
        }
    }));
}

void SiteFieldCanvas::isolinesTraced(std::uint64_t generation, std::size_t layer, const IsolineResult &result)
{
    // Results of an earlier site, or arriving after the view was emptied, are dropped.
    if (generation != m_generation || !m_site)
        return;
    // Stored for any layer, so going back to it needs no new tracing.
    m_isolines[layer] = result;
    if (layer != m_layer)
        return;
    // traceIsolines finds the result now and only updates the legend's levels.
    traceIsolines(); // the legend
    // Tiles painted without the lines are redone with them.
    clearTiles();
    viewport()->update();
}

void SiteFieldCanvas::placeLegend()
{
    if (m_legendGrip)
        return; // the user is moving it
    const QRect room = viewport()->rect();
    // The legend is sized for the viewport less the gap on each side.
    const QSize size = m_legend->sizeIn(room.size() - QSize(2 * LegendGap, 2 * LegendGap));
    const QRect inner = room.adjusted(LegendGap, LegendGap, -LegendGap, -LegendGap);
    const auto rectAt = [&](Qt::Corner corner) {
        switch (corner) {
        case Qt::TopLeftCorner:
            return QRect(inner.topLeft(), size);
        case Qt::TopRightCorner:
            // QRect's right() is left + width - 1, hence the + 1, e.g. inner right 791 and width
            // 200 give left 592 and right 791.
            return QRect(QPoint(inner.right() + 1 - size.width(), inner.top()), size);
        case Qt::BottomLeftCorner:
            return QRect(QPoint(inner.left(), inner.bottom() + 1 - size.height()), size);
        case Qt::BottomRightCorner:
            break;
        }
        return QRect(inner.bottomRight() + QPoint(1, 1) - QPoint(size.width(), size.height()), size);
    };
    // A source's dot and the start of its name must stay visible.
    const auto hidesASource = [&](const QRect &rect) {
        if (!m_site)
            return false;
        const site::Layer &layer = m_site->prepared.layers[m_layer];
        // A 6 px margin around the legend also catches a dot just outside its edge.
        const QRectF around = QRectF(rect).adjusted(-6, -6, 6, 6);
        return std::any_of(layer.sources.begin(), layer.sources.end(), [&](std::size_t index) {
            const site::Source &source = m_site->prepared.site.sources[index];
            return around.contains(viewportPointOf(QPointF(source.x, source.y)));
        });
    };
    // Clockwise from the corner chosen.
    const Qt::Corner order[] = {Qt::TopLeftCorner, Qt::TopRightCorner, Qt::BottomRightCorner, Qt::BottomLeftCorner};
    // The chosen corner's index in order; k = 0 tries it first.
    const auto first = std::find(std::begin(order), std::end(order), m_legendCorner) - std::begin(order);
    // If every corner hides a source, the chosen corner is used anyway; m_legendCorner is not
    // changed, so the legend returns there once the sources move away.
    QRect chosen = rectAt(m_legendCorner);
    for (int k = 0; k < 4; ++k) {
        const QRect candidate = rectAt(order[(first + k) % 4]);
        if (!hidesASource(candidate)) {
            chosen = candidate;
            break;
        }
    }
    m_legend->setGeometry(chosen);
}

bool SiteFieldCanvas::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        // While fitted, a resize refits; the scroll bars and the legend follow below for any
        // resize.
        if (m_site && m_fitted && fitScale() != m_scale) {
            m_scale = fitScale();
            clearTiles();
            m_legend->setMetresPerPixel(m_site->prepared.grid.step / m_scale);
            Q_EMIT scaleChanged(m_scale);
        }
        updateScrollBars();
        placeLegend();
        break;
    case QEvent::Leave:
        Q_EMIT pointerLeft();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void SiteFieldCanvas::scrollContentsBy(int, int)
{
    // The sources moved under the legend.
    placeLegend();
    // dx and dy are not used: paintEvent draws everything from canvasOrigin, which reads the
    // scroll values, so the whole viewport is repainted.
    viewport()->update();
}

void SiteFieldCanvas::wheelEvent(QWheelEvent *event)
{
    if (!m_site) {
        // Without a site the wheel goes on to the parent.
        event->ignore();
        return;
    }
    event->accept();
    if (event->modifiers() & Qt::ShiftModifier) {
        ScrollSideways(*horizontalScrollBar(), *event);
        return;
    }
    // Zooms about the pointer, only for a nonzero count of steps.
    if (const int steps = m_wheelSteps.take(*event); steps != 0)
        zoomBy(steps, event->position());
}

void SiteFieldCanvas::keyPressEvent(QKeyEvent *event)
{
    if (const int step = ZoomKeyStep(*event); step != 0) {
        zoomBy(step, QRectF(viewport()->rect()).center());
        return;
    }
    switch (event->key()) {
    // 0 fits the whole grid; other keys go to the scroll area.
    case Qt::Key_0:
        zoomToFit();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void SiteFieldCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_site) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressAt = event->position().toPoint();
    // The scroll values at the press anchor the drag.
    m_scrollAtPress = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void SiteFieldCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (m_pressed) {
        // A press becomes a drag once the pointer moves the platform's drag distance; until then
        // it may still be a click.
        if (!m_dragging && (at - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragging = true;
            viewport()->setCursor(Qt::ClosedHandCursor);
        }
        if (m_dragging) {
            // The ground follows the pointer.
            horizontalScrollBar()->setValue(m_scrollAtPress.x() - (at.x() - m_pressAt.x()));
            verticalScrollBar()->setValue(m_scrollAtPress.y() - (at.y() - m_pressAt.y()));
        }
    }
    if (m_site)
        Q_EMIT pointerMoved(fieldAt(QPointF(at) + QPointF(0.5, 0.5)));
}

void SiteFieldCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    // A release after a drag only ends it; without one it is a click.
    const bool click = !m_dragging;
    m_pressed = false;
    m_dragging = false;
    viewport()->setCursor(Qt::OpenHandCursor);
    // Reported at the pixel's centre, like pointerMoved.
    if (click && m_site)
        Q_EMIT clicked(fieldAt(event->position() + QPointF(0.5, 0.5)));
}

} // namespace talvex::siteview
