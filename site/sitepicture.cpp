/*
 * Draws one layer of a calculated site as a raster picture, and supplies the marks the site window
 * draws too: isoline colours and pens, source dots, halo text, the largest-value cross, isoline
 * labels and frame ticks. SitePicture fills the receptor squares by FieldColour, multiplies a
 * faded backdrop over them and strokes the traced isolines. It then places source names, isoline
 * labels and the cross against one list of taken rectangles, so each later mark avoids the earlier
 * ones, and draws the ticks, scale bar and legend. WriteSitePictures renders and writes one
 * picture per layer.
 */
#include "site/siteoutputs.h"

#include "calc/numbertext.h"
#include "map/mapclasses.h"
#include "map/mapfiles.h"
#include "map/mappicture.h"
#include "site/sitesummary.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace talvex::site {

namespace {

constexpr int MapSide = 800; // the longer side of the field, pixels
// Blank border around the map in pixels, also the gap between the map and the legend.
constexpr int Margin = 20;
// Room to the right of the map for the legend's text.
constexpr int LegendWidth = 250;

// Four significant digits in %g form, so 1234.56 becomes "1235" and 0.000012 becomes "1.2e-05".
QString Text(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4g", value);
    return QString::fromLatin1(buffer);
}

// A round length (1, 2 or 5 times a power of ten) near a quarter of `metres`.
double ScaleBarLength(double metres)
{
    // Example: 1300 m gives a target of 325 and a power of 100; 5 × 100 is too long, 2 × 100 = 200
    // fits, so the bar is 200 m.
    const double target = metres / 4;
    const double power = std::pow(10.0, std::floor(std::log10(target)));
    for (double factor : {5.0, 2.0, 1.0}) {
        if (factor * power <= target)
            return factor * power;
    }
    return power;
}

} // namespace

namespace {

// Colours along a ramp, evenly spaced from t = 0 to t = 1, mixed linearly between them.
QColor Along(const std::vector<QColor> &stops, double t)
{
    // t is scaled to a stop index and k is capped at size − 2, so t = 1 mixes the last pair with f
    // = 1 instead of reading past the end. This needs at least two stops. Example: with 5 stops, t
    // = 0.6 becomes 2.4, giving k = 2 and f = 0.4.
    t = std::clamp(t, 0.0, 1.0) * static_cast<double>(stops.size() - 1);
    const std::size_t k = std::min(static_cast<std::size_t>(t), stops.size() - 2);
    const double f = t - static_cast<double>(k);
    const QColor &a = stops[k];
    const QColor &b = stops[k + 1];
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * f),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * f),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * f));
}

// Below MAC: viridis's steps of even perceived change from violet through blue and teal to
// green, ending in amber rather than its light yellow, which would not stand out on white
// and says "close to MAC". Above MAC: plasma's steps from orange through pink to violet,
// darker the higher, bright enough to stand out on the classes' greys.
const std::vector<QColor> &BelowMacRamp()
{
    static const std::vector<QColor> ramp = {QColor(68, 1, 84), QColor(59, 82, 139), QColor(33, 145, 140),
                                             QColor(70, 180, 90), QColor(200, 150, 0)};
    return ramp;
}
const std::vector<QColor> &AboveMacRamp()
{
    static const std::vector<QColor> ramp = {QColor(245, 135, 50), QColor(205, 70, 120), QColor(130, 5, 165),
                                             QColor(60, 5, 150)};
    return ramp;
}

// The shares of MAC the ramps span, on a logarithmic scale: levels are given as factors.
constexpr double LowestShade = 0.02;
// Levels at or above 5 × MAC all take the darkest colour above MAC.
constexpr double HighestShade = 5;

} // namespace

