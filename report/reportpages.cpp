#include "report/reportpages.h"

#include "map/mappicture.h"
#include "platform/version/versioninfo.h"
#include "report/reporttexts.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

namespace talvex::report {
namespace {

constexpr qreal FooterHeight = 26;
// The levels of per cent of MAC the map's legend marks.
constexpr std::array<int, 4> MapLegendLevels = {100, 150, 200, 300};
constexpr qreal SectionGap = 10;
constexpr qreal CellPadding = 4;
// The map takes at most this share of a page's height, so that it and its legend fit
// beside the chart on one page.
constexpr qreal MapHeightShare = 0.36;
constexpr qreal ChartAspect = 0.56;
constexpr int PrinterDpi = 600;

const QColor RuleColour(170, 170, 170);
const QColor HeaderShade(232, 232, 232);

struct Fonts
{
    QFont title;
    QFont heading;
    QFont body;
    QFont bold;
    QFont small;
    QFont mono;
};

QFont font(const QString &family, qreal points, bool bold = false)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

Fonts reportFonts()
{
    // The families of the program's windows; fontconfig finds their metric-compatible
    // free faces, which the PDF embeds.
    const QString sans = QStringLiteral("Arial");
    return {font(sans, 16, true), font(sans, 11, true), font(sans, 9),
            font(sans, 9, true),  font(sans, 8),        font(QStringLiteral("Courier New"), 8.5)};
}

qreal bodyHeightOf(QSizeF content)
{
    return content.height() - FooterHeight;
}

// One piece of the flow: painted at the full content width, `height` high. Blocks marked
// keepWithNext start a page together with the block after them.
struct Block
{
    qreal height = 0;
    bool keepWithNext = false;
    bool spacer = false; // dropped at the top of a page
    std::function<void(QPainter &, const QRectF &)> paint;
};

// Columns of the quantity tables (symbol, description, value, unit), as shares of the
// width: four significant digits in the tables of the inputs and results, all the digits
// of the results page in the appendix.
using ColumnShares = std::array<qreal, 4>;
constexpr ColumnShares ShortValueColumns = {0.08, 0.58, 0.17, 0.17};
constexpr ColumnShares LongValueColumns = {0.08, 0.52, 0.24, 0.16};

class Flow
{
public:
    Flow(QPagedPaintDevice &device, qreal width)
        : m_device(device)
        , m_width(width)
        , m_fonts(reportFonts())
    {
    }

    std::vector<Block> take() { return std::move(m_blocks); }

    // The title and what the document is about: the lines the user entered, the project
    // and the time of the calculation.
    void header(const ReportData &data)
    {
        addText(QStringLiteral("Calculation report"), m_fonts.title, 6);
        for (const SummaryLine &line : TitleLines(data))
            paragraph(line.label + QStringLiteral(": ") + line.text, m_fonts.body, 2);
        if (data.projectName)
            addText(QStringLiteral("Project: ") + ProjectNameOf(data), m_fonts.body, 2);
        addText(QStringLiteral("Calculated: ") + CalculatedAtText(CalculatedAt(data)), m_fonts.body, 2);
        if (!data.about.notes.empty())
            paragraph(QStringLiteral("Notes: ") + QString::fromStdString(data.about.notes), m_fonts.body, 2);
    }

    // Paragraphs in the small font, one after the other.
    void sentences(const std::vector<QString> &texts)
    {
        for (const QString &text : texts)
            paragraph(text, m_fonts.small, 3);
    }

    // The plausibility findings, one paragraph each.
    void findings(const std::vector<QString> &texts)
    {
        for (const QString &text : texts)
            paragraph(text, m_fonts.body, 3);
    }

    void heading(const QString &text)
    {
        spacer(SectionGap);
        const QFont f = m_fonts.heading;
        const qreal height = metrics(f).height() + 6;
        m_blocks.push_back({height, true, false, [f, text](QPainter &painter, const QRectF &rect) {
                                painter.setFont(f);
                                painter.setPen(Qt::black);
                                painter.drawText(rect.adjusted(0, 0, 0, -4), Qt::AlignLeft | Qt::AlignBottom, text);
                                painter.setPen(QPen(RuleColour, 0.8));
                                painter.drawLine(rect.bottomLeft() - QPointF(0, 1), rect.bottomRight() - QPointF(0, 1));
                            }});
    }

