#include "site/siteoutputs.h"

#include "map/mapclasses.h"
#include "map/mapfiles.h"
#include "map/mappicture.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace talvex::site {

namespace {

constexpr int MapSide = 800; // the longer side of the field, pixels
constexpr int Margin = 20;
constexpr int LegendWidth = 250;

QString Text(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4g", value);
    return QString::fromLatin1(buffer);
}

// A round length (1, 2 or 5 times a power of ten) near a quarter of `metres`.
double ScaleBarLength(double metres)
{
    const double target = metres / 4;
    const double power = std::pow(10.0, std::floor(std::log10(target)));
    for (double factor : {5.0, 2.0, 1.0}) {
        if (factor * power <= target)
            return factor * power;
    }
    return power;
}

} // namespace

QPen IsolinePen(double level)
{
    const QColor colour = level >= 1 ? (level == 1 ? QColor(Qt::red) : QColor(160, 0, 0)) : QColor(0, 70, 200);
    return QPen(colour, level == 1 ? 2.0 : 1.2);
}

void PaintSourceMark(QPainter &painter, const QPointF &at, const QString &name)
{
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(0, 0, 255));
    painter.drawEllipse(at, 3.5, 3.5);
    PaintHaloText(painter, at + QPointF(6, -4), name);
}

void PaintHaloText(QPainter &painter, const QPointF &at, const QString &text)
{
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

QImage SitePicture(const SiteRun &run, std::size_t layerIndex)
{
    const Layer &layer = run.layers[layerIndex];
    const LayerField &field = run.fields[layerIndex];
    const LayerSummary &summary = run.summaries[layerIndex];
    const Grid &grid = run.grid;
    // Receptor (i, j) fills a square of `cell` pixels, north up.
    const int cell = std::max(1, MapSide / std::max(grid.columns, grid.rows));
    const int mapWidth = grid.columns * cell;
    const int mapHeight = grid.rows * cell;
    const int width = Margin + mapWidth + Margin + LegendWidth;
    const int height = std::max(Margin + mapHeight + Margin + 40, 420);
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        throw std::bad_alloc();
    image.fill(Qt::white);

    // The map's classes above MAC: a substance's value against its MAC, a group's share
    // against 1.
    const double macPer100 = layer.group ? map::MacPer100(1.0f) : map::MacPer100(static_cast<float>(layer.mac));
    for (int j = 0; j < grid.rows; ++j) {
        const int top = Margin + (grid.rows - 1 - j) * cell;
        for (int i = 0; i < grid.columns; ++i) {
            const float value = static_cast<float>(field.value[static_cast<std::size_t>(j) * grid.columns + i]);
            const QRgb colour = map::ClassColour(map::ColourClass(value, macPer100));
            if (colour == qRgb(255, 255, 255))
                continue;
            for (int r = 0; r < cell; ++r) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(top + r)) + Margin + i * cell;
                std::fill(line, line + cell, colour);
            }
        }
    }

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Field coordinates to pixels: receptor centres at the cell centres.
    const auto pixel = [&](double x, double y) {
        return QPointF(Margin + (x - grid.xMin) / grid.step * cell + cell / 2.0,
                       Margin + (grid.yMax() - y) / grid.step * cell + cell / 2.0);
    };
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(QRect(Margin, Margin, mapWidth, mapHeight));
    painter.setClipRect(QRect(Margin, Margin, mapWidth, mapHeight));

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
    for (std::size_t index : layer.sources) {
        const Source &source = run.site.sources[index];
        PaintSourceMark(painter, pixel(source.x, source.y), QString::fromStdString(source.name));
    }
    // The largest value.
    PaintLargestMark(painter, pixel(summary.x, summary.y));
    painter.setClipping(false);

    // Scale bar under the map.
    const double extent = grid.step * (grid.columns);
    const double barMetres = ScaleBarLength(extent);
    const double barPixels = barMetres / grid.step * cell;
    const int barTop = Margin + mapHeight + 14;
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(QPointF(Margin, barTop), QPointF(Margin + barPixels, barTop));
    painter.drawLine(QPointF(Margin, barTop - 4), QPointF(Margin, barTop + 4));
    painter.drawLine(QPointF(Margin + barPixels, barTop - 4), QPointF(Margin + barPixels, barTop + 4));
    painter.drawText(QPointF(Margin + barPixels + 8, barTop + 4), barMetres >= 1000
                                                                      ? Text(barMetres / 1000) + QStringLiteral(" km")
                                                                      : Text(barMetres) + QStringLiteral(" m"));
    painter.drawText(QPointF(Margin + mapWidth - metrics.horizontalAdvance(QStringLiteral("N \u2191")), barTop + 4),
                     QStringLiteral("N \u2191"));

    // Legend.
    const int left = Margin + mapWidth + Margin;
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
    for (int percent : {100, 150, 200, 250, 300}) {
        painter.fillRect(QRect(left, y - metrics.ascent(), 24, metrics.ascent()),
                         QColor::fromRgb(map::ClassColour(percent)));
        painter.setPen(Qt::black);
        painter.drawRect(QRect(left, y - metrics.ascent(), 24, metrics.ascent()));
        painter.drawText(QPointF(left + 32, y), percent == 300 ? QStringLiteral("\u2265 300 % of MAC")
                                                               : QStringLiteral("%1 % of MAC").arg(percent));
        y += metrics.height() + 2;
    }
    y += 6;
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
    painter.end();
    return image;
}

std::optional<std::string> WriteSitePictures(const std::string &path, const SiteRun &run)
{
    if (!map::FormatOfFileName(QString::fromStdString(path)))
        return "--site-map " + path + ": the file name must end in .png or .bmp";
    try {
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
