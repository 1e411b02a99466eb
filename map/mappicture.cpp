#include "map/mappicture.h"

#include "map/classtiles.h"
#include "map/parallel.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace talvex::map {

namespace {

constexpr QRgb White = 0xffffffff;
constexpr QRgb Black = 0xff000000;
constexpr QRgb Red = 0xffff0000;
constexpr QRgb Lime = 0xff00ff00;
constexpr QRgb Blue = 0xff0000ff;

// Vector code elsewhere in the process (the toolkit's own fills and blends) may leave the
// upper halves of the AVX registers dirty. Until that state is cleared, every SSE
// instruction of the evaluation pays a transition penalty, which made the map several
// times slower after a fill of the picture. Clearing it costs a few cycles per painted
// block.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void ZeroUpperAvx()
{
    _mm256_zeroupper();
}

void ClearVectorUpperState()
{
    static const bool hasAvx = __builtin_cpu_supports("avx");
    if (hasAvx)
        ZeroUpperAvx();
}
#else
void ClearVectorUpperState() {}
#endif

// Sets a pixel given in picture coordinates in the part of the picture `target` holds.
// Pixels outside the picture are left alone, as a canvas does: the crosses and the scale
// loops may reach one step beyond an edge.
class PartOfPicture
{
public:
    PartOfPicture(QImage &target, QPoint origin, const MapGeometry &geometry)
        : m_target(target)
        , m_origin(origin)
        , m_picture(geometry.size())
    {
    }
    void set(int x, int y, QRgb colour)
    {
        if (x < 0 || y < 0 || x >= m_picture.width() || y >= m_picture.height())
            return;
        x -= m_origin.x();
        y -= m_origin.y();
        if (x >= 0 && y >= 0 && x < m_target.width() && y < m_target.height())
            reinterpret_cast<QRgb *>(m_target.scanLine(y))[x] = colour;
    }
    // The part of the picture the target holds.
    QRect area() const { return {m_origin, m_target.size()}; }

private:
    QImage &m_target;
    QPoint m_origin;
    QSize m_picture;
};

// Column of a distance in metres at K metres per pixel, truncated toward zero; nullopt
// when it lies so far out that no arm of a cross can reach the picture.
std::optional<int> MarkColumn(float distance, int metresPerPixel, int width)
{
    const long double column = Margin + std::trunc(static_cast<long double>(distance) / metresPerPixel);
    if (!(column > -10.0L && column < width + 10.0L))
        return std::nullopt;
    return static_cast<int>(column);
}

// Text with its cell filled in the background colour, top-left corner at pos; width is
// the text's advance in the painter's font (measuring a text lays it out, which costs as
// much as drawing it, so it is measured once).
void PaintText(QPainter &painter, QPoint pos, const QString &text, int width, QColor foreground, QColor background)
{
    const QFontMetrics metrics = painter.fontMetrics();
    painter.fillRect(QRect(pos, QSize(width, metrics.height())), background);
    painter.setPen(foreground);
    painter.drawText(pos.x(), pos.y() + metrics.ascent(), text);
}

// A painter that draws in picture coordinates into the part the target holds.
void BeginInPicture(QPainter &painter, QImage &target, QPoint origin, const QFont &font)
{
    painter.begin(&target);
    painter.translate(-origin);
    painter.setFont(font);
}

// An upper bound of the width of any decimal number up to `largest`.
int WidestNumber(const QFontMetrics &metrics, long long largest)
{
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, metrics.horizontalAdvance(QLatin1Char(c)));
    return digit * static_cast<int>(QString::number(largest).size()) + 1;
}

} // namespace

QRgb ClassColour(int colourClass)
{
    return ClassIndexColour(static_cast<std::uint8_t>(std::clamp(colourClass, WhiteClass, DarkestClass) - WhiteClass));
}

