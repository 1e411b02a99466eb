#include "siteview/fieldtiles.h"

#include "map/mapclasses.h"
#include "map/mappicture.h"
#include "site/siteoutputs.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace talvex::siteview {
namespace {

const QRgb White = qRgb(255, 255, 255);

QRgb ColourOf(double value, const FieldLayerView &field)
{
    return site::FieldColour(value, field.macPer100, field.shades);
}

} // namespace

ReceptorSpan PixelSpan(int pixel, double scale, int count)
{
    if (pixel < 0 || !(scale > 0))
        return {};
    const double first = std::floor(pixel / scale);
    if (first >= count)
        return {count, count};
    // Zoomed out the next pixel's first receptor ends this pixel's run, so every receptor
    // belongs to exactly one pixel; zoomed in (scale >= 1) the run is one receptor.
    const double end = std::max(first + 1, std::floor((pixel + 1) / scale));
    return {static_cast<int>(first), static_cast<int>(std::min<double>(end, count))};
}

QSize CanvasSize(const site::Grid &grid, double scale)
{
    return {static_cast<int>(std::ceil(grid.columns * scale)), static_cast<int>(std::ceil(grid.rows * scale))};
}

QRgb FieldPixel(int x, int y, const FieldLayerView &field)
{
    const site::Grid &grid = *field.grid;
    const ReceptorSpan columns = PixelSpan(x, field.scale, grid.columns);
    const ReceptorSpan northward = PixelSpan(y, field.scale, grid.rows);
    if (columns.first == columns.end || northward.first == northward.end)
        return White;
    double largest = -HUGE_VAL;
    for (int n = northward.first; n < northward.end; ++n) {
        const int j = grid.rows - 1 - n;
        for (int i = columns.first; i < columns.end; ++i)
            largest = std::max(largest, (*field.values)[static_cast<std::size_t>(j) * grid.columns + i]);
    }
    return ColourOf(largest, field);
}

// The same pixels as FieldPixel, with each receptor read once: both take the largest value
// over the same rectangle of receptors (max is exact and its order does not matter, so
// taking it over the rows first and then over the columns gives the same number) and
// class it with the same function. A row whose receptors equal the previous row's is that
// row again, and a pixel whose receptors equal its left neighbour's is that colour again.
// The classes rise with the value (the share rounded to a float and truncated), so the
// darkest class under a pixel is the class of its largest value; below MAC the shade is
// that of the largest value too.
void PaintFieldTile(QImage &tile, QPoint origin, const FieldLayerView &field)
{
    const site::Grid &grid = *field.grid;
    const int width = tile.width();
    std::vector<ReceptorSpan> columnSpans(static_cast<std::size_t>(width));
    int firstColumn = grid.columns;
    int endColumn = 0;
    for (int x = 0; x < width; ++x) {
        const ReceptorSpan span = PixelSpan(origin.x() + x, field.scale, grid.columns);
        columnSpans[static_cast<std::size_t>(x)] = span;
        if (span.first < span.end) {
            firstColumn = std::min(firstColumn, span.first);
            endColumn = std::max(endColumn, span.end);
        }
    }
    std::vector<double> columnLargest(static_cast<std::size_t>(std::max(0, endColumn - firstColumn)));
    ReceptorSpan previous{-1, -1};
    for (int y = 0; y < tile.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(tile.scanLine(y));
        const ReceptorSpan northward = PixelSpan(origin.y() + y, field.scale, grid.rows);
        if (northward.first == northward.end || firstColumn >= endColumn) {
            std::fill(line, line + width, White);
            continue;
        }
        if (y > 0 && northward.first == previous.first && northward.end == previous.end) {
            std::memcpy(line, tile.scanLine(y - 1), static_cast<std::size_t>(width) * sizeof(QRgb));
            continue;
        }
        previous = northward;
        for (int n = northward.first; n < northward.end; ++n) {
            const double *row = field.values->data() + static_cast<std::size_t>(grid.rows - 1 - n) * grid.columns;
            if (n == northward.first) {
                std::copy(row + firstColumn, row + endColumn, columnLargest.begin());
            } else {
                for (int i = firstColumn; i < endColumn; ++i) {
                    double &largest = columnLargest[static_cast<std::size_t>(i - firstColumn)];
                    largest = std::max(largest, row[i]);
                }
            }
        }
        ReceptorSpan left{-1, -1};
        QRgb leftColour = White;
        for (int x = 0; x < width; ++x) {
            const ReceptorSpan span = columnSpans[static_cast<std::size_t>(x)];
            if (span.first == span.end) {
                line[x] = White;
                continue;
            }
            if (span.first != left.first || span.end != left.end) {
                const auto begin = columnLargest.begin() + (span.first - firstColumn);
                leftColour = ColourOf(*std::max_element(begin, begin + (span.end - span.first)), field);
                left = span;
            }
            line[x] = leftColour;
        }
    }
}

std::vector<IsolinePiece> CutIsolines(const std::vector<site::Isoline> &isolines, int points)
{
    std::vector<IsolinePiece> pieces;
    const std::size_t length = static_cast<std::size_t>(std::max(2, points));
    for (const site::Isoline &isoline : isolines) {
        for (const auto &part : isoline.parts) {
            for (std::size_t start = 0; start + 1 < part.size(); start += length - 1) {
                const std::size_t end = std::min(part.size(), start + length);
                IsolinePiece piece;
                piece.level = isoline.level;
                for (std::size_t k = start; k < end; ++k)
                    piece.points.append(QPointF(part[k].first, part[k].second));
                piece.bounds = piece.points.boundingRect();
                pieces.push_back(std::move(piece));
            }
        }
    }
    return pieces;
}

QPointF CanvasPoint(const site::Grid &grid, double scale, double x, double y)
{
    return {((x - grid.xMin) / grid.step + 0.5) * scale, ((grid.yMax() - y) / grid.step + 0.5) * scale};
}

void PaintIsolines(QImage &tile, QPoint origin, const site::Grid &grid, double scale,
                   const std::vector<IsolinePiece> &pieces)
{
    if (pieces.empty())
        return;
    // A line's pen reaches a little beyond its points.
    const QRectF reach = QRectF(origin, tile.size()).adjusted(-3, -3, 3, 3);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-origin);
    QPolygonF line;
    for (const IsolinePiece &piece : pieces) {
        const QRectF bounds = QRectF(CanvasPoint(grid, scale, piece.bounds.left(), piece.bounds.bottom()),
                                     CanvasPoint(grid, scale, piece.bounds.right(), piece.bounds.top()))
                                  .normalized();
        if (!bounds.adjusted(-1, -1, 1, 1).intersects(reach))
            continue;
        line.clear();
        for (const QPointF &point : piece.points)
            line.append(CanvasPoint(grid, scale, point.x(), point.y()));
        painter.setPen(site::IsolinePen(piece.level));
        painter.drawPolyline(line);
    }
}

} // namespace talvex::siteview
