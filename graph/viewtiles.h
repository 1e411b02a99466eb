#pragma once

// What every zoomable view of the map's classes shares besides its overlay: the painted
// tiles, a bounded number of them kept whatever the map's size, and the steps of the
// mouse wheel that zooms it.

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class QScrollBar;
class QKeyEvent;
class QWheelEvent;

namespace talvex {

class ViewTiles
{
public:
    static constexpr int TileSize = 256;
    // Tiles kept at most (each TileSize x TileSize x 4 bytes): a few screens' worth.
    static constexpr std::size_t Kept = 160;

    // The tiles that cover `area` (in the view's pixels), row by row.
    static std::vector<QPoint> tilesIn(const QRect &area);
    // A tile's square in the view's pixels.
    static QRect rectOf(QPoint tile) { return {tile * TileSize, QSize(TileSize, TileSize)}; }

    const QImage *find(QPoint tile) const;
    bool contains(QPoint tile) const { return find(tile) != nullptr; }
    // Whether every tile that covers `area` is painted.
    bool cover(const QRect &area) const;
    void insert(QPoint tile, QImage image);
    void clear() { m_tiles.clear(); }

    // Once more than Kept are held, forgets those outside `area` and its next row and
    // column; they are painted again when they come back into view.
    void dropOutside(const QRect &area);

private:
    using Key = std::int64_t;
    static Key keyOf(QPoint tile) { return (Key{tile.x()} << 32) | Key(std::uint32_t(tile.y())); }

    std::unordered_map<Key, QImage> m_tiles;
};

// The whole steps (120 units) of a mouse wheel; a touchpad's small movements add up.
class WheelSteps
{
public:
    int take(const QWheelEvent &event);

private:
    int m_angle = 0; // wheel movement not yet worth a step
};

// The zoom step a key asks for: +1 for + (or = , which is + without Shift on many
// keyboards), -1 for -, 0 for any other key.
int ZoomKeyStep(const QKeyEvent &event);

// Shift+wheel scrolls sideways, as in other viewers.
void ScrollSideways(QScrollBar &bar, const QWheelEvent &event);

} // namespace talvex