QFont ScaleFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QFont LegendFont()
{
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void PaintMarks(QImage &target, const MapGeometry &geometry, float xm, float xmn, QPoint origin)
{
    struct Cross
    {
        std::optional<int> column;
        QRgb colour;
    };
    const int width = geometry.width();
    const int k = geometry.metresPerPixel;
    // The order matters where crosses share pixels: the later one wins.
    const std::array<Cross, 3> crosses{{
        {MarkColumn(xmn, k, width), Lime},
        {MarkColumn(xm, k, width), Red},
        {Margin, Blue},
    }};
    PartOfPicture picture(target, origin, geometry);
    const int centre = geometry.centre();
    if (!picture.area().intersects(QRect(-20, centre - 5, width + 40, 11)))
        return;
    for (int a = 1; a <= 5; ++a) {
        for (int b = 1; b <= 5; ++b) {
            for (const Cross &cross : crosses) {
                if (!cross.column)
                    continue;
                const int x = *cross.column;
                picture.set(x, centre - b, cross.colour);
                picture.set(x, centre + b, cross.colour);
                picture.set(x - a, centre, cross.colour);
                picture.set(x + a, centre, cross.colour);
            }
        }
    }
}

void PaintScales(QImage &target, const MapGeometry &geometry, const QFont &font, QPoint origin)
{
    PartOfPicture picture(target, origin, geometry);
    const QRect area = picture.area();
    const int width = geometry.width();
    const int height = geometry.height();
    const int k = geometry.metresPerPixel;
    const QFontMetrics metrics(font, &target);
    const int textHeight = metrics.height();

    // Only the lines and labels that can reach the target are drawn; where two labels
    // overlap, the order below decides which stays on top, so a label is drawn whenever any
    // of its neighbours reaching the target would be.
    const bool reachesTop = area.top() < 6 + textHeight;
    const int labelReach = WidestNumber(metrics, static_cast<long long>(width) * k);
    const bool reachesLeft = area.left() < 6 + labelReach;
    if (!reachesTop && !reachesLeft)
        return;
    QPainter painter;
    BeginInPicture(painter, target, origin, font);

    if (reachesTop) {
        // Right to left, so where two labels overlap the one further left stays on top.
        const int first = std::min(width, area.right() + labelReach);
        const int last = std::max(0, area.left() - labelReach);
        for (int col = first; col >= last; --col) {
            picture.set(col, 0, Black);
            const int d = col - Margin;
            if (d < 0 || d % 50 != 0)
                continue;
            for (int row = 1; row <= 3; ++row)
                picture.set(col, row, Black);
            const QString text = QString::number(static_cast<long long>(d) * k);
            const int textWidth = metrics.horizontalAdvance(text);
            const int left = col - textWidth / 2;
            if (left + textWidth < width)
                PaintText(painter, QPoint(left, 6), text, textWidth, Qt::black, Qt::white);
        }
    }

    if (reachesLeft) {
        const int centre = geometry.centre();
        const int rowsEachSide = geometry.rowsEachSide();
        const int first = std::min(height, area.bottom() + textHeight);
        const int last = std::max(0, area.top() - textHeight);
        for (int row = first; row >= last; --row) {
            picture.set(0, row, Black);
            const int d = row - centre;
            if (d % 50 != 0 || std::abs(d) > rowsEachSide)
                continue;
            for (int col = 1; col <= 3; ++col)
                picture.set(col, row, Black);
            const QString text = QString::number(static_cast<long long>(std::abs(d)) * k);
            const int top = row - textHeight / 2;
            if (top + textHeight < height)
                PaintText(painter, QPoint(6, top), text, metrics.horizontalAdvance(text), Qt::black, Qt::white);
        }
    }
}

QImage EmptyMapPicture()
{
    QImage picture(105, 105, QImage::Format_RGB32);
    picture.fill(White);
    return picture;
}

QString ScaleLegendText(int metresPerPixel)
{
    return QStringLiteral(" 1 pixel = %1 m ").arg(metresPerPixel);
}

void PaintLegend(QImage &target, const QFont &font, int metresPerPixel, QPoint origin)
{
    struct Entry
    {
        int top;
        QString text;
        QColor foreground;
        QColor background;
    };
    std::vector<Entry> entries{
        {20, QStringLiteral("  100% of MAC "), Qt::red, QColor::fromRgb(ClassColour(100))},
        {35, QStringLiteral(" >300% of MAC "), Qt::red, QColor::fromRgb(ClassColour(300))},
        {50, QStringLiteral(" Source       "), Qt::black, QColor::fromRgb(Blue)},
        {65, QStringLiteral(" Xm           "), Qt::black, QColor::fromRgb(Red)},
        {80, QStringLiteral(" Xmn          "), Qt::black, QColor::fromRgb(Lime)},
    };
    if (metresPerPixel > 1)
        entries.push_back({95, ScaleLegendText(metresPerPixel), Qt::black, Qt::white});

    const QFontMetrics metrics(font, &target);
    std::vector<int> widths;
    for (const Entry &entry : entries)
        widths.push_back(metrics.horizontalAdvance(entry.text));
    const int widest = *std::max_element(widths.begin(), widths.end());
    const QRect legend(Margin, entries.front().top, widest,
                       entries.back().top + metrics.height() - entries.front().top);
    if (!QRect(origin, target.size()).intersects(legend))
        return;

    QPainter painter;
    BeginInPicture(painter, target, origin, font);
    for (std::size_t i = 0; i < entries.size(); ++i)
        PaintText(painter, QPoint(Margin, entries[i].top), entries[i].text, widths[i], entries[i].foreground,
                  entries[i].background);
}

MapPicture::MapPicture(const CalculationData &data, const MapGeometry &geometry)
    : MapPicture(data, data.source.MAC, geometry)
{
}

MapPicture::MapPicture(const CalculationData &data, float mac, const MapGeometry &geometry)
    : m_geometry(geometry)
    , m_field(data.profile, data.source.U, mac, geometry.metresPerPixel)
    , m_xm(data.results.Xm)
    , m_xmn(data.results.Xmn)
    , m_scaleFont(ScaleFont())
    , m_legendFont(LegendFont())
{
}

namespace {

// The part of the map a target holds: the rows of the target above the axis (offsets
// centre - row) and below it (offsets row - centre + 1), the offsets they show together,
// and the map's columns.
struct MapBand
{
    int firstAbove = 0;
    int endAbove = 0;
    int firstBelow = 0;
    int endBelow = 0;
    int firstOffset = INT_MAX;
    int endOffset = 0;
    int firstColumn = 0;
    int endColumn = 0;

    bool empty() const { return firstOffset >= endOffset || firstColumn >= endColumn; }
    int columns() const { return endColumn - firstColumn; }
    int offsets() const { return endOffset - firstOffset; }
    // The rectangle of the picture it covers.
    QRect rect() const
    {
        const int top =
            std::min(firstAbove < endAbove ? firstAbove : INT_MAX, firstBelow < endBelow ? firstBelow : INT_MAX);
        const int bottom = std::max(firstAbove < endAbove ? endAbove : 0, firstBelow < endBelow ? endBelow : 0);
        return QRect(QPoint(Margin + firstColumn, top), QPoint(Margin + endColumn - 1, bottom - 1));
    }
};

MapBand mapBandOf(const QRect &area, const MapGeometry &geometry, int lastColumn)
{
    const int centre = geometry.centre();
    MapBand band;
    band.firstAbove = std::max(area.top(), Margin);
    band.endAbove = std::min(area.bottom() + 1, centre);
    band.firstBelow = std::max(area.top(), centre);
    band.endBelow = std::min(area.bottom() + 1, centre + geometry.rowsEachSide());
    if (band.firstAbove < band.endAbove) {
        band.firstOffset = std::min(band.firstOffset, centre - (band.endAbove - 1));
        band.endOffset = std::max(band.endOffset, centre - band.firstAbove + 1);
    }
    if (band.firstBelow < band.endBelow) {
        band.firstOffset = std::min(band.firstOffset, band.firstBelow - centre + 1);
        band.endOffset = std::max(band.endOffset, band.endBelow - centre + 1);
    }
    band.firstColumn = std::max(1, area.left() - Margin);
    band.endColumn = std::min(lastColumn + 1, area.right() + 1 - Margin);
    return band;
}

// The band's classes column by column, each column's in a row of bytes, in whole tiles
// (the last ones padded with white).
struct ColumnClasses
{
    int tiledColumns = 0;
    std::ptrdiff_t stride = 0;
    std::unique_ptr<std::uint8_t[]> classes;
    int longestHead = 0; // offsets before the white tail of the column where it comes last

    std::uint8_t *column(int i) const { return classes.get() + i * stride; }
};

ColumnClasses evaluateColumns(const MapField &field, const MapBand &band, int threads)
{
    ColumnClasses result;
    const int columns = band.columns();
    result.tiledColumns = (columns + ClassTileSize - 1) / ClassTileSize * ClassTileSize;
    result.stride = (band.offsets() + ClassTileSize - 1) / ClassTileSize * ClassTileSize;
    result.classes =
        std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(result.tiledColumns * result.stride));
    std::vector<int> heads(static_cast<std::size_t>(result.tiledColumns)); // per column: offsets before its white tail
    // Pieces of a few dozen columns: small enough to share the work evenly between the
    // threads, large enough that taking one costs nothing.
    constexpr int PieceColumns = 64;
    ParallelFor((result.tiledColumns + PieceColumns - 1) / PieceColumns, threads, [&](int piece) {
        ClearVectorUpperState();
        const int first = piece * PieceColumns;
        const int end = std::min(result.tiledColumns, first + PieceColumns);
        for (int i = first; i < end; ++i) {
            std::uint8_t *column = result.column(i);
            const int head =
                i < columns ? field.classColumn(band.firstColumn + i, band.firstOffset, band.endOffset, column) : 0;
            std::fill(column + head, column + result.stride, std::uint8_t{0});
            heads[static_cast<std::size_t>(i)] = head;
        }
    });
    result.longestHead = *std::max_element(heads.begin(), heads.end());
    return result;
}

// The band's pixels from its classes, sixteen offsets at a time, both rows of an offset
// together, from tiles of sixteen columns turned over into rows.
void composeRows(QImage &target, const QRect &area, int centre, const MapBand &band, const ColumnClasses &classes,
                 int threads)
{
    const int columns = band.columns();
    const int offsets = band.offsets();
    const int tiledColumns = classes.tiledColumns;
    uchar *const bits = target.bits();
    const qsizetype bytesPerLine = target.bytesPerLine();
    const auto rowPixels = [&](int row) {
        // Picture column Margin + column is target column Margin + column - area.left().
        return reinterpret_cast<QRgb *>(bits + (row - area.top()) * bytesPerLine)
               + (Margin + band.firstColumn - area.left());
    };
    ParallelFor(static_cast<int>(classes.stride / ClassTileSize), threads, [&](int piece) {
        ClearVectorUpperState();
        const int first = piece * ClassTileSize;
        const int rows = std::min(offsets - first, ClassTileSize);
        // The piece's classes row by row, turned over from the columns a tile at a time.
        std::vector<std::uint8_t> rowClasses;
        if (first < classes.longestHead) {
            rowClasses.resize(static_cast<std::size_t>(ClassTileSize) * tiledColumns);
            for (int tile = 0; tile < columns; tile += ClassTileSize)
                TransposeTile(classes.column(tile) + first, classes.stride, rowClasses.data() + tile, tiledColumns);
        }
        for (int k = 0; k < rows; ++k) {
            const int offset = band.firstOffset + first + k;
            const int above = centre - offset;
            const int below = centre + offset - 1;
            QRgb *upper = above >= band.firstAbove && above < band.endAbove ? rowPixels(above) : nullptr;
            QRgb *lower = below >= band.firstBelow && below < band.endBelow ? rowPixels(below) : nullptr;
            if (!upper)
                std::swap(upper, lower);
            if (!upper)
                continue;
            if (first + k >= classes.longestHead) {
                std::fill(upper, upper + columns, White);
                if (lower)
                    std::fill(lower, lower + columns, White);
            } else {
                ComposeRow(rowClasses.data() + static_cast<std::ptrdiff_t>(k) * tiledColumns, columns, upper, lower);
            }
        }
    });
}

} // namespace

