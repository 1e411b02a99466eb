/*
 * Keeps a map view's painted 256-pixel tiles in a hash map keyed by tile column and row. It also
 * turns wheel and key events into zoom steps and sideways scrolling. A view asks tilesIn or cover
 * which tiles an area needs, paints the missing ones, and adds them with insert. It then calls
 * dropOutside with the visible area to keep memory bounded.
 */
#include "graph/viewtiles.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace talvex {

std::vector<QPoint> ViewTiles::tilesIn(const QRect &area)
{
    std::vector<QPoint> tiles;
    if (area.isEmpty())
        return tiles;
    // Tiles are found by integer division; an area from x 300 to 599 spans columns 300/256 = 1
    // through 599/256 = 2.
    for (int row = area.top() / TileSize; row <= area.bottom() / TileSize; ++row)
        for (int column = area.left() / TileSize; column <= area.right() / TileSize; ++column)
            tiles.emplace_back(column, row);
    return tiles;
}

const QImage *ViewTiles::find(QPoint tile) const
{
    const auto found = m_tiles.find(keyOf(tile));
    return found == m_tiles.end() ? nullptr : &found->second;
}

bool ViewTiles::cover(const QRect &area) const
{
    const std::vector<QPoint> tiles = tilesIn(area);
    // An empty area needs no tiles, so it counts as covered.
    return std::all_of(tiles.begin(), tiles.end(), [this](QPoint tile) { return contains(tile); });
}

void ViewTiles::insert(QPoint tile, QImage image)
{
    m_tiles.insert_or_assign(keyOf(tile), std::move(image));
}

void ViewTiles::dropOutside(const QRect &area)
{
    // Below Kept nothing is dropped, even far off screen.
    if (m_tiles.size() < Kept)
        return;
    // The kept rectangle is in tile units and has two extra columns and rows. A width of 600 keeps
    // 600/256 + 2 = 4 columns from the left tile.
    const QRect kept(area.left() / TileSize, area.top() / TileSize, area.width() / TileSize + 2,
                     area.height() / TileSize + 2);
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        // Undoes keyOf: column from the high 32 bits, row from the low 32 bits.
        const QPoint tile(static_cast<int>(it->first >> 32), static_cast<int>(std::uint32_t(it->first)));
        it = kept.contains(tile) ? std::next(it) : m_tiles.erase(it);
    }
}

int WheelSteps::take(const QWheelEvent &event)
{
    // The remainder carries over between events. Touchpad deltas of 50 each give 0, 0, then 1 step
    // on the third, leaving 30.
    m_angle += event.angleDelta().y();
    const int steps = m_angle / 120;
    m_angle -= steps * 120;
    return steps;
}

void ScrollSideways(QScrollBar &bar, const QWheelEvent &event)
{
    const QPoint angle = event.angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    // One notch of 120 moves three single steps, and a positive delta moves toward the start.
    bar.setValue(bar.value() - delta * bar.singleStep() * 3 / 120);
}

int ZoomKeyStep(const QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return 1;
    case Qt::Key_Minus:
        return -1;
    default:
        return 0;
    }
}

} // namespace talvex
