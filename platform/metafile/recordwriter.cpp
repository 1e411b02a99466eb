/*
 * Builds WMF and EMF byte streams behind one RecordWriter interface, with records made by the
 * uemf/uwmf builder functions. Each builder returns a malloc'd record, which appendEmf() or
 * appendWmf() copies into m_bytes, frees, counts and measures; a null return throws.
 * allocateHandle() numbers objects by the lowest free slot, and deleteObject() frees them.
 * finish() ends the stream and writes the totals into the header that the constructor placed
 * first, then moves the buffer out.
 */
#include "platform/metafile/recordwriter.h"

#include <uwmf.h> // brings uemf.h along

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace talvex::metafile {
namespace {

[[noreturn]] void recordFailed()
{
    // Raised wherever a builder returns null instead of a record.
    throw std::runtime_error("Cannot build the metafile: out of memory");
}

U_COLORREF colorRef(QRgb color)
{
    return colorref3_set(static_cast<uint8_t>(qRed(color)), static_cast<uint8_t>(qGreen(color)),
                         static_cast<uint8_t>(qBlue(color)));
}

uint32_t penStyleBits(PenStyle style)
{
    switch (style) {
    case PenStyle::Solid:
        return U_PS_SOLID;
    case PenStyle::Dash:
        return U_PS_DASH;
    case PenStyle::Dot:
        return U_PS_DOT;
    case PenStyle::DashDot:
        return U_PS_DASHDOT;
    case PenStyle::DashDotDot:
        return U_PS_DASHDOTDOT;
    case PenStyle::Null:
        return U_PS_NULL;
    }
    // A value outside the enumeration falls back to solid.
    return U_PS_SOLID;
}

int16_t clamp16(int value)
{
    // Coordinates past the 16-bit range are pinned to its edge: 40000 becomes 32767.
    return static_cast<int16_t>(
        std::clamp(value, int(std::numeric_limits<int16_t>::min()), int(std::numeric_limits<int16_t>::max())));
}

U_POINT16 point16(QPoint point)
{
    return point16_set(clamp16(point.x()), clamp16(point.y()));
}

// When every point fits, the 16-bit record forms are used, which take half the room per point.
bool fits16(const std::vector<QPoint> &points)
{
    return std::all_of(points.begin(), points.end(), [](QPoint p) {
        return p.x() >= std::numeric_limits<int16_t>::min() && p.x() <= std::numeric_limits<int16_t>::max()
               && p.y() >= std::numeric_limits<int16_t>::min() && p.y() <= std::numeric_limits<int16_t>::max();
    });
}

U_RECTL boundsOf(const std::vector<QPoint> &points)
{
    // An empty list yields an inverted rectangle, right below left.
    U_RECTL r{0, 0, -1, -1};
    if (points.empty())
        return r;
    r.left = r.right = points.front().x();
    r.top = r.bottom = points.front().y();
    for (const QPoint &p : points) {
        r.left = std::min<int32_t>(r.left, p.x());
        r.right = std::max<int32_t>(r.right, p.x());
        r.top = std::min<int32_t>(r.top, p.y());
        r.bottom = std::max<int32_t>(r.bottom, p.y());
    }
    return r;
}

// Writes over bytes already present, so offset plus sizeof(T) must lie within the array.
template <typename T> void putLE(QByteArray &bytes, qsizetype offset, T value)
{
    // Metafiles are little-endian, like every machine this program runs on.
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// ---------------------------------------------------------------------------------------
class EmfWriter final : public RecordWriter
{
public:
    EmfWriter(QSize units, int unitsPerInch)
        : RecordWriter(1)
    {
        // The reference device: a whole number of 10-inch squares at the picture's
        // resolution, so that device pixels and millimetres relate exactly.
        const int tenInches = unitsPerInch * 10;
        // Example: 640 by 480 units at 96 per inch give tenInches 960 and one square, so a
        // reference device of 960 units and 254 mm.
        const int squares = std::max(1, (std::max(units.width(), units.height()) + tenInches - 1) / tenInches);
        const U_SIZEL device = sizel_set(tenInches * squares, tenInches * squares);
        const U_SIZEL millimetres = sizel_set(254 * squares, 254 * squares);
        const U_RECTL bounds{0, 0, units.width() - 1, units.height() - 1};
        // The frame in hundredths of a millimetre, inclusive.
        const auto hmm = [unitsPerInch](int u) {
            // Example: 640 units at 96 per inch are 16933.3 hundredths of a millimetre, rounded to
            // 16933 and made inclusive as 16932.
            return static_cast<int32_t>(std::lround(u * 2540.0 / unitsPerInch)) - 1;
        };
        const U_RECTL frame{0, 0, hmm(units.width()), hmm(units.height())};
        // The header goes first, and finish() overwrites its totals once they are known.
        appendEmf(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, device, millimetres, 0));
        appendEmf(U_EMRSETMAPMODE_set(U_MM_TEXT));
        // These defaults are the same ones restoreDC() writes again, so every saved state starts
        // alike.
        appendEmf(U_EMRSETBKMODE_set(U_TRANSPARENT));
        appendEmf(U_EMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_LEFT));
        appendEmf(U_EMRSETPOLYFILLMODE_set(U_ALTERNATE));
        appendEmf(U_EMRSETTEXTCOLOR_set(colorref3_set(0, 0, 0)));
    }

    std::uint32_t createPen(const PenSpec &pen) override
    {
        // Each create call takes a handle and writes one creation record; the returned index is
        // what selectObject and deleteObject take later.
        const std::uint32_t index = allocateHandle();
        const U_LOGPEN logPen =
            logpen_set(penStyleBits(pen.style), point32_set(std::max(pen.width, 1), 0), colorRef(pen.color));
        appendEmf(U_EMRCREATEPEN_set(index, logPen));
        return index;
    }

    std::uint32_t createBrush(const BrushSpec &brush) override
    {
        const std::uint32_t index = allocateHandle();
        const U_LOGBRUSH logBrush = logbrush_set(brush.null ? U_BS_NULL : U_BS_SOLID, colorRef(brush.color), 0);
        appendEmf(U_EMRCREATEBRUSHINDIRECT_set(index, logBrush));
        return index;
    }

    std::uint32_t createFont(const FontSpec &font) override
    {
        const std::uint32_t index = allocateHandle();
        uint16_t face[U_LF_FACESIZE] = {};
        // At most U_LF_FACESIZE - 1 UTF-16 units are copied, so the zeroed array keeps a
        // terminator.
        const QString family = font.family.left(U_LF_FACESIZE - 1);
        for (qsizetype i = 0; i < family.size(); ++i)
            face[i] = family.at(i).unicode();
        // A negative height asks for that character height rather than cell height; escapement and
        // orientation get the same angle.
        const U_LOGFONT logFont =
            logfont_set(-std::max(font.height, 1), 0, font.escapement, font.escapement, font.weight,
                        font.italic ? 1 : 0, 0, 0, U_DEFAULT_CHARSET, U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS,
                        U_DEFAULT_QUALITY, U_DEFAULT_PITCH | U_FF_DONTCARE, face);
        appendEmf(U_EMREXTCREATEFONTINDIRECTW_set(index, reinterpret_cast<const char *>(&logFont), nullptr));
        return index;
    }

    void selectObject(std::uint32_t index) override { appendEmf(U_EMRSELECTOBJECT_set(index)); }

    void deleteObject(std::uint32_t index) override
    {
        appendEmf(U_EMRDELETEOBJECT_set(index));
        // The slot is freed after the delete record, so the next create reuses this index.
        releaseHandle(index);
    }

    void setPolyFillMode(bool winding) override
    {
        appendEmf(U_EMRSETPOLYFILLMODE_set(winding ? U_WINDING : U_ALTERNATE));
    }
    void setTextColor(QRgb color) override { appendEmf(U_EMRSETTEXTCOLOR_set(colorRef(color))); }
    void saveDC() override { appendEmf(U_EMRSAVEDC_set()); }
    void restoreDC() override
    {
        // -1 restores the most recently saved state.
        appendEmf(U_EMRRESTOREDC_set(-1));
        // Players differ in what a restore brings back; state it again so none has to guess.
        appendEmf(U_EMRSETBKMODE_set(U_TRANSPARENT));
        appendEmf(U_EMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_LEFT));
        appendEmf(U_EMRSETPOLYFILLMODE_set(U_ALTERNATE));
        appendEmf(U_EMRSETTEXTCOLOR_set(colorref3_set(0, 0, 0)));
    }

    void intersectClipRect(const QRect &rect) override
    {
        // GDI clip rectangles exclude their right and bottom edges.
        appendEmf(U_EMRINTERSECTCLIPRECT_set(U_RECTL{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1}));
    }

    void polyline(const std::vector<QPoint> &points) override { poly(points, false); }
    void polygon(const std::vector<QPoint> &points) override { poly(points, true); }

    void polyPolygon(const std::vector<std::vector<QPoint>> &polygons) override
    {
        // All outlines go into one point list with a count per outline; outlines with fewer than
        // two points are skipped.
        std::vector<QPoint> all;
        std::vector<uint32_t> counts;
        for (const auto &polygon : polygons) {
            if (polygon.size() < 2)
                continue;
            counts.push_back(static_cast<uint32_t>(polygon.size()));
            all.insert(all.end(), polygon.begin(), polygon.end());
        }
        if (counts.empty())
            return;
        const U_RECTL bounds = boundsOf(all);
        const auto n = static_cast<uint32_t>(all.size());
        if (fits16(all)) {
            std::vector<U_POINT16> p16(all.size());
            std::transform(all.begin(), all.end(), p16.begin(), point16);
            appendEmf(
                U_EMRPOLYPOLYGON16_set(bounds, static_cast<uint32_t>(counts.size()), counts.data(), n, p16.data()));
        } else {
            std::vector<U_POINTL> p32(all.size());
            std::transform(all.begin(), all.end(), p32.begin(), [](QPoint p) { return point32_set(p.x(), p.y()); });
            appendEmf(U_EMRPOLYPOLYGON_set(bounds, static_cast<uint32_t>(counts.size()), counts.data(), n, p32.data()));
        }
    }

    void textOut(QPoint baselineStart, const QString &text, const std::vector<int> &advances) override
    {
        if (text.isEmpty())
            return;
        // Each UTF-16 unit counts as one character of the record, so a surrogate pair takes two,
        // each with its own advance.
        std::vector<uint16_t> utf16(text.utf16(), text.utf16() + text.size());
        std::vector<uint32_t> dx(utf16.size(), 0);
        for (std::size_t i = 0; i < dx.size() && i < advances.size(); ++i)
            dx[i] = static_cast<uint32_t>(std::max(advances[i], 0));
        char *emrText =
            emrtext_set(point32_set(baselineStart.x(), baselineStart.y()), static_cast<U_NUM_STR>(utf16.size()), 2,
                        utf16.data(), U_ETO_NONE, U_RCL_DEF, dx.data());
        if (!emrText)
            recordFailed();
        char *record =
            U_EMREXTTEXTOUTW_set(U_RCL_DEF, U_GM_COMPATIBLE, 1.0f, 1.0f, reinterpret_cast<PU_EMRTEXT>(emrText));
        // The text block is freed here once the record has been built from it; the record itself
        // goes to appendEmf().
        std::free(emrText);
        appendEmf(record);
    }

    void stretchImage(const QRect &target, const QImage &image) override
    {
        if (image.isNull() || target.isEmpty())
            return;
        Dib dib = makeDib(image);
        // The bounds are the inclusive target; the destination size is the target's width and
        // height, and the source is the whole image.
        const U_RECTL bounds{target.left(), target.top(), target.right(), target.bottom()};
        appendEmf(U_EMRSTRETCHDIBITS_set(bounds, point32_set(target.x(), target.y()),
                                         point32_set(target.width(), target.height()), point32_set(0, 0),
                                         point32_set(image.width(), image.height()), U_DIB_RGB_COLORS, U_SRCCOPY,
                                         reinterpret_cast<PU_BITMAPINFO>(dib.info.data()),
                                         static_cast<uint32_t>(dib.pixels.size()), dib.pixels.data()));
    }

    QByteArray finish() override
    {
        // EMR_EOF without palette: type, size, no entries, their offset, and the size again.
        QByteArray eof(20, '\0');
        // The end record is built by hand into m_bytes, so it is counted here rather than by
        // appendEmf().
        putLE<uint32_t>(eof, 0, U_EMR_EOF);
        putLE<uint32_t>(eof, 4, 20);
        putLE<uint32_t>(eof, 8, 0);
        putLE<uint32_t>(eof, 12, 16);
        putLE<uint32_t>(eof, 16, 20);
        m_bytes.append(eof);
        ++m_records;

        // The header's totals, known only now.
        putLE<uint32_t>(m_bytes, offsetof(U_EMRHEADER, nBytes), static_cast<uint32_t>(m_bytes.size()));
        putLE<uint32_t>(m_bytes, offsetof(U_EMRHEADER, nRecords), static_cast<uint32_t>(m_records));
        // One more than the slot count, to cover the reserved index 0.
        putLE<uint16_t>(m_bytes, offsetof(U_EMRHEADER, nHandles), static_cast<uint16_t>(handleSlots() + 1));
        putLE<uint32_t>(m_bytes, offsetof(U_EMRHEADER, nPalEntries), 0);
        // The buffer is moved out, so finish() is called once.
        return std::move(m_bytes);
    }

private:
    void poly(const std::vector<QPoint> &points, bool closed)
    {
        if (points.size() < 2)
            return;
        const U_RECTL bounds = boundsOf(points);
        const auto n = static_cast<uint32_t>(points.size());
        if (fits16(points)) {
            std::vector<U_POINT16> p16(points.size());
            std::transform(points.begin(), points.end(), p16.begin(), point16);
            appendEmf(closed ? U_EMRPOLYGON16_set(bounds, n, p16.data()) : U_EMRPOLYLINE16_set(bounds, n, p16.data()));
        } else {
            std::vector<U_POINTL> p32(points.size());
            std::transform(points.begin(), points.end(), p32.begin(),
                           [](QPoint p) { return point32_set(p.x(), p.y()); });
            appendEmf(closed ? U_EMRPOLYGON_set(bounds, n, p32.data()) : U_EMRPOLYLINE_set(bounds, n, p32.data()));
        }
    }
};

