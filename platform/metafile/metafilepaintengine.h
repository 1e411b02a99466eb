#pragma once

#include "platform/metafile/recordwriter.h"

#include <QPaintEngine>
#include <QPen>
#include <QRectF>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

namespace talvex::metafile {

class MetafileDevice;

// Turns QPainter calls into metafile records. It claims every paint engine feature so that
// QPainter hands over the original primitives (never rasterised emulations) and does the
// mapping itself: coordinates through the painter's transform, colours made opaque
// against white, gradients and patterns as their main colour, clipping as the bounding
// rectangle of the clip.
class MetafilePaintEngine final : public QPaintEngine
{
public:
    MetafilePaintEngine();
    ~MetafilePaintEngine() override;

    bool begin(QPaintDevice *device) override;
    bool end() override;
    void updateState(const QPaintEngineState &state) override;
    Type type() const override { return QPaintEngine::User; }

    void drawPath(const QPainterPath &path) override;
    void drawPolygon(const QPointF *points, int pointCount, PolygonDrawMode mode) override;
    void drawLines(const QLineF *lines, int lineCount) override;
    void drawRects(const QRectF *rects, int rectCount) override;
    void drawTextItem(const QPointF &p, const QTextItem &textItem) override;
    void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override;
    void drawImage(const QRectF &r, const QImage &image, const QRectF &sr, Qt::ImageConversionFlags flags) override;

    // Keep the integer overloads reaching the floating-point ones above.
    using QPaintEngine::drawLines;
    using QPaintEngine::drawPolygon;
    using QPaintEngine::drawRects;

private:
    struct Cached
    {
        std::uint32_t handle;
        std::uint64_t lastUse;
    };
    template <typename Spec> struct ObjectCache
    {
        std::vector<std::pair<Spec, Cached>> entries;
        std::optional<std::uint32_t> selected;
    };

    QPoint toUnits(const QPointF &devicePoint) const;
    std::vector<QPoint> mapPoints(const QPointF *points, int count) const;
    std::vector<QPoint> mapPolygon(const QPolygonF &polygon) const;

    void applyClip();
    void selectPen(bool forFill);
    void selectBrush(bool hollow);
    void selectFillRule(bool winding);
    template <typename Spec, typename Create>
    void selectCached(ObjectCache<Spec> &cache, const Spec &spec, Create create);
    void forgetSelections();
    void strokePolyline(std::vector<QPoint> units);

    MetafileDevice *m_device = nullptr;
    std::unique_ptr<RecordWriter> m_writer;
    double m_scale = 1.0; // metafile units per device pixel

    QTransform m_matrix;
    QPen m_pen;
    QBrush m_brush;
    std::optional<QRectF> m_clip; // in device pixels; none = no clip
    bool m_clipEnabled = false;
    bool m_clipApplied = false;
    std::optional<QRectF> m_appliedClip;

    ObjectCache<PenSpec> m_pens;
    ObjectCache<BrushSpec> m_brushes;
    ObjectCache<FontSpec> m_fonts;
    std::optional<bool> m_windingFill;
    std::optional<QRgb> m_textColor;
    std::uint64_t m_useCounter = 0;
};

} // namespace talvex::metafile