QImage FadedBackdrop(const Backdrop &backdrop)
{
    // Each output channel is 255 − (255 − c)·alpha/765. At full alpha, channel 0 becomes 170; at
    // alpha 0, every channel is 255.
    QImage image(backdrop.width, backdrop.height, QImage::Format_RGB32);
    // A null image means these dimensions could not be allocated, which is reported as bad_alloc.
    if (image.isNull())
        throw std::bad_alloc();
    for (int y = 0; y < backdrop.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < backdrop.width; ++x) {
            // argb is row-major, `width` entries per row, with alpha in the top byte.
            const std::uint32_t argb = backdrop.argb[static_cast<std::size_t>(y) * backdrop.width + x];
            const int alpha = static_cast<int>(argb >> 24);
            // Two thirds of the way to white, and where the raster is clear all the way.
            const auto faded = [alpha](int channel) { return 255 - (255 - channel) * alpha / 765; };
            line[x] = qRgb(faded(qRed(argb)), faded(qGreen(argb)), faded(qBlue(argb)));
        }
    }
    return image;
}

QRgb FieldColour(double value, double macPer100, bool shades)
{
    // Non-white grey classes are returned as they are; only a white receptor can get a tint.
    const QRgb grey = map::ClassColour(map::ColourClass(static_cast<float>(value), macPer100));
    // The share of MAC. For a group, macPer100 is 0.01, so the share equals the value.
    const double share = value / (100 * macPer100);
    // The negated comparison also turns away a NaN share. Shares under 2 % stay white, and shares
    // of 1 or more keep their class colour.
    if (!shades || grey != qRgb(255, 255, 255) || !(share >= LowestShade) || share >= 1)
        return grey;
    // A third of the colour on white: light enough that the lines and greys stay clear.
    const QColor tint = IsolineColour(share);
    // Channel 0 becomes 170 and 255 stays 255.
    const auto light = [](int channel) { return 255 - (255 - channel) / 3; };
    return qRgb(light(tint.red()), light(tint.green()), light(tint.blue()));
}

QColor IsolineColour(double level)
{
    // Only a level of exactly 1 is red; levels are compared exactly.
    if (level == 1)
        return QColor(Qt::red);
    if (level < 1)
        return Along(BelowMacRamp(), std::log(std::max(level, LowestShade) / LowestShade) / std::log(1 / LowestShade));
    // t = ln(level) / ln 5, so 2 gives about 0.43 and 5 or more gives 1.
    return Along(AboveMacRamp(), std::log(std::min(level, HighestShade)) / std::log(HighestShade));
}

QPen IsolinePen(double level)
{
    return QPen(IsolineColour(level), level == 1 ? 2.0 : 1.4);
}

void PaintSourceMark(QPainter &painter, const QPointF &at, const QString &name, std::vector<QRectF> *taken)
{
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(0, 0, 255));
    painter.drawEllipse(at, 3.5, 3.5);
    // An unnamed source is drawn as a dot only and reserves nothing in `taken`.
    if (name.isEmpty())
        return;
    const QFontMetricsF metrics(painter.font());
    // The extra 2 pixels allow for the one-pixel halo on either side.
    const QSizeF size(metrics.horizontalAdvance(name) + 2, metrics.height());
    // Baselines of the four places beside the dot.
    const QPointF places[] = {at + QPointF(6, -4), at + QPointF(6, 4 + metrics.ascent()),
                              at + QPointF(-6 - size.width(), -4),
                              at + QPointF(-6 - size.width(), 4 + metrics.ascent())};
    // Without `taken`, or when all four places overlap something, the first place (right above) is
    // used.
    QPointF chosen = places[0];
    if (taken) {
        for (const QPointF &place : places) {
            // The room starts one pixel left of the baseline point and one ascent above it, which
            // is where the text and its halo fall.
            const QRectF room(place - QPointF(1, metrics.ascent()), size);
            if (std::none_of(taken->begin(), taken->end(), [&](const QRectF &r) { return r.intersects(room); })) {
                chosen = place;
                break;
            }
        }
        // The chosen label and the dot's 8-pixel square are both reserved, even when the label
        // overlaps.
        taken->push_back(QRectF(chosen - QPointF(1, metrics.ascent()), size));
        taken->push_back(QRectF(at - QPointF(4, 4), QSizeF(8, 8)));
    }
    PaintHaloText(painter, chosen, name);
}