// ---------------------------------------------------------------------------------------
class WmfWriter final : public RecordWriter
{
public:
    WmfWriter(QSize units, int unitsPerInch)
        : RecordWriter(0)
    {
        // The picture size in inches for the builder: 640 by 480 units at 96 per inch are 6.67 by
        // 5.
        U_PAIRF inches{static_cast<float>(units.width()) / static_cast<float>(unitsPerInch),
                       static_cast<float>(units.height()) / static_cast<float>(unitsPerInch)};
        char *header = U_WMRHEADER_set(&inches, static_cast<unsigned int>(unitsPerInch));
        // The builder returns both headers in one block.
        if (!header)
            recordFailed();
        // Not a record in the usual sense: the placeable header and the metafile header.
        m_bytes.append(header, U_SIZE_WMRPLACEABLE + U_SIZE_WMRHEADER);
        std::free(header);
        // The placeable header's box must match the picture exactly (the builder rounds
        // through floats), and its checksum covers it.
        putLE<int16_t>(m_bytes, 6, 0);
        putLE<int16_t>(m_bytes, 8, 0);
        putLE<int16_t>(m_bytes, 10, clamp16(units.width()));
        putLE<int16_t>(m_bytes, 12, clamp16(units.height()));
        uint16_t checksum = 0;
        for (int i = 0; i < 10; ++i) {
            uint16_t word;
            std::memcpy(&word, m_bytes.constData() + 2 * i, 2);
            checksum ^= word;
        }
        putLE<uint16_t>(m_bytes, 20, checksum);

        // A window origin of 0 and an extent equal to the unit size, under the anisotropic mode,
        // let a reader scale logical units into the placeable box.
        appendWmf(U_WMRSETWINDOWEXT_set(point16_set(clamp16(units.width()), clamp16(units.height()))));
        appendWmf(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
        appendWmf(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC));
        appendWmf(U_WMRSETBKMODE_set(U_TRANSPARENT));
        appendWmf(U_WMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_LEFT));
        appendWmf(U_WMRSETPOLYFILLMODE_set(U_ALTERNATE));
        appendWmf(U_WMRSETTEXTCOLOR_set(colorref3_set(0, 0, 0)));
    }

    std::uint32_t createPen(const PenSpec &pen) override
    {
        const std::uint32_t index = allocateHandle();
        const U_PEN wpen = U_PEN_set(static_cast<uint16_t>(penStyleBits(pen.style)),
                                     static_cast<uint16_t>(std::clamp(pen.width, 1, 32767)), colorRef(pen.color));
        appendWmf(U_WMRCREATEPENINDIRECT_set(wpen));
        return index;
    }

    std::uint32_t createBrush(const BrushSpec &brush) override
    {
        const std::uint32_t index = allocateHandle();
        const U_WLOGBRUSH logBrush =
            U_WLOGBRUSH_set(brush.null ? U_BS_NULL : U_BS_SOLID, colorRef(brush.color), U_HS_SOLIDCLR);
        appendWmf(U_WMRCREATEBRUSHINDIRECT_set(logBrush));
        return index;
    }

    std::uint32_t createFont(const FontSpec &font) override
    {
        const std::uint32_t index = allocateHandle();
        // The face is cut to 31 characters and converted to Latin-1 for the 8-bit face name.
        QByteArray face = font.family.left(31).toLatin1();
        // The height is clamped to 1 to 32767 and negated, asking for character height.
        U_FONT *wfont = U_FONT_set(static_cast<int16_t>(-std::clamp(font.height, 1, 32767)), 0,
                                   static_cast<int16_t>(font.escapement), static_cast<int16_t>(font.escapement),
                                   static_cast<int16_t>(font.weight), font.italic ? 1 : 0, 0, 0, U_ANSI_CHARSET,
                                   U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY,
                                   U_DEFAULT_PITCH | U_FF_DONTCARE, face.data());
        if (!wfont)
            recordFailed();
        char *record = U_WMRCREATEFONTINDIRECT_set(wfont);
        std::free(wfont);
        appendWmf(record);
        return index;
    }

    void selectObject(std::uint32_t index) override { appendWmf(U_WMRSELECTOBJECT_set(static_cast<uint16_t>(index))); }

    void deleteObject(std::uint32_t index) override
    {
        appendWmf(U_WMRDELETEOBJECT_set(static_cast<uint16_t>(index)));
        releaseHandle(index);
    }

    void setPolyFillMode(bool winding) override
    {
        appendWmf(U_WMRSETPOLYFILLMODE_set(winding ? U_WINDING : U_ALTERNATE));
    }
    void setTextColor(QRgb color) override { appendWmf(U_WMRSETTEXTCOLOR_set(colorRef(color))); }
    void saveDC() override { appendWmf(U_WMRSAVEDC_set()); }
    void restoreDC() override
    {
        // The same restatement as in the EMF writer follows the step back to the last saved state.
        appendWmf(U_WMRRESTOREDC_set(-1));
        // libwmf, for one, forgets the text alignment on a restore; state it all again.
        appendWmf(U_WMRSETBKMODE_set(U_TRANSPARENT));
        appendWmf(U_WMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_LEFT));
        appendWmf(U_WMRSETPOLYFILLMODE_set(U_ALTERNATE));
        appendWmf(U_WMRSETTEXTCOLOR_set(colorref3_set(0, 0, 0)));
    }

    void intersectClipRect(const QRect &rect) override
    {
        // Adding 1 to the bottom-right corner makes the inclusive rectangle exclusive on its right
        // and bottom edges.
        appendWmf(U_WMRINTERSECTCLIPRECT_set(
            U_RECT16_set(point16(rect.topLeft()), point16(rect.bottomRight() + QPoint(1, 1)))));
    }

    void polyline(const std::vector<QPoint> &points) override { poly(points, false); }
    void polygon(const std::vector<QPoint> &points) override { poly(points, true); }

    void polyPolygon(const std::vector<std::vector<QPoint>> &polygons) override
    {
        std::vector<U_POINT16> all;
        std::vector<uint16_t> counts;
        for (const auto &polygon : polygons) {
            if (polygon.size() < 2)
                continue;
            // A WMF count is 16 bits wide; a longer outline is cut into its own polygons.
            for (std::size_t start = 0; start < polygon.size(); start += 32000) {
                const std::size_t n = std::min<std::size_t>(32000, polygon.size() - start);
                counts.push_back(static_cast<uint16_t>(n));
                for (std::size_t i = 0; i < n; ++i)
                    all.push_back(point16(polygon[start + i]));
            }
        }
        if (counts.empty())
            return;
        appendWmf(U_WMRPOLYPOLYGON_set(static_cast<uint16_t>(counts.size()), counts.data(), all.data()));
    }

    void textOut(QPoint baselineStart, const QString &text, const std::vector<int> &advances) override
    {
        if (text.isEmpty())
            return;
        // WMF text is 8-bit in the font's character set (ANSI); characters outside Latin-1
        // become '?'. Chart labels are digits and Latin letters.
        const QString cut = text.left(8000);
        QByteArray bytes = cut.toLatin1();
        std::vector<int16_t> dx(static_cast<std::size_t>(bytes.size()), 0);
        for (std::size_t i = 0; i < dx.size() && i < advances.size(); ++i)
            dx[i] = clamp16(advances[i]);
        appendWmf(U_WMREXTTEXTOUT_set(point16(baselineStart), static_cast<int16_t>(bytes.size()), U_ETO_NONE,
                                      bytes.constData(), dx.data(), U_RCL16_DEF));
    }

    void stretchImage(const QRect &target, const QImage &image) override
    {
        if (image.isNull() || target.isEmpty())
            return;
        Dib dib = makeDib(image);
        // The target's top-left corner and size are pinned to 16 bits, and so is the source size.
        appendWmf(U_WMRSTRETCHDIB_set(point16(target.topLeft()),
                                      point16_set(clamp16(target.width()), clamp16(target.height())), point16_set(0, 0),
                                      point16_set(clamp16(image.width()), clamp16(image.height())), U_DIB_RGB_COLORS,
                                      U_SRCCOPY, reinterpret_cast<const U_BITMAPINFO *>(dib.info.constData()),
                                      static_cast<uint32_t>(dib.pixels.size()), dib.pixels.constData()));
    }

    QByteArray finish() override
    {
        // The end record is appended like any other, so the sizes below include it.
        appendWmf(U_WMREOF_set());
        // The metafile header's totals, in 16-bit words; the placeable header before it is
        // not part of the metafile proper.
        const qsizetype header = U_SIZE_WMRPLACEABLE;
        // Example: 1000 bytes in all with a 22-byte placeable header give (1000 - 22) / 2 = 489
        // words.
        const auto words = static_cast<uint32_t>((m_bytes.size() - header) / 2);
        std::memcpy(m_bytes.data() + header + offsetof(U_WMRHEADER, Sizew), &words, 4);
        // The largest record that appendWmf() measured in bytes is stored in words.
        const uint32_t largest = m_largestRecord / 2;
        std::memcpy(m_bytes.data() + header + offsetof(U_WMRHEADER, maxSize), &largest, 4);
        // The slot count from handleSlots(), capped to 16 bits.
        const auto objects = static_cast<uint16_t>(std::min<std::uint32_t>(handleSlots(), 0xFFFF));
        std::memcpy(m_bytes.data() + header + offsetof(U_WMRHEADER, nObjects), &objects, 2);
        return std::move(m_bytes);
    }

