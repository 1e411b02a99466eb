/*
 * Draws a legend widget with a title, the class legend, optional below-MAC shades, the isoline
 * levels, the source and largest-value marks and a scale bar. The setters store their state and
 * ask for a repaint, and all but setMetresPerPixel also ask for a new layout. One routine, paint,
 * both measures and draws: sizeHint runs it on a QPicture to learn the height, and paintEvent runs
 * it at the natural width under a scale that fits the widget.
 */
#include "siteview/fieldlegend.h"

#include "graph/mapoverlay.h"
#include "site/siteoutputs.h"
#include "siteview/fieldtexts.h"

#include <QPainter>
#include <QPicture>

#include <cmath>

namespace talvex::siteview {
namespace {

constexpr int Padding = 6;
constexpr int Sample = 24; // the width of a line's or mark's sample

} // namespace

FieldLegend::FieldLegend(QWidget *parent)
    : QWidget(parent)
{
    // Mouse events pass through the legend to the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("legend"));
}

void FieldLegend::setLayer(const site::Layer &layer)
{
    // A group layer's title is prefixed with "Group ".
    m_title = (layer.group ? QStringLiteral("Group ") : QString()) + QString::fromStdString(layer.name);
    updateGeometry();
    update();
}

void FieldLegend::setLevels(const std::vector<double> &levels, const QString &instead)
{
    m_levels = levels;
    m_instead = instead;
    updateGeometry();
    update();
}

void FieldLegend::setShades(bool shades)
{
    m_shades = shades;
    updateGeometry();
    update();
}

void FieldLegend::setMetresPerPixel(double metresPerPixel)
{
    // Only a repaint is requested here, without updateGeometry.
    m_metresPerPixel = metresPerPixel;
    update();
}

QSize FieldLegend::sizeHint() const
{
    // The height is what painting takes; a picture records it without pixels.
    QPicture measure;
    QPainter painter(&measure);
    painter.setFont(font());
    // The width depends only on the class legend and the font metrics, not on the levels or the
    // title.
    const int width = ClassLegendWidth(fontMetrics());
    const int height = paint(painter, width);
    painter.end();
    return {width, height};
}

QSize FieldLegend::sizeIn(QSize room) const
{
    const QSize natural = sizeHint();
    if (natural.width() <= room.width() && natural.height() <= room.height())
        return natural;
    // expandedTo keeps a zero or negative room at least 1 by 1. A natural 200 by 300 in a room of
    // 100 by 400 becomes 100 by 150.
    return natural.scaled(room.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
}

void FieldLegend::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255, 230));
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // Drawn at its natural size, scaled evenly into the widget's (smaller) size.
    const QSize natural = sizeHint();
    // Only the width is compared, because a size taken from sizeIn keeps the aspect ratio, so the
    // width ratio equals the height ratio.
    const double scale = natural.width() > width() ? double(width()) / natural.width() : 1.0;
    painter.scale(scale, scale);
    paint(painter, natural.width(), scale);
}

int FieldLegend::paint(QPainter &painter, int width, double scale) const
{
    const QFontMetrics metrics = fontMetrics();
    const QLocale locale = QLocale::system();
    const int line = metrics.height();
    // The text lambda narrows its rectangle by how far right it starts, so indented text still
    // ends inside the padding.
    const int inner = width - 2 * Padding;
    int y = Padding;
    const auto text = [&](int left, const QString &words) {
        painter.setPen(Qt::black);
        painter.drawText(QRect(left, y, inner - (left - Padding), line), Qt::AlignLeft | Qt::AlignVCenter, words);
    };

    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    text(Padding, m_title);
    painter.setFont(font());
    y += line + 2;
    // PaintClassLegend returns the height it used; 4 more pixels separate it from what follows.
    y += PaintClassLegend(painter, QPoint(Padding, y), inner, metrics) + 4;

    const int textLeft = Padding + Sample + 8;
    if (m_shades) {
        // The shades below MAC from 2 % of MAC to MAC, on the isolines' logarithmic scale.
        for (int k = 0; k < Sample; ++k) {
            // Each 1-pixel column samples the share at its centre: k = 0 gives about 0.0217 and k
            // = 23 about 0.921, spanning 2 % to 100 % geometrically.
            const double share = 0.02 * std::pow(50.0, (k + 0.5) / Sample);
            painter.fillRect(QRect(Padding + k, y + 2, 1, line - 4),
                             QColor::fromRgb(site::FieldColour(share, 0.01, true)));
        }
        painter.setPen(QColor(128, 128, 128));
        painter.drawRect(QRect(Padding, y + 2, Sample, line - 4));
        text(textLeft, QStringLiteral("below MAC: 2 % to 100 % of MAC"));
        y += line + 2;
    }
    // Antialiasing applies to the isoline samples and the marks, and is switched off again before
    // the scale bar.
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_instead.isEmpty()) {
        text(Padding, m_instead);
        y += line + 2;
    }
    // The levels in two columns, so the legend stays short enough for a small view.
    const int half = inner / 2;
    for (std::size_t k = 0; k < m_levels.size(); ++k) {
        // Even levels go in the left column and odd ones in the right. Three levels fill the rows
        // (0, 1) and then (2).
        const int left = Padding + (k % 2 == 0 ? 0 : half);
        painter.setPen(site::IsolinePen(m_levels[k]));
        painter.drawLine(QPointF(left, y + line / 2.0), QPointF(left + Sample, y + line / 2.0));
        painter.setPen(Qt::black);
        painter.drawText(QRect(left + Sample + 8, y, half - Sample - 8, line), Qt::AlignLeft | Qt::AlignVCenter,
                         locale.toString(m_levels[k], 'g', 6) + QStringLiteral(" \u00d7 MAC"));
        // y advances after each right-hand entry, and after the last entry when the count is odd.
        if (k % 2 == 1 || k + 1 == m_levels.size())
            y += line + 2;
    }
    site::PaintSourceMark(painter, QPointF(Padding + Sample / 2.0, y + line / 2.0), QString());
    text(textLeft, QStringLiteral("source"));
    y += line + 2;
    site::PaintLargestMark(painter, QPointF(Padding + Sample / 2.0, y + line / 2.0));
    text(textLeft, QStringLiteral("largest value"));
    y += line + 4;
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The bar measures the screen: scaled down, each of the painter's pixels spans more.
    y += PaintScaleBar(painter, QPoint(Padding, y), inner, m_metresPerPixel / scale, metrics);
    // The returned height includes the bottom padding, which is what sizeHint uses.
    return y + Padding;
}

} // namespace talvex::siteview
