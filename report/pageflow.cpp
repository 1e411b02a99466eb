/*
 * Lays out a printed report in two passes. PageFlow first builds a list of Blocks, each with a
 * height measured against the device's fonts and a closure that paints the block into a given
 * rectangle. paintPages then places the blocks on pages and paints them. Heights are fixed when a
 * block is added, using the content width, so they match only when the flow is built for the
 * device and content size that paintPages later uses. paginate breaks pages from heights and
 * keepWithNext flags alone, and paintPages adds a footer to each page.
 */
#include "report/pageflow.h"

#include "platform/version/versioninfo.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace talvex::report {
namespace {

QFont font(const QString &family, qreal points, bool bold = false)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

void paintFooter(QPainter &painter, const QSizeF &content, const QFont &font, const QString &programName, int page,
                 int pages)
{
    painter.setFont(font);
    // The footer fills the last FooterHeight of the content, less an 8-unit gap above its rule;
    // bodyHeightOf keeps this same strip free.
    const QRectF footer(0, content.height() - FooterHeight + 8, content.width(), FooterHeight - 8);
    painter.setPen(QPen(RuleColour, 0.6));
    painter.drawLine(footer.topLeft(), footer.topRight());
    painter.setPen(Qt::black);
    painter.drawText(footer, Qt::AlignLeft | Qt::AlignBottom, programName);
    // pages is the total known only after paginate, which is why paintPages draws footers itself
    // rather than adding them as blocks.
    painter.drawText(footer, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("Page %1 of %2").arg(page).arg(pages));
}

// How a text wraps in `room`: between words; but where one word alone is wider than the
// room (a long path, a unit without spaces), anywhere, so that nothing runs past the edge.
int wrapping(const QFontMetricsF &metrics, const QString &text, qreal room)
{
    // Static, so the pattern is compiled once for all calls.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // If a single word such as a long path is wider than the room, the whole text switches to
    // wrapping anywhere. "a b c" with short words keeps word wrapping.
    for (const QString &word : text.split(blanks, Qt::SkipEmptyParts)) {
        if (metrics.horizontalAdvance(word) > room)
            return Qt::TextWrapAnywhere;
    }
    return Qt::TextWordWrap;
}

} // namespace

PageFonts reportFonts()
{
    const QString sans = QStringLiteral("Arial");
    // Aggregate initialisation: the seven fonts go to the PageFonts members in declaration order,
    // so reordering either side changes which font each use gets.
    return {font(sans, 16, true),
            font(sans, 11, true),
            font(sans, 9),
            font(sans, 9, true),
            font(sans, 8),
            font(sans, 8, true),
            font(QStringLiteral("Courier New"), 8.5)};
}

qreal bodyHeightOf(QSizeF content)
{
    // The body is the content height less the footer strip; paginate breaks pages at this height.
    return content.height() - FooterHeight;
}

PageFlow::PageFlow(const QPaintDevice &device, QSizeF content)
    : m_device(device)
    , m_content(content)
    , m_fonts(reportFonts())
{
}

QFontMetricsF PageFlow::metrics(const QFont &font) const
{
    // Measuring against the paint device uses its resolution, so heights come out in the same
    // units the painter draws in.
    return QFontMetricsF(font, &m_device);
}

void PageFlow::add(Block block)
{
    m_blocks.push_back(std::move(block));
}

void PageFlow::keepWithNext()
{
    // On an empty flow this does nothing.
    if (!m_blocks.empty())
        m_blocks.back().keepWithNext = true;
}

void PageFlow::spacer(qreal height)
{
    // A spacer paints nothing, and paginate gives it no room at the top of a page.
    m_blocks.push_back({height, false, true, {}});
}

void PageFlow::line(const QString &text, const QFont &font, qreal below)
{
    // A single line never wraps: text wider than the content is cut at the right with an ellipsis.
    const QString shown = metrics(font).elidedText(text, Qt::ElideRight, width());
    const qreal height = metrics(font).height() + below;
    // A line is kept with the next block, so a one-line title is not left alone at the foot of a
    // page.
    m_blocks.push_back({height, true, false, [font, shown](QPainter &painter, const QRectF &rect) {
                            painter.setFont(font);
                            painter.setPen(Qt::black);
                            painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop, shown);
                        }});
}

void PageFlow::paragraph(const QString &text, const QFont &font, qreal below)
{
    const int wrap = wrapping(metrics(font), text, width());
    // The 10000-unit height only bounds the measuring rectangle; the result is the wrapped text's
    // real height, and below adds the gap under it.
    const QRectF bounds = metrics(font).boundingRect(QRectF(0, 0, width(), 10000), Qt::AlignLeft | wrap, text);
    m_blocks.push_back(
        {bounds.height() + below, false, false, [font, text, wrap](QPainter &painter, const QRectF &rect) {
             painter.setFont(font);
             painter.setPen(Qt::black);
             painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | wrap, text);
         }});
}

