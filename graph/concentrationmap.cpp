/*
 * Measures, checks and paints the concentration map into a QImage at one pixel per metre.
 * PaintWholeMap creates a white Format_RGB32 picture when none is given, then paints the lateral
 * offsets one pair of rows at a time, then the crosses, the scales and the legend, so each later
 * step draws over the earlier ones. Every map colour comes from one shared table built on first
 * use and indexed by class 99 .. 300. PreviewSize, SizeRefusal and HalfWidthRefusal are pure
 * helpers that size the preview and word the refusals; they touch no picture.
 */
#include "graph/concentrationmap.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace talvex::map {

namespace {

// Opaque ARGB values with the alpha byte at 0xff, the form Format_RGB32 stores, so they can be
// written straight into scan lines.
constexpr QRgb White = 0xffffffff;
constexpr QRgb Black = 0xff000000;
constexpr QRgb Red = 0xffff0000;
constexpr QRgb Lime = 0xff00ff00;
constexpr QRgb Blue = 0xff0000ff;

// The 202 colours, classes 99 .. 300.
struct ColourTable
{
    // Slot 0 holds class 99 and slot k - 99 holds class k, so the 202 slots cover 99 .. 300
    // exactly.
    std::array<QRgb, 202> colours{};
    ColourTable()
    {
        colours[0] = White;
        for (int k = 100; k <= 300; ++k) {
            // Worked: class 100 gives grey 210 and class 300 gives grey 10, so a higher share of
            // MAC is darker and no grey reaches pure white.
            const int grey = 310 - k;
            colours[static_cast<std::size_t>(k - 99)] = qRgb(grey, grey, grey);
        }
    }
    // No range check here: ClassColour clamps first, while PaintOffset passes PointClass's result
    // straight in.
    QRgb operator[](int colourClass) const { return colours[static_cast<std::size_t>(colourClass - 99)]; }
};

const ColourTable &Colours()
{
    // Built once, on the first call; C++ makes this initialisation thread-safe if several painting
    // threads reach it together.
    static const ColourTable table;
    return table;
}

// Vector code elsewhere in the process (the toolkit's own fills and blends) may leave the
// upper halves of the AVX registers dirty. Until that state is cleared, every SSE
// instruction of the evaluation pays a transition penalty, which made the map several
// times slower after a fill of the picture. Clearing it costs a few cycles per painted
// stretch.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void ZeroUpperAvx()
{
    _mm256_zeroupper();
}

void ClearVectorUpperState()
{
    // The CPU is queried once per process; vzeroupper is issued only where AVX exists, since it is
    // an AVX instruction.
    static const bool hasAvx = __builtin_cpu_supports("avx");
    if (hasAvx)
        ZeroUpperAvx();
}
#else
void ClearVectorUpperState() {}
#endif

// Pixels outside the picture are left alone, as a canvas does: the crosses and the scale
// loops may reach one step beyond an edge.
void SetPixel(QImage &picture, int x, int y, QRgb colour)
{
    // Writes one 32-bit pixel through the scan line, which assumes a 32-bit format such as the
    // Format_RGB32 that PaintWholeMap creates.
    if (x >= 0 && y >= 0 && x < picture.width() && y < picture.height())
        reinterpret_cast<QRgb *>(picture.scanLine(y))[x] = colour;
}

// Column of a distance in metres, truncated toward zero; nullopt when it lies so far
// out that no arm of a cross can reach the picture.
std::optional<int> MarkColumn(float distance, int width)
{
    // long double keeps a huge float distance from overflowing before the range test. Worked:
    // 123.9 m gives Margin + 123, and -0.7 m gives Margin. The negated test also sends NaN to
    // nullopt, and the ±10 window leaves room for the 5-pixel arms.
    const long double column = Margin + std::trunc(static_cast<long double>(distance));
    if (!(column > -10.0L && column < width + 10.0L))
        return std::nullopt;
    return static_cast<int>(column);
}

// Text with its cell filled in the background colour, top-left corner at pos.
void PaintText(QPainter &painter, QPoint pos, const QString &text, QColor foreground, QColor background)
{
    const QFontMetrics metrics = painter.fontMetrics();
    // The fill covers the text's advance and full line height, so the label is readable over grey.
    painter.fillRect(QRect(pos, QSize(metrics.horizontalAdvance(text), metrics.height())), background);
    painter.setPen(foreground);
    // drawText takes the baseline, so ascent is added to turn pos into the cell's top edge.
    painter.drawText(pos.x(), pos.y() + metrics.ascent(), text);
}

QString ByteText(std::int64_t bytes)
{
    // One decimal in powers of 1024, for example "1.5 GB".
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

QRgb ClassColour(int colourClass)
{
    // Classes below 99 come out white and classes above 300 the darkest grey, instead of reading
    // outside the table.
    return Colours()[std::clamp(colourClass, 99, 300)];
}

QSize PreviewSize(QSize picture, int scrollWidth)
{
    const int w1 = picture.width();
    const int h1 = picture.height();
    if (w1 <= 0 || h1 <= 0)
        return {0, 0};
    // Worked: a 1000 x 400 picture in a 300-wide box gives q = 3, w2 = 333 and h2 = 133, so the
    // preview is 666 x 266. For a 200-wide picture q = 0 is lifted to 1, and a box width of 0 or
    // less also uses q = 1.
    const int q = std::max(1, scrollWidth > 0 ? w1 / scrollWidth : 1);
    const int w2 = w1 / q;
    const auto h2 =
        static_cast<int>(static_cast<long double>(w2) / (static_cast<long double>(w1) / static_cast<long double>(h1)));
    return {2 * w2, 2 * h2};
}

std::optional<QString> SizeRefusal(QSize picture, QSize preview)
{
    const std::int64_t pixels =
        std::int64_t{picture.width()} * picture.height() + std::int64_t{preview.width()} * preview.height();
    if (pixels <= PixelBudget)
        return std::nullopt;
    const QLocale locale = QLocale::system();
    return QStringLiteral("The concentration map is not drawn: at %1 x %2 pixels it would need %3 of memory "
                          "together with its preview, more than the %4 this program allows for a map. "
                          "A higher maximum acceptable concentration (MAC) gives a shorter and narrower zone "
                          "above it and a smaller map.")
        .arg(locale.toString(picture.width()), locale.toString(picture.height()), ByteText(pixels * 4),
             ByteText(PixelBudget * 4));
}

QString HalfWidthRefusal(int profileLength, int largestHalfWidth)
{
    const QLocale locale = QLocale::system();
    return QStringLiteral("The concentration map is not drawn: the zone above MAC reaches more than %1 m to each "
                          "side of the axis over its %2 m, so the picture would need more than the %3 of memory "
                          "this program allows for a map. A higher maximum acceptable concentration (MAC) gives "
                          "a shorter and narrower zone above it and a smaller map.")
        .arg(locale.toString(std::max(0, largestHalfWidth)), locale.toString(profileLength), ByteText(PixelBudget * 4));
}

void PaintOffset(QImage &picture, const MapGeometry &geometry, const ConcentrationProfile &profile, float windVelocity,
                 double macPer100, int y, int firstDistance, int endDistance, WorkingValues &working)
{
    ClearVectorUpperState();
    // Offset y fills rows centre - y and centre + y - 1, so y = 1 covers the centre row and the
    // row above it. Ymax offsets fill 2 * Ymax rows.
    auto *above = reinterpret_cast<QRgb *>(picture.scanLine(geometry.centre() - y));
    auto *below = reinterpret_cast<QRgb *>(picture.scanLine(geometry.centre() + y - 1));
    const ColourTable &colours = Colours();
    for (int i = firstDistance; i < endDistance; ++i) {
        const QRgb colour = colours[PointClass(profile, windVelocity, macPer100, i, y, working)];
        // Distance i lands in column Margin + i; both rows get the same colour because the zone is
        // symmetric about the axis.
        above[Margin + i] = colour;
        below[Margin + i] = colour;
    }
}

void PaintMarks(QImage &picture, const MapGeometry &geometry, float xm, float xmn)
{
    struct Cross
    {
        std::optional<int> column;
        QRgb colour;
    };
    // The order matters where crosses share pixels: the later one wins.
    const std::array<Cross, 3> crosses{{
        {MarkColumn(xmn, picture.width()), Lime},
        {MarkColumn(xm, picture.width()), Red},
        {Margin, Blue},
    }};
    const int centre = geometry.centre();
    // Each arm reaches 5 pixels from the cross's centre, which is never painted, so the map's own
    // colour stays there.
    for (int a = 1; a <= 5; ++a) {
        for (int b = 1; b <= 5; ++b) {
            for (const Cross &cross : crosses) {
                if (!cross.column)
                    continue;
                // The source is always at column Margin, distance 0; Xm and Xmn are dropped when
                // MarkColumn finds them too far out.
                const int x = *cross.column;
                SetPixel(picture, x, centre - b, cross.colour);
                SetPixel(picture, x, centre + b, cross.colour);
                SetPixel(picture, x - a, centre, cross.colour);
                SetPixel(picture, x + a, centre, cross.colour);
            }
        }
    }
}

void PaintScales(QImage &picture, const MapGeometry &geometry, const QFont &font)
{
    QPainter painter(&picture);
    painter.setFont(font);
    const QFontMetrics metrics = painter.fontMetrics();
    const int width = picture.width();
    const int height = picture.height();

    // Right to left, so where two labels overlap the one further left stays on top.
    for (int col = width; col >= 0; --col) {
        SetPixel(picture, col, 0, Black);
        const int d = col - Margin;
        // Ticks every 50 m from the source: for d = 0, 50, 100, … the tick is 3 pixels long and
        // the label is centred on it.
        if (d < 0 || d % 50 != 0)
            continue;
        for (int row = 1; row <= 3; ++row)
            SetPixel(picture, col, row, Black);
        const QString text = QString::number(d);
        const int textWidth = metrics.horizontalAdvance(text);
        const int left = col - textWidth / 2;
        // A label that would reach the right edge is left out. One hanging off the left is painted
        // and clipped.
        if (left + textWidth < width)
            PaintText(painter, QPoint(left, 6), text, Qt::black, Qt::white);
    }

    const int centre = geometry.centre();
    for (int row = height; row >= 0; --row) {
        SetPixel(picture, 0, row, Black);
        // Rows below the axis give positive d, but the label shows |d|, so both sides read as
        // distances from the axis.
        const int d = row - centre;
        // Ticks stop at the half-width, so the margin rows get no lateral labels.
        if (d % 50 != 0 || std::abs(d) > geometry.halfWidth)
            continue;
        for (int col = 1; col <= 3; ++col)
            SetPixel(picture, col, row, Black);
        const QString text = QString::number(std::abs(d));
        const int textHeight = metrics.height();
        const int top = row - textHeight / 2;
        if (top + textHeight < height)
            PaintText(painter, QPoint(6, top), text, Qt::black, Qt::white);
    }
}

void PaintLegend(QImage &picture, const QFont &font)
{
    struct Entry
    {
        int top;
        const char *text;
        QColor foreground;
        QColor background;
    };
    // Rows 15 pixels apart. The texts are padded to equal length so the monospaced boxes come out
    // equally wide.
    const std::array<Entry, 5> entries{{
        {20, "  100% of MAC ", Qt::red, QColor::fromRgb(ClassColour(100))},
        {35, " >300% of MAC ", Qt::red, QColor::fromRgb(ClassColour(300))},
        {50, " Source       ", Qt::black, QColor::fromRgb(Blue)},
        {65, " Xm           ", Qt::black, QColor::fromRgb(Red)},
        {80, " Xmn          ", Qt::black, QColor::fromRgb(Lime)},
    }};
    QPainter painter(&picture);
    painter.setFont(font);
    for (const Entry &entry : entries)
        PaintText(painter, QPoint(Margin, entry.top), QString::fromLatin1(entry.text), entry.foreground,
                  entry.background);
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
    // If no Courier face is installed, the TypeWriter hint lets the font matching fall back to
    // another monospaced face.
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void PaintWholeMap(QImage &picture, const MapGeometry &geometry, const CalculationData &data)
{
    if (picture.isNull()) {
        // Format_RGB32 matches the 32-bit pixels that SetPixel and PaintOffset write through
        // scanLine.
        picture = QImage(geometry.size(), QImage::Format_RGB32);
        picture.fill(White);
    }
    // Computed once and shared by every row.
    const double macPer100 = MacPer100(data.source.MAC);
    // One set of working values is reused across all offsets and distances of this pass.
    WorkingValues working;
    for (int y = 1; y <= geometry.halfWidth; ++y)
        PaintOffset(picture, geometry, data.profile, data.source.U, macPer100, y, 1, geometry.profileLength, working);
    PaintMarks(picture, geometry, data.results.Xm, data.results.Xmn);
    PaintScales(picture, geometry, ScaleFont());
    PaintLegend(picture, LegendFont());
}

} // namespace talvex::map