    void quantityTable(const std::vector<QuantityRow> &rows, const ColumnShares &columns = ShortValueColumns)
    {
        tableRow(
            {QStringLiteral("Symbol"), QStringLiteral("Description"), QStringLiteral("Value"), QStringLiteral("Unit")},
            m_fonts.bold, true, columns);
        for (const QuantityRow &row : rows)
            tableRow({row.symbol, row.description, row.value, row.unit}, m_fonts.body, false, columns);
    }

    void summary(const std::vector<SummaryLine> &lines)
    {
        const QFont bold = m_fonts.bold;
        const QFont body = m_fonts.body;
        const qreal labelWidth = m_width * (ShortValueColumns[0] + ShortValueColumns[1] * 0.5);
        const qreal height = metrics(body).height() + 4;
        for (const SummaryLine &line : lines) {
            const QString label = line.label;
            const QString text = metrics(body).elidedText(line.text, Qt::ElideMiddle, m_width - labelWidth);
            m_blocks.push_back(
                {height, false, false, [=](QPainter &painter, const QRectF &rect) {
                     painter.setPen(Qt::black);
                     painter.setFont(bold);
                     painter.drawText(QRectF(rect.left() + CellPadding, rect.top(), labelWidth, rect.height()),
                                      Qt::AlignLeft | Qt::AlignVCenter, label);
                     painter.setFont(body);
                     painter.drawText(
                         QRectF(rect.left() + labelWidth, rect.top(), rect.width() - labelWidth, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
                 }});
        }
    }

    void log(const std::vector<QString> &lines)
    {
        const QFont f = m_fonts.mono;
        const qreal height = metrics(f).lineSpacing();
        for (const QString &line : lines) {
            const QString text = metrics(f).elidedText(line, Qt::ElideRight, m_width - CellPadding);
            m_blocks.push_back({height, false, false, [f, text](QPainter &painter, const QRectF &rect) {
                                    painter.setFont(f);
                                    painter.setPen(Qt::black);
                                    painter.drawText(rect.adjusted(CellPadding, 0, 0, 0),
                                                     Qt::AlignLeft | Qt::AlignVCenter, text);
                                }});
        }
    }

    void chart(const ChartFigure &figure)
    {
        const QPicture picture = figure.picture;
        m_blocks.push_back({figure.size.height(), false, false, [picture](QPainter &painter, const QRectF &rect) {
                                painter.save();
                                painter.translate(rect.topLeft());
                                painter.drawPicture(0, 0, picture);
                                painter.restore();
                            }});
        caption(QStringLiteral("Concentration on the plume axis (Y = 0) in mg/m³ over the distance from the "
                               "source in m, as the graph window shows it."));
    }

    void map(const MapFigure &figure, qreal maxHeight)
    {
        const QImage picture = figure.picture;
        QSizeF size(m_width, m_width * picture.height() / picture.width());
        if (size.height() > maxHeight)
            size = QSizeF(maxHeight * picture.width() / picture.height(), maxHeight);
        m_blocks.push_back({size.height(), false, false, [picture, size](QPainter &painter, const QRectF &rect) {
                                painter.save();
                                // The pixels go into the file as they are: no lossy compression.
                                painter.setRenderHint(QPainter::LosslessImageRendering, true);
                                painter.drawImage(QRectF(rect.topLeft(), size), picture);
                                painter.setPen(QPen(RuleColour, 0.8));
                                painter.setBrush(Qt::NoBrush);
                                painter.drawRect(QRectF(rect.topLeft(), size));
                                painter.restore();
                            }});
        spacer(6);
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
        caption(text);
    }

    void spacer(qreal height) { m_blocks.push_back({height, false, true, {}}); }

private:
    QFontMetricsF metrics(const QFont &f) const { return QFontMetricsF(f, &m_device); }

    void addText(const QString &text, const QFont &f, qreal below)
    {
        const QString shown = metrics(f).elidedText(text, Qt::ElideRight, m_width);
        const qreal height = metrics(f).height() + below;
        m_blocks.push_back({height, true, false, [f, shown](QPainter &painter, const QRectF &rect) {
                                painter.setFont(f);
                                painter.setPen(Qt::black);
                                painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop, shown);
                            }});
    }

    // Text wrapped at the width, never cut.
    void paragraph(const QString &text, const QFont &f, qreal below)
    {
        const QRectF bounds =
            metrics(f).boundingRect(QRectF(0, 0, m_width, 10000), Qt::AlignLeft | Qt::TextWordWrap, text);
        m_blocks.push_back({bounds.height() + below, false, false, [f, text](QPainter &painter, const QRectF &rect) {
                                painter.setFont(f);
                                painter.setPen(Qt::black);
                                painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
                            }});
    }

    void caption(const QString &text)
    {
        const QFont f = m_fonts.small;
        const QRectF bounds =
            metrics(f).boundingRect(QRectF(0, 0, m_width, 1000), Qt::AlignLeft | Qt::TextWordWrap, text);
        m_blocks.push_back({bounds.height() + 4, false, false, [f, text](QPainter &painter, const QRectF &rect) {
                                painter.setFont(f);
                                painter.setPen(QColor(60, 60, 60));
                                painter.drawText(rect.adjusted(0, 2, 0, 0), Qt::AlignLeft | Qt::TextWordWrap, text);
                            }});
    }

    // A row of the quantity tables; a cell too long for its column wraps between words,
    // so nothing is left out.
    void tableRow(const std::array<QString, 4> &cells, const QFont &f, bool isHeader, const ColumnShares &columns)
    {
        const std::array<QString, 4> shown = cells;
        qreal textHeight = metrics(f).height();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const QRectF bounds = metrics(f).boundingRect(QRectF(0, 0, m_width * columns[i] - 2 * CellPadding, 10000),
                                                          Qt::AlignLeft | Qt::TextWordWrap, cells[i]);
            textHeight = std::max(textHeight, bounds.height());
        }
        const qreal height = textHeight + 4;
        m_blocks.push_back(
            {height, isHeader, false, [f, shown, isHeader, columns](QPainter &painter, const QRectF &rect) {
                 if (isHeader)
                     painter.fillRect(rect, HeaderShade);
                 painter.setFont(f);
                 painter.setPen(Qt::black);
                 qreal x = rect.left();
                 for (std::size_t i = 0; i < shown.size(); ++i) {
                     const qreal w = rect.width() * columns[i];
                     painter.drawText(QRectF(x + CellPadding, rect.top(), w - 2 * CellPadding, rect.height()),
                                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, shown[i]);
                     x += w;
                 }
                 painter.setPen(QPen(RuleColour, 0.5));
                 painter.drawLine(rect.bottomLeft(), rect.bottomRight());
             }});
    }

