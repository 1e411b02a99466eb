#include "report/reportpages.h"

#include "map/mappicture.h"
#include "report/pageflow.h"
#include "report/reporttexts.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace talvex::report {
namespace {

// The levels of per cent of MAC the map's legend marks.
constexpr std::array<int, 4> MapLegendLevels = {100, 150, 200, 300};
// The map takes at most this share of a page's height, so that it and its legend fit
// beside the chart on one page.
constexpr qreal MapHeightShare = 0.36;
constexpr qreal ChartAspect = 0.56;
constexpr int PrinterDpi = 600;

// Columns of the quantity tables (symbol, description, value, unit), as shares of the
// width: four significant digits in the tables of the inputs and results, all the digits
// of the results page in the appendix.
const ColumnShares ShortValueColumns = {0.08, 0.58, 0.17, 0.17};
const ColumnShares LongValueColumns = {0.08, 0.52, 0.24, 0.16};

// The calculation report's parts, laid down the pages by the reports' flow.
class ReportFlow
{
public:
    ReportFlow(const QPaintDevice &device, QSizeF content)
        : m_flow(device, content)
        , m_fonts(m_flow.fonts())
    {
    }

    PageFlow &flow() { return m_flow; }

    // The title and what the document is about: the lines the user entered, the project
    // and the time of the calculation.
    void header(const ReportData &data)
    {
        m_flow.line(QStringLiteral("Calculation report"), m_fonts.title, 6);
        for (const SummaryLine &line : TitleLines(data))
            m_flow.paragraph(line.label + QStringLiteral(": ") + line.text, m_fonts.body, 2);
        if (data.projectName)
            m_flow.line(QStringLiteral("Project: ") + ProjectNameOf(data), m_fonts.body, 2);
        m_flow.line(QStringLiteral("Calculated: ") + CalculatedAtText(CalculatedAt(data)), m_fonts.body, 2);
        if (!data.about.notes.empty())
            m_flow.paragraph(QStringLiteral("Notes: ") + QString::fromStdString(data.about.notes), m_fonts.body, 2);
    }

    // Paragraphs in the small font, one after the other.
    void sentences(const std::vector<QString> &texts)
    {
        for (const QString &text : texts)
            m_flow.paragraph(text, m_fonts.small, 3);
    }

    // The plausibility findings, one paragraph each.
    void findings(const std::vector<QString> &texts)
    {
        for (const QString &text : texts)
            m_flow.paragraph(text, m_fonts.body, 3);
    }

    void quantityTable(const std::vector<QuantityRow> &rows, const ColumnShares &columns = ShortValueColumns)
    {
        std::vector<std::vector<QString>> cells = {
            {QStringLiteral("Symbol"), QStringLiteral("Description"), QStringLiteral("Value"), QStringLiteral("Unit")}};
        for (const QuantityRow &row : rows)
            cells.push_back({row.symbol, row.description, row.value, row.unit});
        m_flow.table(cells, columns);
    }

    void summary(const std::vector<SummaryLine> &lines)
    {
        m_flow.labelledLines(lines, m_flow.width() * (ShortValueColumns[0] + ShortValueColumns[1] * 0.5));
    }

    void chart(const ChartFigure &figure)
    {
        m_flow.drawing(figure.picture, figure.size);
        m_flow.caption(QStringLiteral("Concentration on the plume axis (Y = 0) in mg/m³ over the distance from the "
                                      "source in m, as the graph window shows it."));
    }

    void map(const MapFigure &figure)
    {
        const QImage &picture = figure.picture;
        const QSizeF size = m_flow.image(picture, m_flow.bodyHeight() * MapHeightShare);
        m_flow.spacer(6);
        greyBar();
        crossLegend();
        const qreal metresPerUnit = qreal(picture.width()) * figure.metresPerPixel / size.width();
        scaleBar(metresPerUnit, size.width());
        QString text = QStringLiteral("Top view at ground level: distance from the source to the right, lateral offset "
                                      "up and down (half-width %1 m). Grey where MAC is reached or exceeded, darker "
                                      "the higher the concentration in per cent of MAC.")
                           .arg(figure.halfWidth);
        if (figure.cut)
            text += QStringLiteral(" The zone still exceeds MAC where the map ends.");
        m_flow.caption(text);
    }

private:
    QFontMetricsF metrics(const QFont &f) const { return m_flow.metrics(f); }

