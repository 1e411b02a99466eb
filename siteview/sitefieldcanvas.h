#pragma once

// The field of one layer of a calculated site, zoomed and panned like the map's detail
// view: the map's classes above MAC and the isolines painted in tiles between events on
// every core (a bounded number kept), the sources and the largest value marked on top at
// the screen's own size, a fixed legend and scale bar in the corner. North is up.
//
// Zoom: the wheel, + and -, 0 for the whole grid (fit); each step doubles or halves the
// pixels per receptor through the powers of two, so one pixel per receptor is always on
// the way. A zoom keeps the point under the pointer where it is, along each axis in which
// the field is larger than the view (a smaller field stays in the view's middle). Pan:
// drag with the left button, the scroll bars, Shift+wheel sideways. A click without a drag
// reports the point of the field. Far zoomed out, tiles are painted in bands of rows, so
// no turn of the event loop waits for a whole tile of a very large grid.

#include "graph/viewtiles.h"
#include "site/siteoutputs.h"
#include "siteview/fieldtiles.h"

#include <QAbstractScrollArea>
#include <QFutureWatcher>
#include <QTimer>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talvex::siteview {

class FieldLegend;

class SiteFieldCanvas : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // The closest zoom: this many pixels per receptor (or the whole grid, when larger).
    static constexpr double LargestScale = 64;

    explicit SiteFieldCanvas(QWidget *parent = nullptr);
    ~SiteFieldCanvas() override;

    // Shows one layer of a site (nullptr: the empty view). Keeps the zoom and the place
    // when the grid is the same as before; otherwise shows the whole grid.
    void setField(std::shared_ptr<const site::CalculatedSite> site, std::size_t layer);

    // Pixels per receptor now, and a new zoom that keeps the field point under
    // `viewportPoint` where it is. setScale clamps to what the zoom allows.
    double scale() const { return m_scale; }
    void setScale(double scale, QPointF viewportPoint);
    void zoomBy(int steps, QPointF viewportPoint);
    void zoomToFit();

    // The field's metres (x east, y north) at a point of the viewport, and back.
    QPointF fieldAt(QPointF viewportPoint) const;
    QPointF viewportPointOf(QPointF field) const;

    // A point marked with a ring (the clicked point), or none.
    void setMarkedPoint(std::optional<QPointF> field);

    // The legend: shown or hidden, and the corner the user dragged it to. It keeps to that
    // corner unless a source lies under it there; then it takes the next corner (clockwise)
    // where none does, so it never hides a source.
    void setLegendShown(bool shown);
    Qt::Corner legendCorner() const { return m_legendCorner; }
    void setLegendCorner(Qt::Corner corner);
    // The coordinates in metres on the edges of the grid in view.
    void setCoordinatesShown(bool shown);
    // A backdrop over the grid's rectangle (site::FadedBackdrop), multiplied into the
    // field's colours as in the site picture; a null image: none.
    void setBackdrop(const QImage &faded);

    // Below MAC, shades of the share of MAC (site::FieldColour) rather than white.
    void setShadesShown(bool shown);
    bool shadesShown() const { return m_shades; }

    // Whether every tile in view is painted and the isolines are drawn into them.
    bool isComplete() const;

Q_SIGNALS:
    // The pointer moved over the viewport to this point of the field; left it.
    void pointerMoved(QPointF field);
    void pointerLeft();
    // A click without a drag at this point of the field.
    void clicked(QPointF field);
    void scaleChanged(double scale);

protected:
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct IsolineResult
    {
        std::shared_ptr<const std::vector<IsolinePiece>> pieces;
        std::string problem;
    };

    double fitScale() const;
    double smallestScale() const;
    QSize canvasSize() const;
    QPoint canvasOrigin() const; // where the canvas's (0, 0) lies in the viewport
    QRect visibleCanvas() const;
    void updateScrollBars();
    void clearTiles();
    int bandRows() const;
    void paintSomeTiles();
    void traceIsolines();
    void isolinesTraced(std::uint64_t generation, std::size_t layer, const IsolineResult &result);
    void placeLegend();

    std::shared_ptr<const site::CalculatedSite> m_site;
    std::size_t m_layer = 0;
    double m_scale = 1;
    bool m_fitted = true; // follows the viewport's size until the user zooms
    ViewTiles m_tiles;
    // Tiles begun, with the rows painted so far.
    struct PartialTile
    {
        QImage image;
        int rowsDone = 0;
    };
    std::map<std::pair<int, int>, PartialTile> m_partial;
    QTimer m_slice;

    // The isolines per layer, traced on a worker thread; the generation tells results for
    // an earlier site apart.
    std::uint64_t m_generation = 0;
    std::map<std::size_t, IsolineResult> m_isolines;
    std::vector<std::unique_ptr<QFutureWatcher<IsolineResult>>> m_tracing;
    bool m_tilesHaveIsolines = false;

    std::optional<QPointF> m_marked;
    FieldLegend *m_legend = nullptr;
    bool m_legendShown = true;
    Qt::Corner m_legendCorner = Qt::BottomRightCorner;
    std::optional<QPoint> m_legendGrip; // where the legend was taken, while it is dragged
    bool m_coordinatesShown = true;
    bool m_shades = false;
    QImage m_backdrop;

    // Dragging.
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressAt;
    QPoint m_scrollAtPress;
    WheelSteps m_wheelSteps;
};

} // namespace talvex::siteview
