/*
 * Zoomed map view that paints its picture lazily. paintEvent draws the cached tiles and grey where
 * a tile is missing, then starts a zero-interval single-shot timer. paintSomeTiles renders missing
 * visible tiles until its time slice runs out and restarts the timer for the rest. DetailScales
 * supplies the zoom steps.
 */
#include "graph/mapdetailview.h"

#include "map/mappicture.h"
#include "map/parallel.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>

namespace talvex {
namespace {

// Time spent painting tiles before the events are served again.
constexpr int SliceMs = 15;

const QColor NotYetPainted(224, 224, 224);

} // namespace

std::vector<int> DetailScales(QSize picture, int metresPerPixel, QSize preview)
{
    std::vector<int> scales;
    if (preview.width() <= 0 || picture.width() <= 0)
        return scales;
    // Metres covered by one preview pixel. For example, a 4000-pixel-wide picture at 2 m per pixel
    // shown in an 800-pixel preview gives 10 m.
    const double previewMetres = double(metresPerPixel) * picture.width() / preview.width();
    if (previewMetres <= 1)
        return scales;
    // Halves by integer division from half that value down to 1: 10 m gives 5, 2, 1.
    for (int k = std::max(1, static_cast<int>(previewMetres / 2));; k /= 2) {
        scales.push_back(k);
        if (k == 1)
            break;
    }
    return scales;
}

MapDetailView::MapDetailView(QWidget *parent)
    : QWidget(parent)
{
    // Opaque painting holds because paintEvent fills every exposed pixel with white, a tile or
    // grey.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_slice.setSingleShot(true);
    m_slice.setInterval(0);
    connect(&m_slice, &QTimer::timeout, this, &MapDetailView::paintSomeTiles);
}

void MapDetailView::setPicture(std::shared_ptr<const map::MapPicture> picture)
{
    m_picture = std::move(picture);
    // The old picture's tiles no longer match, so the cache is emptied before the widget takes the
    // new size.
    m_tiles.clear();
    resize(m_picture ? m_picture->geometry().size() : QSize(0, 0));
    update();
}

QRect MapDetailView::visibleArea() const
{
    return visibleRegion().boundingRect() & rect();
}

bool MapDetailView::isComplete() const
{
    return !m_picture || m_tiles.cover(visibleArea());
}

void MapDetailView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect exposed = event->rect() & rect();
    if (!m_picture) {
        painter.fillRect(exposed, Qt::white);
        return;
    }
    bool missing = false;
    for (const QPoint tile : ViewTiles::tilesIn(exposed)) {
        const QRect tileRect = ViewTiles::rectOf(tile);
        const QImage *found = m_tiles.find(tile);
        if (!found) {
            painter.fillRect(tileRect & exposed, NotYetPainted);
            missing = true;
        } else {
            const QRect part = tileRect & exposed;
            painter.drawImage(part.topLeft(), *found, part.translated(-tileRect.topLeft()));
        }
    }
    if (missing && !m_slice.isActive())
        m_slice.start();
}

void MapDetailView::paintSomeTiles()
{
    if (!m_picture)
        return;
    const QRect area = visibleArea();
    // Tiles out of view are dropped first, which keeps the cache bounded by the visible area.
    m_tiles.dropOutside(area);
    QElapsedTimer clock;
    clock.start();
    const int threads = map::WorkerThreads();
    for (const QPoint tile : ViewTiles::tilesIn(area)) {
        if (m_tiles.contains(tile))
            continue;
        if (clock.elapsed() >= SliceMs) {
            m_slice.start(); // the rest after the events waiting now
            return;
        }
        // Tiles on the right and bottom edges are clipped to the widget, so their images can be
        // smaller than a full tile.
        const QRect tileRect = ViewTiles::rectOf(tile) & rect();
        QImage image(tileRect.size(), QImage::Format_RGB32);
        m_picture->render(image, tileRect.topLeft(), threads);
        m_tiles.insert(tile, std::move(image));
        update(tileRect);
    }
}

void MapDetailView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace talvex