    // The map's greys as one continuous bar from 100 % to 300 % of MAC, as the map shades
    // them, with a tick and a label at each of its levels, and a white box for the
    // concentrations below MAC.
    void greyBar()
    {
        const QFont f = m_fonts.small;
        const qreal textHeight = metrics(f).height();
        const qreal barHeight = 9;
        const qreal height = barHeight + 3 + textHeight + 6;
        const qreal barWidth = m_width * 0.5;
        m_blocks.push_back({height, true, false, [f, barWidth, barHeight](QPainter &painter, const QRectF &rect) {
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
        m_blocks.push_back({height, true, false, [f, crosses](QPainter &painter, const QRectF &rect) {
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
        m_blocks.push_back({height, true, false, [f, barWidth, end](QPainter &painter, const QRectF &rect) {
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
                                painter.drawText(QRectF(left - 20, textTop, 40, textHeight),
                                                 Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("0"));
                                painter.drawText(QRectF(left + barWidth - 60, textTop, 120, textHeight),
                                                 Qt::AlignHCenter | Qt::AlignTop, end);
                            }});
    }

    QPagedPaintDevice &m_device;
    qreal m_width;
    Fonts m_fonts;
    std::vector<Block> m_blocks;
};

// The page of each block and its top on that page.
struct Placement
{
    int page = 0;
    qreal top = 0;
};

std::vector<Placement> paginate(const std::vector<Block> &blocks, qreal bodyHeight)
{
    std::vector<Placement> placements(blocks.size());
    int page = 0;
    qreal y = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block &block = blocks[i];
        if (block.spacer && y == 0) {
            placements[i] = {page, 0};
            continue;
        }
        qreal needed = block.height;
        if (i == 0 || !blocks[i - 1].keepWithNext) {
            // A heading, a table's header row or a legend goes where the block after it goes.
            for (std::size_t j = i; j + 1 < blocks.size() && blocks[j].keepWithNext; ++j)
                needed += blocks[j + 1].height;
        }
        if (y > 0 && y + needed > bodyHeight) {
            ++page;
            y = 0;
            if (block.spacer) {
                placements[i] = {page, 0};
                continue;
            }
        }
        placements[i] = {page, y};
        y += block.height;
    }
    return placements;
}

void paintFooter(QPainter &painter, const QSizeF &content, const QString &programName, int page, int pages)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8);
    painter.setFont(f);
    const QRectF footer(0, content.height() - FooterHeight + 8, content.width(), FooterHeight - 8);
    painter.setPen(QPen(RuleColour, 0.6));
    painter.drawLine(footer.topLeft(), footer.topRight());
    painter.setPen(Qt::black);
    painter.drawText(footer, Qt::AlignLeft | Qt::AlignBottom, programName);
    painter.drawText(footer, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("Page %1 of %2").arg(page).arg(pages));
}

} // namespace

QMarginsF ReportMargins()
{
    return {16, 14, 16, 12};
}

QPageLayout ReportPageLayout(const QPageSize &paper)
{
    return QPageLayout(paper, QPageLayout::Portrait, ReportMargins(), QPageLayout::Millimeter);
}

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
    const QSizeF content(device.width(), device.height());
    const qreal bodyHeight = bodyHeightOf(content);

    Flow flow(device, content.width());
    flow.header(data);
    flow.heading(QStringLiteral("Source parameters"));
    flow.quantityTable(InputRows(data));
    flow.heading(QStringLiteral("Characteristic quantities"));
    flow.quantityTable(ResultRows(data));
    flow.spacer(4);
    flow.sentences(ResultExplanations(data));
    flow.heading(QStringLiteral("Checks"));
    flow.findings(CheckLines(data));
    flow.heading(QStringLiteral("Concentration profile"));
    flow.summary(ProfileSummaryLines(data));
    flow.heading(QStringLiteral("Calculation log"));
    std::vector<QString> logLines;
    for (const std::string &line : data.logLines)
        logLines.push_back(QString::fromStdString(line));
    flow.log(logLines);
    flow.heading(QStringLiteral("Concentration chart"));
    flow.chart(figures.chart);
    flow.heading(QStringLiteral("Concentration map"));
    flow.map(figures.map, bodyHeight * MapHeightShare);
    flow.heading(QStringLiteral("Appendix: values at full precision"));
    flow.sentences({QStringLiteral("Every input and result as the program stores and computes with it, to the "
                                   "digits the results page shows, for whoever checks the arithmetic.")});
    flow.quantityTable(FullPrecisionRows(data), LongValueColumns);
    const std::vector<Block> blocks = flow.take();
    const std::vector<Placement> placements = paginate(blocks, bodyHeight);
    const int pages = placements.empty() ? 1 : placements.back().page + 1;

    QPainter painter;
    if (!painter.begin(&device))
        throw std::runtime_error("the document could not be started");
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The footer names the program and its version as its version block does.
    const ExeFileInfo version = ReadVersionInfo();
    const QString programName = version.productName + QStringLiteral(" ") + version.productVersion;
    int page = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        while (placements[i].page > page) {
            paintFooter(painter, content, programName, page + 1, pages);
            if (!device.newPage())
                throw std::runtime_error("a new page could not be started");
            ++page;
        }
        if (blocks[i].paint)
            blocks[i].paint(painter, QRectF(0, placements[i].top, content.width(), blocks[i].height));
        if (progress)
            progress(static_cast<int>(i + 1), static_cast<int>(blocks.size()));
    }
    paintFooter(painter, content, programName, page + 1, pages);
    if (!painter.end())
        throw std::runtime_error("the document could not be finished");
    return pages;
}

} // namespace talvex::report