QRect MapPicture::paintClasses(QImage &target, QPoint origin, int threads) const
{
    // Each offset is evaluated once, for the row above the axis and the row below alike,
    // and every pixel of the painted rectangle is written once: first the classes, column
    // by column (each column's walk stops at its white tail), then the picture, row by row.
    const QRect area(origin, target.size());
    const MapBand band = mapBandOf(area, m_geometry, m_field.lastColumn());
    if (band.empty())
        return {};
    const ColumnClasses classes = evaluateColumns(m_field, band, threads);
    composeRows(target, area, m_geometry.centre(), band, classes, threads);
    return band.rect().translated(-origin);
}

// Fills the target white outside `painted` (in target coordinates).
static void FillWhiteAround(QImage &target, const QRect &painted)
{
    if (painted.isEmpty()) {
        target.fill(White);
        return;
    }
    const int width = target.width();
    for (int row = 0; row < target.height(); ++row) {
        QRgb *pixels = reinterpret_cast<QRgb *>(target.scanLine(row));
        if (row < painted.top() || row > painted.bottom()) {
            std::fill(pixels, pixels + width, White);
        } else {
            std::fill(pixels, pixels + painted.left(), White);
            std::fill(pixels + painted.right() + 1, pixels + width, White);
        }
    }
}

void MapPicture::render(QImage &target, QPoint origin, int threads) const
{
    FillWhiteAround(target, paintClasses(target, origin, threads));
    PaintMarks(target, m_geometry, m_xm, m_xmn, origin);
    PaintScales(target, m_geometry, m_scaleFont, origin);
    PaintLegend(target, m_legendFont, m_geometry.metresPerPixel, origin);
}

QImage MapPicture::renderWhole(int threads) const
{
    QImage picture(m_geometry.size(), QImage::Format_RGB32);
    if (!picture.isNull())
        render(picture, QPoint(0, 0), threads);
    return picture;
}

} // namespace talvex::map
