#pragma once

// The map's zoomed view: the picture at a whole number of metres per pixel, shown at its own
// size inside a scroll box and painted only where it is looked at. Tiles are painted on the
// GUI thread a few milliseconds at a time between events (on every core), so the window
// never freezes, and only a bounded number of tiles is kept, whatever the map's size. Each
// pixel is the pixel of the whole picture at that scale.

#include "graph/viewtiles.h"

#include <QSize>
#include <QTimer>
#include <QWidget>

#include <memory>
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
    QRect visibleArea() const;
    void paintSomeTiles();

    std::shared_ptr<const map::MapPicture> m_picture;
    ViewTiles m_tiles;
    QTimer m_slice;
};

} // namespace talvex