private:
    void poly(const std::vector<QPoint> &points, bool closed)
    {
        // Fewer than two points write nothing.
        if (points.size() < 2)
            return;
        // A WMF point count is 16 bits wide: long lines go out in pieces that share their
        // end points, so the stroke stays unbroken.
        const std::size_t chunk = 32000;
        // A closed outline over 32000 points goes out as a poly-polygon, which cuts it into
        // separate polygons.
        if (closed && points.size() > chunk) {
            polyPolygon({points});
            return;
        }
        // Each piece starts on the last point of the one before: 64000 points give pieces 0 to
        // 31999, 31999 to 63998 and 63998 to 63999.
        for (std::size_t start = 0; start + 1 < points.size(); start += chunk - 1) {
            const std::size_t n = std::min(chunk, points.size() - start);
            std::vector<U_POINT16> p16(n);
            for (std::size_t i = 0; i < n; ++i)
                p16[i] = point16(points[start + i]);
            appendWmf(closed ? U_WMRPOLYGON_set(static_cast<uint16_t>(n), p16.data())
                             : U_WMRPOLYLINE_set(static_cast<uint16_t>(n), p16.data()));
        }
    }
};

} // namespace

// firstHandle is the number given to slot 0: 1 for EMF, 0 for WMF.
RecordWriter::RecordWriter(std::uint32_t firstHandle)
    : m_firstHandle(firstHandle)
{
}

