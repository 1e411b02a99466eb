#pragma once

// The map's zoomed view: the picture at a whole number of metres per pixel, shown at its own
// size inside a scroll box and painted only where it is looked at. Tiles are painted on the
// GUI thread a few milliseconds at a time between events (on every core), so the window
// never freezes, and only a bounded number of tiles is kept, whatever the map's size. Each
// pixel is the pixel of the whole picture at that scale.

#include <QSize>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace talvex {

namespace map {
class MapPicture;
}

// The scales the preview zooms through, from coarse to fine, down to one metre per pixel:
// halving from half the metres that one preview pixel covers. Empty when the preview
// already shows a metre or less per pixel.
std::vector<int> DetailScales(QSize picture, int metresPerPixel, QSize preview);

class MapDetailView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ViewTileSize = 256;
    // Tiles kept at most (each ViewTileSize x ViewTileSize x 4 bytes): a few screens' worth.
    static constexpr std::size_t TilesKept = 160;

    explicit MapDetailView(QWidget *parent = nullptr);

    // Shows `picture` (null shows nothing) and takes its size.
    void setPicture(std::shared_ptr<const map::MapPicture> picture);
    const std::shared_ptr<const map::MapPicture> &picture() const { return m_picture; }

    // Whether every tile in view is painted.
    bool isComplete() const;

Q_SIGNALS:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    using TileKey = std::int64_t;
    static TileKey keyOf(int column, int row) { return (TileKey{column} << 32) | TileKey(std::uint32_t(row)); }
    QRect visibleArea() const;
    std::vector<QPoint> tilesIn(const QRect &area) const;
    void paintSomeTiles();
    void dropTilesOutOf(const QRect &area);

    std::shared_ptr<const map::MapPicture> m_picture;
    std::unordered_map<TileKey, QImage> m_tiles;
    QTimer m_slice;
};

} // namespace talvex