void PaintHaloText(QPainter &painter, const QPointF &at, const QString &text)
{
    // Nine white copies at offsets of up to one pixel make the halo, and the black text is drawn
    // over them. The painter's pen is left black.
    painter.setPen(Qt::white);
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy)
            painter.drawText(at + QPointF(dx, dy), text);
    }
    painter.setPen(Qt::black);
    painter.drawText(at, text);
}

void PaintLargestMark(QPainter &painter, const QPointF &at)
{
    painter.setPen(QPen(Qt::red, 2));
    painter.drawLine(at + QPointF(-6, -6), at + QPointF(6, 6));
    painter.drawLine(at + QPointF(-6, 6), at + QPointF(6, -6));
}

QRectF LargestMarkRect(const QPointF &at)
{
    // A 16-pixel square: the 12-pixel cross plus two pixels on each side for its pen.
    return QRectF(at - QPointF(8, 8), QSizeF(16, 16));
}

namespace {

// A polyline measured along its length.
class Walk
{
public:
    // m_lengths[k] is the distance along the line to points[k], starting at 0. The Walk keeps a
    // reference, so the points must outlive it.
    explicit Walk(const std::vector<QPointF> &points)
        : m_points(points)
    {
        m_lengths.push_back(0);
        for (std::size_t k = 1; k < points.size(); ++k)
            m_lengths.push_back(m_lengths.back() + QLineF(points[k - 1], points[k]).length());
    }

    double length() const { return m_lengths.back(); }

    // The point `distance` along the line.
    QPointF at(double distance) const
    {
        // upper_bound finds the first vertex beyond `distance`. A distance past the end gives the
        // last point, and a negative distance gives the first.
        const auto after = std::upper_bound(m_lengths.begin(), m_lengths.end(), distance);
        if (after == m_lengths.end())
            return m_points.back();
        const std::size_t k = static_cast<std::size_t>(after - m_lengths.begin());
        if (k == 0)
            return m_points.front();
        // Linear interpolation between vertex k − 1 and vertex k, by how far `distance` lies into
        // that segment.
        const double piece = m_lengths[k] - m_lengths[k - 1];
        return piece > 0 ? m_points[k - 1] + (m_points[k] - m_points[k - 1]) * ((distance - m_lengths[k - 1]) / piece)
                         : m_points[k];
    }

private:
    const std::vector<QPointF> &m_points;
    std::vector<double> m_lengths;
};

} // namespace

void PaintIsolineLabels(QPainter &painter, const std::vector<LevelPath> &lines, std::vector<QRectF> &taken,
                        char decimalSeparator, double spacing)
{
    const QFontMetricsF metrics(painter.font());
    for (const LevelPath &line : lines) {
        // A line with fewer than two points has no direction for a label to follow.
        if (line.points.size() < 2)
            continue;
        const QString text = QString::fromStdString(FormatShortest(static_cast<float>(line.level), decimalSeparator));
        // The extra 4 pixels leave two on each side of the text.
        const double width = metrics.horizontalAdvance(text) + 4;
        const Walk walk(line.points);
        // A place every quarter of the spacing is tried until one is free; the next label
        // comes a spacing later.
        for (double middle = std::min(spacing / 2, walk.length() / 2); middle + width / 2 <= walk.length();) {
            const QPointF from = walk.at(middle - width / 2);
            const QPointF to = walk.at(middle + width / 2);
            // The text follows the chord under it, so it needs a stretch straight enough.
            const bool straight = QLineF(from, to).length() >= 0.85 * width;
            // The angle is folded into −90..90 degrees so the text never reads upside down; for
            // example, 135° becomes −45°.
            double angle = std::atan2(to.y() - from.y(), to.x() - from.x()) * 180 / M_PI;
            if (angle > 90)
                angle -= 180;
            else if (angle < -90)
                angle += 180;
            QTransform turn;
            const QPointF at = (from + to) / 2;
            turn.translate(at.x(), at.y());
            turn.rotate(angle);
            // The room is the bounding box of the turned label, so a slanted label reserves more
            // than its own area.
            const QRectF room = turn.mapRect(QRectF(-width / 2, -metrics.height() / 2, width, metrics.height()));
            if (!straight
                || std::any_of(taken.begin(), taken.end(), [&](const QRectF &r) { return r.intersects(room); })) {
                middle += spacing / 4;
                continue;
            }
            painter.save();
            painter.setTransform(turn, true);
            // The baseline is set so the text is centred across the line, two pixels in from the
            // label's start.
            PaintHaloText(painter, QPointF(-width / 2 + 2, metrics.ascent() - metrics.height() / 2), text);
            painter.restore();
            taken.push_back(room);
            middle += spacing;
        }
    }
}