RecordWriter::~RecordWriter() = default;

std::unique_ptr<RecordWriter> RecordWriter::create(Format format, QSize units, int unitsPerInch)
{
    // Any format other than Emf produces a WMF writer.
    if (format == Format::Emf)
        return std::make_unique<EmfWriter>(units, unitsPerInch);
    return std::make_unique<WmfWriter>(units, unitsPerInch);
}

void RecordWriter::appendEmf(char *record)
{
    // Takes ownership of the malloc'd record from a builder.
    if (!record)
        recordFailed();
    // The record's own size field gives how many bytes to copy.
    const uint32_t size = reinterpret_cast<const U_EMR *>(record)->nSize;
    m_bytes.append(record, size);
    std::free(record);
    ++m_records;
    // The largest size is kept for the WMF header's maxSize.
    m_largestRecord = std::max(m_largestRecord, size);
}

void RecordWriter::appendWmf(char *record)
{
    if (!record)
        recordFailed();
    // U_wmr_size supplies the byte count copied here.
    const uint32_t size = U_wmr_size(reinterpret_cast<const U_METARECORD *>(record));
    m_bytes.append(record, size);
    std::free(record);
    ++m_records;
    m_largestRecord = std::max(m_largestRecord, size);
}

std::uint32_t RecordWriter::allocateHandle()
{
    // Players put a new object into the lowest free slot of their table (WMF requires it),
    // so we number ours the same way.
    const auto free = std::find(m_handles.begin(), m_handles.end(), false);
    if (free != m_handles.end()) {
        *free = true;
        return m_firstHandle + static_cast<std::uint32_t>(free - m_handles.begin());
    }
    // With no free slot, the table grows by one.
    m_handles.push_back(true);
    return m_firstHandle + static_cast<std::uint32_t>(m_handles.size() - 1);
}

