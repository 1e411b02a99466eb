#pragma once

// The record level of the metafile writer: one small interface, one implementation per format
// (EMF and WMF), each assembling libUEMF's records in memory. The paint engine above it knows
// nothing of record layouts; this level knows nothing of QPainter.

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace talvex::metafile {

enum class Format {
    Wmf, // Windows metafile with the placeable header
    Emf, // enhanced metafile
};

enum class PenStyle {
    Solid,
    Dash,
    Dot,
    DashDot,
    DashDotDot,
    Null,
};

struct PenSpec
{
    PenStyle style = PenStyle::Solid;
    int width = 1; // in metafile units
    QRgb color = 0;
    bool operator==(const PenSpec &) const = default;
};

struct BrushSpec
{
    bool null = false;
    QRgb color = 0;
    bool operator==(const BrushSpec &) const = default;
};

struct FontSpec
{
    QString family;
    int height = 0;     // character (em) height in metafile units, positive
    int escapement = 0; // tenths of a degree, counter-clockwise
    int weight = 400;
    bool italic = false;
    bool operator==(const FontSpec &) const = default;
};

class RecordWriter
{
public:
    // `units` is the picture's size in metafile units, `unitsPerInch` their resolution.
    static std::unique_ptr<RecordWriter> create(Format format, QSize units, int unitsPerInch);
    virtual ~RecordWriter();

    RecordWriter(const RecordWriter &) = delete;
    RecordWriter &operator=(const RecordWriter &) = delete;

    // Graphics objects. The returned index is what select/delete take.
    virtual std::uint32_t createPen(const PenSpec &pen) = 0;
    virtual std::uint32_t createBrush(const BrushSpec &brush) = 0;
    virtual std::uint32_t createFont(const FontSpec &font) = 0;
    virtual void selectObject(std::uint32_t index) = 0;
    virtual void deleteObject(std::uint32_t index) = 0;

    // State. Text is drawn from its baseline's left end, with a transparent background.
    virtual void setPolyFillMode(bool winding) = 0;
    virtual void setTextColor(QRgb color) = 0;
    virtual void saveDC() = 0;
    virtual void restoreDC() = 0;
    virtual void intersectClipRect(const QRect &rect) = 0;

    // Drawing, in metafile units.
    virtual void polyline(const std::vector<QPoint> &points) = 0;
    virtual void polygon(const std::vector<QPoint> &points) = 0;
    virtual void polyPolygon(const std::vector<std::vector<QPoint>> &polygons) = 0;
    // `advances` holds one advance per UTF-16 code unit of `text`.
    virtual void textOut(QPoint baselineStart, const QString &text, const std::vector<int> &advances) = 0;
    // Draws `image` (any format; written as a 24-bit DIB) stretched into `target`.
    virtual void stretchImage(const QRect &target, const QImage &image) = 0;

    // Ends the picture and returns the complete file. The writer takes no more records.
    virtual QByteArray finish() = 0;

    std::size_t recordCount() const { return m_records; }

protected:
    explicit RecordWriter(std::uint32_t firstHandle);

    // Appends a record built by libUEMF and frees it; a null record (the builder ran out
    // of memory or refused its arguments) is an error.
    void appendEmf(char *record);
    void appendWmf(char *record);
    std::uint32_t allocateHandle();
    void releaseHandle(std::uint32_t index);
    std::uint32_t handleSlots() const { return static_cast<std::uint32_t>(m_handles.size()); }

    QByteArray m_bytes;
    std::size_t m_records = 0;
    std::uint32_t m_largestRecord = 0; // bytes

private:
    std::uint32_t m_firstHandle;
    std::vector<bool> m_handles; // in use, indexed from m_firstHandle
};

// A 24-bit bottom-up DIB of `image`: the header and the pixel rows, as metafiles embed them.
struct Dib
{
    QByteArray info;   // BITMAPINFOHEADER
    QByteArray pixels; // rows padded to 4 bytes
};
Dib makeDib(const QImage &image);

} // namespace talvex::metafile