void PageFlow::caption(const QString &text)
{
    const QFont f = m_fonts.small;
    const int wrap = wrapping(metrics(f), text, width());
    const QRectF bounds = metrics(f).boundingRect(QRectF(0, 0, width(), 1000), Qt::AlignLeft | wrap, text);
    // Four units are added to the text height, and the painter shifts the caption down by 2 within
    // them.
    m_blocks.push_back({bounds.height() + 4, false, false, [f, text, wrap](QPainter &painter, const QRectF &rect) {
                            painter.setFont(f);
                            painter.setPen(CaptionColour);
                            painter.drawText(rect.adjusted(0, 2, 0, 0), Qt::AlignLeft | wrap, text);
                        }});
}

void PageFlow::heading(const QString &text)
{
    // The gap goes first as a spacer, so at the top of a page it vanishes and the heading starts
    // at y 0.
    spacer(SectionGap);
    const QFont f = m_fonts.heading;
    // The six extra units hold the rule, drawn 1 unit above the block's bottom, with the text kept
    // 4 units above the bottom.
    const qreal height = metrics(f).height() + 6;
    // Kept with the next block, so a heading moves to a new page together with the block after it.
    m_blocks.push_back({height, true, false, [f, text](QPainter &painter, const QRectF &rect) {
                            painter.setFont(f);
                            painter.setPen(Qt::black);
                            painter.drawText(rect.adjusted(0, 0, 0, -4), Qt::AlignLeft | Qt::AlignBottom, text);
                            painter.setPen(QPen(RuleColour, 0.8));
                            painter.drawLine(rect.bottomLeft() - QPointF(0, 1), rect.bottomRight() - QPointF(0, 1));
                        }});
}

void PageFlow::table(const std::vector<std::vector<QString>> &rows, const ColumnShares &columns)
{
    table(rows, columns, m_fonts.body, m_fonts.bold);
}

void PageFlow::table(const std::vector<std::vector<QString>> &rows, const ColumnShares &columns, const QFont &cells,
                     const QFont &header)
{
    // Row 0 is the header: it is drawn shaded in the header font and is kept with the first data
    // row.
    for (std::size_t r = 0; r < rows.size(); ++r)
        tableRow(rows[r], columns, r == 0 ? header : cells, r == 0);
}

void PageFlow::tableRow(const std::vector<QString> &cells, const ColumnShares &columns, const QFont &font, bool header)
{
    // Only as many cells as there are column shares are measured and drawn; extra cells or extra
    // shares are ignored.
    const std::size_t count = std::min(cells.size(), columns.size());
    qreal textHeight = metrics(font).height();
    std::vector<int> wraps;
    for (std::size_t i = 0; i < count; ++i) {
        // Shares are fractions of the content width. With a width of 500 and a share of 0.3, the
        // text gets 150 less twice CellPadding.
        const qreal room = width() * columns[i] - 2 * CellPadding;
        wraps.push_back(wrapping(metrics(font), cells[i], room));
        const QRectF bounds =
            metrics(font).boundingRect(QRectF(0, 0, room, 10000), Qt::AlignLeft | wraps.back(), cells[i]);
        // The row is as tall as its tallest wrapped cell, and never lower than one line of the
        // font.
        textHeight = std::max(textHeight, bounds.height());
    }
    m_blocks.push_back({textHeight + 4, header, false,
                        [font, cells, header, columns, count, wraps](QPainter &painter, const QRectF &rect) {
                            if (header)
                                painter.fillRect(rect, HeaderShade);
                            painter.setFont(font);
                            painter.setPen(Qt::black);
                            qreal x = rect.left();
                            for (std::size_t i = 0; i < count; ++i) {
                                const qreal w = rect.width() * columns[i];
                                painter.drawText(
                                    QRectF(x + CellPadding, rect.top(), w - 2 * CellPadding, rect.height()),
                                    Qt::AlignLeft | Qt::AlignVCenter | wraps[i], cells[i]);
                                x += w;
                            }
                            painter.setPen(QPen(RuleColour, 0.5));
                            painter.drawLine(rect.bottomLeft(), rect.bottomRight());
                        }});
}