void RecordWriter::releaseHandle(std::uint32_t index)
{
    // An index below m_firstHandle wraps to a large slot and is ignored, as is one beyond the
    // table.
    const std::uint32_t slot = index - m_firstHandle;
    if (slot < m_handles.size())
        m_handles[slot] = false;
}

Dib makeDib(const QImage &image)
{
    // Converting to RGB888 also drops any alpha.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width();
    const int height = rgb.height();
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, padded to 16.
    const int stride = (width * 3 + 3) & ~3;
    Dib dib;
    // The buffer starts zero-filled, so padding bytes are 0.
    dib.pixels = QByteArray(qsizetype(stride) * height, '\0');
    for (int y = 0; y < height; ++y) {
        // Bottom-up rows of blue, green, red.
        const uchar *src = rgb.constScanLine(height - 1 - y);
        char *dst = dib.pixels.data() + qsizetype(stride) * y;
        for (int x = 0; x < width; ++x) {
            // RGB888 stores red first, so bytes 0 and 2 swap places.
            dst[3 * x] = static_cast<char>(src[3 * x + 2]);
            dst[3 * x + 1] = static_cast<char>(src[3 * x + 1]);
            dst[3 * x + 2] = static_cast<char>(src[3 * x]);
        }
    }
    // A 24-bit, uncompressed header whose image size is the padded pixel buffer.
    const U_BITMAPINFOHEADER header = bitmapinfoheader_set(width, height, 1, U_BCBM_COLOR24, U_BI_RGB,
                                                           static_cast<uint32_t>(dib.pixels.size()), 3780, 3780, 0, 0);
    dib.info = QByteArray(reinterpret_cast<const char *>(&header), sizeof(header));
    return dib;
}

} // namespace talvex::metafile