    // The map's greys as one continuous bar from 100 % to 300 % of MAC, as the map shades
    // them, with a tick and a label at each of its levels, and a white box for the
    // concentrations below MAC.
    void greyBar()
    {
        const QFont f = m_fonts.small;
        const qreal textHeight = metrics(f).height();
        const qreal barHeight = 9;
        const qreal height = barHeight + 3 + textHeight + 6;
        const qreal barWidth = m_flow.width() * 0.5;
        m_flow.add({height, true, false, [f, barWidth, barHeight](QPainter &painter, const QRectF &rect) {
                        painter.save();
                        painter.setFont(f);
                        const qreal top = rect.top() + 2;
                        // Below MAC: white, with its label beside it.
                        const QRectF white(rect.left(), top, 16, barHeight);
                        painter.setPen(QPen(Qt::black, 0.5));
                        painter.setBrush(Qt::white);
                        painter.drawRect(white);
                        painter.drawText(QRectF(white.right() + 4, top - 2, 80, barHeight + 4),
                                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("below MAC"));
                        const qreal left = rect.left() + 90;
                        const QRectF bar(left, top, barWidth, barHeight);
                        // One strip per class, each a whole per cent as the map shades it:
                        // plain rectangles, which every printer driver keeps as vector
                        // drawing (a gradient may reach the paper as a picture).
                        painter.setPen(Qt::NoPen);
                        const qreal strip = barWidth / 201;
                        for (int percent = 100; percent <= 300; ++percent) {
                            painter.setBrush(QColor::fromRgb(map::ClassColour(percent)));
                            // Each strip overlaps the next a little, so no seam shows.
                            painter.drawRect(QRectF(left + strip * (percent - 100), top,
                                                    percent < 300 ? strip * 1.5 : strip, barHeight));
                        }
                        painter.setPen(QPen(Qt::black, 0.5));
                        painter.setBrush(Qt::NoBrush);
                        painter.drawRect(bar);
                        for (const int percent : MapLegendLevels) {
                            const qreal x = left + barWidth * (percent - 100 + 0.5) / 201.0;
                            painter.drawLine(QPointF(x, bar.bottom()), QPointF(x, bar.bottom() + 3));
                            const QString label = percent == 300 ? QStringLiteral("300 % of MAC and more")
                                                                 : QStringLiteral("%1 %").arg(percent);
                            const qreal width = QFontMetricsF(f).horizontalAdvance(label) + 4;
                            const qreal labelLeft = percent == 300 ? x - 4 : x - width / 2;
                            painter.drawText(QRectF(labelLeft, bar.bottom() + 3, width + 4, 40),
                                             Qt::AlignLeft | Qt::AlignTop, label);
                        }
                        painter.restore();
                    }});
    }

    // The three crosses of the map.
    void crossLegend()
    {
        const QFont f = m_fonts.small;
        const qreal height = metrics(f).height() + 6;
        struct Swatch
        {
            QColor colour;
            QString text;
        };
        const std::vector<Swatch> crosses = {
            {QColor(0, 0, 255), QStringLiteral("Source")},
            {QColor(255, 0, 0), QStringLiteral("Xm, distance of the maximum (worst case)")},
            {QColor(0, 255, 0), QStringLiteral("Xmn, distance of the maximum at wind velocity U")},
        };
        m_flow.add({height, true, false, [f, crosses](QPainter &painter, const QRectF &rect) {
                        painter.setFont(f);
                        qreal x = rect.left();
                        const qreal arm = (rect.height() - 6) / 2;
                        for (const Swatch &cross : crosses) {
                            const QPointF centre(x + arm + 1, rect.center().y());
                            painter.setPen(QPen(cross.colour, 1.6));
                            painter.drawLine(centre - QPointF(arm, 0), centre + QPointF(arm, 0));
                            painter.drawLine(centre - QPointF(0, arm), centre + QPointF(0, arm));
                            painter.setPen(Qt::black);
                            const QRectF label(centre.x() + arm + 4, rect.top(), 400, rect.height());
                            QRectF used;
                            painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, cross.text, &used);
                            x = used.right() + 14;
                        }
                    }});
    }