void PageFlow::labelledLines(const std::vector<SummaryLine> &lines, qreal labelWidth)
{
    const QFont bold = m_fonts.bold;
    const QFont body = m_fonts.body;
    // Every labelled line has one fixed height. The value is cut in the middle rather than
    // wrapped, so both ends of a long path stay visible.
    const qreal height = metrics(body).height() + 4;
    for (const SummaryLine &line : lines) {
        const QString label = line.label;
        const QString text = metrics(body).elidedText(line.text, Qt::ElideMiddle, width() - labelWidth);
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

void PageFlow::verbatim(const std::vector<QString> &lines)
{
    const QFont f = m_fonts.mono;
    // Uses lineSpacing rather than height, so consecutive monospaced lines sit at the font's
    // natural leading.
    const qreal height = metrics(f).lineSpacing();
    for (const QString &line : lines) {
        const QString text = metrics(f).elidedText(line, Qt::ElideRight, width() - CellPadding);
        m_blocks.push_back({height, false, false, [f, text](QPainter &painter, const QRectF &rect) {
                                painter.setFont(f);
                                painter.setPen(Qt::black);
                                painter.drawText(rect.adjusted(CellPadding, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                                 text);
                            }});
    }
}

void PageFlow::drawing(const QPicture &picture, QSizeF size)
{
    // The picture is painted at its own scale from the block's top-left corner; only the height of
    // size takes part in layout.
    m_blocks.push_back({size.height(), false, false, [picture](QPainter &painter, const QRectF &rect) {
                            painter.save();
                            painter.translate(rect.topLeft());
                            painter.drawPicture(0, 0, picture);
                            painter.restore();
                        }});
}

QSizeF PageFlow::image(const QImage &picture, qreal maxHeight)
{
    // The image is scaled to the full width first, then scaled down if it is taller than
    // maxHeight. A 1000x800 image in a width of 500 would be 400 high; with maxHeight 300, it
    // becomes 375x300.
    QSizeF size(width(), width() * picture.height() / picture.width());
    if (size.height() > maxHeight)
        size = QSizeF(maxHeight * picture.width() / picture.height(), maxHeight);
    m_blocks.push_back({size.height(), false, false, [picture, size](QPainter &painter, const QRectF &rect) {
                            painter.save();
                            painter.setRenderHint(QPainter::LosslessImageRendering, true);
                            painter.drawImage(QRectF(rect.topLeft(), size), picture);
                            painter.setPen(QPen(RuleColour, 0.8));
                            painter.setBrush(Qt::NoBrush);
                            painter.drawRect(QRectF(rect.topLeft(), size));
                            painter.restore();
                        }});
    // The caller gets the size actually used, which may be narrower than the content.
    return size;
}

std::vector<Placement> paginate(const std::vector<Block> &blocks, qreal bodyHeight)
{
    std::vector<Placement> placements(blocks.size());
    int page = 0;
    qreal y = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block &block = blocks[i];
        // A spacer at the top of a page takes no room, and y stays 0.
        if (block.spacer && y == 0) {
            placements[i] = {page, 0};
            continue;
        }
        qreal needed = block.height;
        // Only the first block of a keep-with-next chain adds up the whole chain. A heading of 20
        // kept with a row of 15 needs 35, so at y 480 of a 500-unit body it moves to the next
        // page.
        if (i == 0 || !blocks[i - 1].keepWithNext) {
            // A block kept with the next goes where the block after it goes.
            for (std::size_t j = i; j + 1 < blocks.size() && blocks[j].keepWithNext; ++j)
                needed += blocks[j + 1].height;
        }
        // The y > 0 test places a block at the top of a page even when it is taller than
        // bodyHeight, so each block moves the flow forward and pagination ends.
        if (y > 0 && y + needed > bodyHeight) {
            ++page;
            y = 0;
            // A spacer that caused the break goes to the top of the new page and takes no height.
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

int paintPages(QPagedPaintDevice &device, const std::vector<Block> &blocks,
               const std::function<void(int, int)> &progress)
{
    const QSizeF content(device.width(), device.height());
    const std::vector<Placement> placements = paginate(blocks, bodyHeightOf(content));
    // An empty flow still counts as one page, which gets only its footer.
    const int pages = placements.empty() ? 1 : placements.back().page + 1;

    QPainter painter;
    // A failed begin or page start throws std::runtime_error, and the caller then gets no page
    // count.
    if (!painter.begin(&device))
        throw std::runtime_error("the document could not be started");
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The footer names the program and its version as its version block does.
    const ExeFileInfo version = ReadVersionInfo();
    const QString programName = version.productName + QStringLiteral(" ") + version.productVersion;
    const QFont footerFont = reportFonts().small;
    int page = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // Before the first block of a later page, the current page gets its footer and the device
        // moves on to the next page.
        while (placements[i].page > page) {
            paintFooter(painter, content, footerFont, programName, page + 1, pages);
            if (!device.newPage())
                throw std::runtime_error("a new page could not be started");
            ++page;
        }
        // Spacers have no paint function and are skipped here, but they still count toward
        // progress.
        if (blocks[i].paint)
            blocks[i].paint(painter, QRectF(0, placements[i].top, content.width(), blocks[i].height));
        if (progress)
            progress(static_cast<int>(i + 1), static_cast<int>(blocks.size()));
    }
    // The last page's footer is painted after the loop, since no later block triggers it.
    paintFooter(painter, content, footerFont, programName, page + 1, pages);
    if (!painter.end())
        throw std::runtime_error("the document could not be finished");
    return pages;
}

} // namespace talvex::report