namespace {

// The smallest round step (1, 2 or 5 times a power of ten) at least `least`.
double RoundStepAtLeast(double least)
{
    // Example: 37 gives a power of 10; 10 and 20 are too small, so 50. 73 gives 100.
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= least)
            return factor * power;
    }
    return 10 * power;
}

} // namespace

void PaintFrameTicks(QPainter &painter, const QRectF &frame, double west, double east, double north, double south,
                     bool outside, double gap)
{
    // The negated tests also return on NaN edges, and an empty frame draws nothing.
    if (!(east > west) || !(north > south) || frame.width() <= 0 || frame.height() <= 0)
        return;
    // The scale comes from the width alone and is used for both axes.
    const double pixelsPerMetre = frame.width() / (east - west);
    // Example: a gap of 90 pixels at 0.5 pixels per metre needs 180 m, so ticks fall every 200 m.
    const double step = RoundStepAtLeast(gap / pixelsPerMetre);
    const QFontMetricsF metrics(painter.font());
    constexpr double Tick = 4;
    const double out = outside ? -1 : 1; // towards the inside of the frame
    painter.save();
    painter.setPen(QPen(Qt::black, 1));
    const auto label = [&](const QPointF &at, double metres) {
        PaintHaloText(painter, at, QString::fromStdString(SummaryCoordinate(metres)));
    };
    // The first tick is at the lowest multiple of the step at or east of `west`, so ticks sit on
    // round coordinates. Only the top edge gets labels.
    for (double x = std::ceil(west / step) * step; x <= east; x += step) {
        const double px = frame.left() + (x - west) * pixelsPerMetre;
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(QPointF(px, frame.top()), QPointF(px, frame.top() + out * Tick));
        painter.drawLine(QPointF(px, frame.bottom()), QPointF(px, frame.bottom() - out * Tick));
        const double width = metrics.horizontalAdvance(QString::fromStdString(SummaryCoordinate(x)));
        // Within the frame's width (half a label beyond it in a margin).
        const double left = std::max(std::min(px - width / 2, frame.right() - width + (outside ? width / 2 : 0)),
                                     frame.left() - (outside ? width / 2 : 0));
        // In a margin the baseline sits above the tick; inside the frame it sits an ascent below
        // it.
        label(QPointF(left,
                      outside ? frame.top() - Tick - metrics.descent() - 1 : frame.top() + Tick + metrics.ascent() + 1),
              x);
    }
    for (double y = std::ceil(south / step) * step; y <= north; y += step) {
        // North is at the frame's top, so pixels grow downwards from `north`.
        const double py = frame.top() + (north - y) * pixelsPerMetre;
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(QPointF(frame.left(), py), QPointF(frame.left() + out * Tick, py));
        painter.drawLine(QPointF(frame.right(), py), QPointF(frame.right() - out * Tick, py));
        const double width = metrics.horizontalAdvance(QString::fromStdString(SummaryCoordinate(y)));
        painter.save();
        // Turned to read upwards along the left edge.
        painter.translate(outside ? frame.left() - Tick - metrics.descent() - 1
                                  : frame.left() + Tick + metrics.ascent() + 1,
                          std::min(std::max(py + width / 2, frame.top() + width), frame.bottom()));
        painter.rotate(-90);
        label(QPointF(0, 0), y);
        painter.restore();
    }
    painter.restore();
}

std::vector<double> OccurringLevels(const std::vector<Isoline> &isolines)
{
    std::vector<double> levels;
    for (const Isoline &isoline : isolines) {
        // Only levels of isolines with at least one part are kept.
        if (!isoline.parts.empty())
            levels.push_back(isoline.level);
    }
    SortWithoutRepeats(levels);
    return levels;
}

