#pragma once

// The page flow every report of the program is laid out with. A report is a column of
// blocks, each as wide as the page's printable area and of a height known before anything
// is painted; the flow lays them down the pages, starts a new page where a block does not
// fit any more, keeps a block marked "keep with next" on the page of the block after it
// (a heading, a table's header row, a legend), and paints every page's footer: the
// program's name and version, and "Page N of M".
//
// The look is set here once: the fonts, the greys of rules and shaded rows, the footer,
// the gaps and the cell padding. A report builds its document from the kinds of block
// below (lines, wrapped paragraphs, headings, tables whose cells wrap, labelled lines,
// pictures) and adds blocks of its own for what only it draws.
//
// Everything is laid out on a device set to ReportDpi (report/pagesetup.h).

#include "report/pagesetup.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPicture>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <vector>

class QPaintDevice;
class QPagedPaintDevice;
class QPainter;

namespace talvex::report {

// The room at the bottom of every page that the footer takes.
inline constexpr qreal FooterHeight = 26;
// The gap above a heading.
inline constexpr qreal SectionGap = 10;
// The room between a table cell's text and the cell's sides.
inline constexpr qreal CellPadding = 4;

// The lines under headings, table rows and pictures, and above the footer.
inline constexpr QColor RuleColour(170, 170, 170);
// The shade behind a table's header row.
inline constexpr QColor HeaderShade(232, 232, 232);
// The text of captions under figures.
inline constexpr QColor CaptionColour(60, 60, 60);

struct PageFonts
{
    QFont title;
    QFont heading;
    QFont body;
    QFont bold;
    QFont small; // captions, legends, small tables and the footer
    QFont smallBold;
    QFont mono; // the calculation's log
};

// The reports' fonts: the families of the program's windows, whose metric-compatible free
// faces fontconfig finds and the PDF embeds.
PageFonts reportFonts();

// The height of the part of a page whose printable area is `content` that blocks may fill:
// all of it but the footer.
qreal bodyHeightOf(QSizeF content);

// One piece of the flow: painted at the full content width, `height` high.
struct Block
{
    qreal height = 0;
    bool keepWithNext = false; // starts a page together with the block after it
    bool spacer = false;       // dropped at the top of a page
    std::function<void(QPainter &, const QRectF &)> paint;
};

// A line of a label and its text, as the profile summary shows them.
struct SummaryLine
{
    QString label;
    QString text;
};

// Where a table's columns go, as shares of the content width.
using ColumnShares = std::vector<qreal>;

// Builds the blocks of a document for a page whose printable area is `content`, measuring
// text on `device`.
class PageFlow
{
public:
    PageFlow(const QPaintDevice &device, QSizeF content);

    qreal width() const { return m_content.width(); }
    // The height blocks may fill on one page.
    qreal bodyHeight() const { return bodyHeightOf(m_content); }
    const PageFonts &fonts() const { return m_fonts; }
    QFontMetricsF metrics(const QFont &font) const;

    // A block of the report's own.
    void add(Block block);
    // Marks the last block to stay on the page of the block after it.
    void keepWithNext();
    // Room between blocks, dropped at the top of a page.
    void spacer(qreal height);

    // One line, cut at the width where it is longer; it keeps with what follows.
    void line(const QString &text, const QFont &font, qreal below);
    // Text wrapped at the width, never cut.
    void paragraph(const QString &text, const QFont &font, qreal below);
    // A figure's caption: small grey text, wrapped.
    void caption(const QString &text);
    // A section's heading with a rule under it, after a gap; it keeps with what follows.
    void heading(const QString &text);
    // A table: the first row is its header, kept with the row after it, on a shade; a
    // cell too long for its column wraps between words, so nothing is left out.
    void table(const std::vector<std::vector<QString>> &rows, const ColumnShares &columns);
    // The same in the given fonts, for tables of many columns.
    void table(const std::vector<std::vector<QString>> &rows, const ColumnShares &columns, const QFont &cells,
               const QFont &header);
    // A row of a table as `table` draws it; `header` shades it and keeps it with the next.
    void tableRow(const std::vector<QString> &cells, const ColumnShares &columns, const QFont &font, bool header);
    // Bold labels in a column of `labelWidth` and their texts beside them, cut in the
    // middle where they are too long.
    void labelledLines(const std::vector<SummaryLine> &lines, qreal labelWidth);
    // Lines of the fixed-pitch font, one block each, cut at the width.
    void verbatim(const std::vector<QString> &lines);
    // A vector drawing of `size`, its origin at the block's top left.
    void drawing(const QPicture &picture, QSizeF size);
    // A picture as wide as the page, or as high as `maxHeight` where that is less, in a
    // frame; its pixels go into the file as they are (no lossy compression). Returns the
    // size it takes on the page.
    QSizeF image(const QImage &picture, qreal maxHeight);

    std::vector<Block> take() { return std::move(m_blocks); }

private:
    const QPaintDevice &m_device;
    QSizeF m_content;
    PageFonts m_fonts;
    std::vector<Block> m_blocks;
};

// The page of a block and its top on that page.
struct Placement
{
    int page = 0;
    qreal top = 0;
};

// Lays the blocks down pages whose body is `bodyHeight` high.
std::vector<Placement> paginate(const std::vector<Block> &blocks, qreal bodyHeight);

// Paints the blocks onto a device set to ReportDpi, starting on its current page, with
// every page's footer; returns the number of pages. `progress` is told (blocks painted,
// blocks in all) as it goes. Throws std::runtime_error when the device fails.
int paintPages(QPagedPaintDevice &device, const std::vector<Block> &blocks,
               const std::function<void(int, int)> &progress = {});

} // namespace talvex::report