    // A bar of a round length (1, 2 or 5 times a power of ten metres) about a quarter of
    // the map's width, in two halves.
    void scaleBar(qreal metresPerUnit, qreal mapWidth)
    {
        const qreal wanted = mapWidth / 4 * metresPerUnit;
        const qreal power = std::pow(10.0, std::floor(std::log10(std::max(wanted, 1.0))));
        qreal length = power;
        for (const qreal step : {2.0, 5.0, 10.0}) {
            if (step * power <= wanted)
                length = step * power;
        }
        const qreal barWidth = length / metresPerUnit;
        const QFont f = m_fonts.small;
        const QString end =
            QLocale::system().toString(static_cast<qlonglong>(std::llround(length))) + QStringLiteral(" m");
        const qreal height = metrics(f).height() * 2 + 8;
        m_flow.add({height, true, false, [f, barWidth, end](QPainter &painter, const QRectF &rect) {
                        painter.setFont(f);
                        const qreal barTop = rect.top() + 3;
                        const qreal barHeight = 5;
                        const qreal left = rect.left() + 1;
                        painter.setPen(QPen(Qt::black, 0.6));
                        painter.setBrush(Qt::black);
                        painter.drawRect(QRectF(left, barTop, barWidth / 2, barHeight));
                        painter.setBrush(Qt::white);
                        painter.drawRect(QRectF(left + barWidth / 2, barTop, barWidth / 2, barHeight));
                        const qreal textTop = barTop + barHeight + 2;
                        const qreal textHeight = rect.bottom() - textTop;
                        painter.drawText(QRectF(left - 20, textTop, 40, textHeight), Qt::AlignHCenter | Qt::AlignTop,
                                         QStringLiteral("0"));
                        painter.drawText(QRectF(left + barWidth - 60, textTop, 120, textHeight),
                                         Qt::AlignHCenter | Qt::AlignTop, end);
                    }});
    }

    PageFlow m_flow;
    const PageFonts &m_fonts;
};

} // namespace

QSizeF ChartSizeFor(QSizeF content)
{
    return {content.width(), std::round(content.width() * ChartAspect)};
}

QSize MapRoomFor(QSizeF content)
{
    const qreal scale = qreal(PrinterDpi) / ReportDpi;
    return {static_cast<int>(content.width() * scale),
            static_cast<int>(bodyHeightOf(content) * MapHeightShare * scale)};
}

int PaintReport(QPagedPaintDevice &device, const ReportData &data, const ReportFigures &figures,
                const std::function<void(int, int)> &progress)
{
    ReportFlow report(device, QSizeF(device.width(), device.height()));
    PageFlow &flow = report.flow();
    report.header(data);
    flow.heading(QStringLiteral("Source parameters"));
    report.quantityTable(InputRows(data));
    flow.heading(QStringLiteral("Characteristic quantities"));
    report.quantityTable(ResultRows(data));
    flow.spacer(4);
    report.sentences(ResultExplanations(data));
    flow.heading(QStringLiteral("Checks"));
    report.findings(CheckLines(data));
    flow.heading(QStringLiteral("Concentration profile"));
    report.summary(ProfileSummaryLines(data));
    flow.heading(QStringLiteral("Calculation log"));
    std::vector<QString> logLines;
    for (const std::string &line : data.logLines)
        logLines.push_back(QString::fromStdString(line));
    flow.verbatim(logLines);
    flow.heading(QStringLiteral("Concentration chart"));
    report.chart(figures.chart);
    flow.heading(QStringLiteral("Concentration map"));
    report.map(figures.map);
    flow.heading(QStringLiteral("Appendix: values at full precision"));
    report.sentences({QStringLiteral("Every input and result as the program stores and computes with it, to the "
                                     "digits the results page shows, for whoever checks the arithmetic.")});
    report.quantityTable(FullPrecisionRows(data), LongValueColumns);
    return paintPages(device, flow.take(), progress);
}

} // namespace talvex::report