QSize SiteMapSize(const Grid &grid)
{
    // Square cells of MapSide divided by the longer side, at least 1 pixel. A 50 × 40 grid gets
    // 16-pixel cells and an 800 × 640 map; a grid over 800 receptors on a side gets 1-pixel cells
    // and a map larger than MapSide.
    const int cell = std::max(1, MapSide / std::max(grid.columns, grid.rows));
    return {grid.columns * cell, grid.rows * cell};
}

Backdrop ReadSiteBackdrop(const std::string &path, const Grid &grid, const FieldPlacement &placement)
{
    const QSize size = SiteMapSize(grid);
    // The bounds reach half a step past the outer receptors, so the backdrop covers the same
    // squares as the picture's map.
    return ReadBackdrop(path, placement.systemWkt, grid.xMin - grid.step / 2, grid.yMin - grid.step / 2,
                        grid.xMax() + grid.step / 2, grid.yMax() + grid.step / 2, size.width(), size.height());
}

QImage SitePicture(const SiteRun &run, std::size_t layerIndex)
{
    const Layer &layer = run.layers[layerIndex];
    const LayerField &field = run.fields[layerIndex];
    const LayerSummary &summary = run.summaries[layerIndex];
    const Grid &grid = run.grid;
    // Receptor (i, j) fills a square of `cell` pixels, north up.
    const int cell = SiteMapSize(grid).width() / grid.columns;
    const int mapWidth = grid.columns * cell;
    const int mapHeight = grid.rows * cell;
    const int width = Margin + mapWidth + Margin + LegendWidth;
    // The 40 pixels below the map hold the scale bar. The minimum of 420 keeps the legend within a
    // short map's picture.
    const int height = std::max(Margin + mapHeight + Margin + 40, 420);
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        throw std::bad_alloc();
    image.fill(Qt::white);

    // The map's classes above MAC: a substance's value against its MAC, a group's share
    // against 1.
    const double macPer100 = layer.group ? map::MacPer100(1.0f) : map::MacPer100(static_cast<float>(layer.mac));
    for (int j = 0; j < grid.rows; ++j) {
        // Row j = 0 is the southern row, drawn at the bottom.
        const int top = Margin + (grid.rows - 1 - j) * cell;
        for (int i = 0; i < grid.columns; ++i) {
            // field.value is row-major by j, `columns` entries per row.
            const float value = static_cast<float>(field.value[static_cast<std::size_t>(j) * grid.columns + i]);
            const QRgb colour = FieldColour(value, macPer100, run.shades);
            // The image is already white, so white squares are skipped.
            if (colour == qRgb(255, 255, 255))
                continue;
            for (int r = 0; r < cell; ++r) {
                // The cell × cell square is written straight into the scan lines.
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(top + r)) + Margin + i * cell;
                std::fill(line, line + cell, colour);
            }
        }
    }

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A backdrop of zero width counts as none.
    if (run.backdrop && run.backdrop->width > 0) {
        painter.save();
        // Multiplying darkens the white and leaves the greys drawn before it visible through it.
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(Margin, Margin, mapWidth, mapHeight), FadedBackdrop(*run.backdrop));
        painter.restore();
    }
    // Field coordinates to pixels: receptor centres at the cell centres.
    const auto pixel = [&](double x, double y) {
        return QPointF(Margin + (x - grid.xMin) / grid.step * cell + cell / 2.0,
                       Margin + (grid.yMax() - y) / grid.step * cell + cell / 2.0);
    };
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(QRect(Margin, Margin, mapWidth, mapHeight));
    // Isolines, marks and labels are clipped to the map. Clipping is lifted before the ticks go
    // into the margin.
    painter.setClipRect(QRect(Margin, Margin, mapWidth, mapHeight));

    // The isolines are traced on shares of MAC, the unit of run.levels.
    const std::vector<Isoline> isolines = TraceIsolines(ShareOfMac(layer, field), grid, run.levels);
    for (const Isoline &isoline : isolines) {
        painter.setPen(IsolinePen(isoline.level));
        for (const auto &part : isoline.parts) {
            QPainterPath path;
            for (std::size_t k = 0; k < part.size(); ++k) {
                const QPointF p = pixel(part[k].first, part[k].second);
                if (k == 0)
                    path.moveTo(p);
                else
                    path.lineTo(p);
            }
            painter.drawPath(path);
        }
    }

    QFont font = QGuiApplication::font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QFontMetrics metrics(font, &image);
    // The largest value's cross keeps its room, the sources' names go beside their dots
    // where they cover neither it nor each other, and the isolines' levels where they
    // cover none of them.
    const QPointF largestAt = pixel(summary.x, summary.y);
    // `taken` starts with the cross's room, so names and labels avoid it even though the cross is
    // drawn last, on top.
    std::vector<QRectF> taken = {LargestMarkRect(largestAt)};
    for (std::size_t index : layer.sources) {
        const Source &source = run.site.sources[index];
        PaintSourceMark(painter, pixel(source.x, source.y), QString::fromStdString(source.name), &taken);
    }
    std::vector<LevelPath> paths;
    for (const Isoline &isoline : isolines) {
        for (const auto &part : isoline.parts) {
            LevelPath path{isoline.level, {}};
            for (const auto &[x, y] : part)
                path.points.push_back(pixel(x, y));
            paths.push_back(std::move(path));
        }
    }
    QFont small = font;
    small.setPixelSize(10);
    painter.setFont(small);
    // The picture's labels always use '.' as the decimal separator.
    PaintIsolineLabels(painter, paths, taken, '.');
    painter.setFont(font);
    PaintLargestMark(painter, largestAt);
    painter.setClipping(false);
    // The receptors' squares span half a step beyond the outer receptors.
    painter.setFont(small);
    PaintFrameTicks(painter, QRectF(Margin, Margin, mapWidth, mapHeight), grid.xMin - grid.step / 2,
                    grid.xMax() + grid.step / 2, grid.yMax() + grid.step / 2, grid.yMin - grid.step / 2, true);
    painter.setFont(font);

    // Scale bar under the map.
    const double extent = grid.step * (grid.columns);
    const double barMetres = ScaleBarLength(extent);
    // Cell pixels per step of metres.
    const double barPixels = barMetres / grid.step * cell;
    const int barTop = Margin + mapHeight + 14;
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(QPointF(Margin, barTop), QPointF(Margin + barPixels, barTop));
    painter.drawLine(QPointF(Margin, barTop - 4), QPointF(Margin, barTop + 4));
    painter.drawLine(QPointF(Margin + barPixels, barTop - 4), QPointF(Margin + barPixels, barTop + 4));
    // Lengths of 1000 m or more are given in km, so 2000 m reads "2 km".
    painter.drawText(QPointF(Margin + barPixels + 8, barTop + 4), barMetres >= 1000
                                                                      ? Text(barMetres / 1000) + QStringLiteral(" km")
                                                                      : Text(barMetres) + QStringLiteral(" m"));
    // The north arrow is right-aligned with the map's edge, on the scale bar's line.
    painter.drawText(QPointF(Margin + mapWidth - metrics.horizontalAdvance(QStringLiteral("N \u2191")), barTop + 4),
                     QStringLiteral("N \u2191"));

    // Legend.
    const int left = Margin + mapWidth + Margin;
    // y is the baseline of the next legend line and advances by a line height plus 2 after each.
    int y = Margin + metrics.ascent();
    const auto line = [&](const QString &text) {
        painter.setPen(Qt::black);
        painter.drawText(QPointF(left, y), text);
        y += metrics.height() + 2;
    };
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    line(QString::fromStdString((layer.group ? "Group " : "") + layer.name));
    painter.setFont(font);
    line(layer.group ? QStringLiteral("sum of shares of MAC")
                     : QStringLiteral("MAC %1 mg/m\u00b3").arg(Text(layer.mac)));
    line(QStringLiteral("largest %1 \u00d7 MAC").arg(Text(summary.largestShare)));
    line(QStringLiteral("wind from %1\u00b0 at %2 m/s").arg(Text(summary.windFrom), Text(summary.windSpeed)));
    y += 6;
    painter.setBrush(Qt::NoBrush);
    // Swatches of five grey classes from 100 to 300 % of MAC; the last stands for everything at or
    // above 300 %.
    for (int percent : {100, 150, 200, 250, 300}) {
        painter.fillRect(QRect(left, y - metrics.ascent(), 24, metrics.ascent()),
                         QColor::fromRgb(map::ClassColour(percent)));
        painter.setPen(Qt::black);
        painter.drawRect(QRect(left, y - metrics.ascent(), 24, metrics.ascent()));
        painter.drawText(QPointF(left + 32, y), percent == 300 ? QStringLiteral("\u2265 300 % of MAC")
                                                               : QStringLiteral("%1 % of MAC").arg(percent));
        y += metrics.height() + 2;
    }
    if (run.shades) {
        // The shades below MAC, from 2 % of MAC to MAC on the isolines' logarithmic scale.
        const int strip = 24;
        for (int k = 0; k < strip; ++k) {
            // Sample k of 24 at its middle on the logarithmic scale from 0.02 to 1: k = 0 gives
            // about 0.0217 and k = 23 about 0.92.
            const double share = 0.02 * std::pow(50.0, (k + 0.5) / strip);
            painter.fillRect(QRect(left + k, y - metrics.ascent(), 1, metrics.ascent()),
                             QColor::fromRgb(FieldColour(share, 0.01, true)));
        }
        painter.setPen(Qt::black);
        painter.drawRect(QRect(left, y - metrics.ascent(), strip, metrics.ascent()));
        painter.drawText(QPointF(left + 32, y), QStringLiteral("2 % to 100 % of MAC"));
        y += metrics.height() + 2;
    }
    y += 6;
    // One entry per traced isoline, in the order TraceIsolines returned them.
    for (const Isoline &isoline : isolines) {
        painter.setPen(IsolinePen(isoline.level));
        painter.drawLine(QPointF(left, y - metrics.ascent() / 2.0), QPointF(left + 24, y - metrics.ascent() / 2.0));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(left + 32, y), QStringLiteral("%1 \u00d7 MAC").arg(Text(isoline.level)));
        y += metrics.height() + 2;
    }
    y += 6;
    painter.setBrush(QColor(0, 0, 255));
    painter.drawEllipse(QPointF(left + 12, y - metrics.ascent() / 2.0), 3.5, 3.5);
    painter.drawText(QPointF(left + 32, y), QStringLiteral("source"));
    y += metrics.height() + 2;
    painter.setPen(QPen(Qt::red, 2));
    const QPointF mark(left + 12, y - metrics.ascent() / 2.0);
    painter.drawLine(mark + QPointF(-5, -5), mark + QPointF(5, 5));
    painter.drawLine(mark + QPointF(-5, 5), mark + QPointF(5, -5));
    painter.setPen(Qt::black);
    painter.drawText(QPointF(left + 32, y), QStringLiteral("largest value"));
    y += metrics.height() + 8;
    line(QStringLiteral("grid step %1 m").arg(Text(grid.step)));
    line(QString::fromStdString(run.systemName));
    // Painting is ended before the image is returned.
    painter.end();
    return image;
}

std::optional<std::string> WriteSitePictures(const std::string &path, const SiteRun &run)
{
    // The file name must have a picture extension before anything is drawn.
    if (!map::FormatOfFileName(QString::fromStdString(path)))
        return "--site-map " + path + ": the file name must end in .png or .bmp";
    try {
        // One name per layer; layer k's picture is written to names[k].
        const std::vector<std::string> names = LayerFileNames(path, run.layers);
        for (std::size_t k = 0; k < run.layers.size(); ++k) {
            const std::string &name = names[k];
            map::WritePictureFile(SitePicture(run, k), QString::fromStdString(name),
                                  *map::FormatOfFileName(QString::fromStdString(name)));
        }
    } catch (const std::exception &error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

} // namespace talvex::site
