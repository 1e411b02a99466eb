#include "map/rowwriters.h"

#include <QIODevice>

#include <png.h>
#include <zlib.h>

#include <array>
#include <csetjmp>
#include <stdexcept>
#include <string>

namespace talvex::map {
namespace {

[[noreturn]] void failWriting(const QIODevice &device)
{
    const QString reason = device.errorString();
    throw std::runtime_error(reason.isEmpty() ? std::string("the picture could not be written") : reason.toStdString());
}

void writeAll(QIODevice &device, const char *data, qint64 size)
{
    if (device.write(data, size) != size)
        failWriting(device);
}

void putLittleEndian(char *out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

class BmpWriter : public RowWriter
{
public:
    BmpWriter(QIODevice &device, QSize size)
        : m_device(device)
        , m_width(size.width())
        , m_row(static_cast<std::size_t>((std::int64_t{size.width()} * 3 + 3) / 4 * 4), '\0')
    {
        const auto imageBytes = static_cast<std::uint32_t>(m_row.size() * static_cast<std::size_t>(size.height()));
        // BITMAPFILEHEADER and BITMAPINFOHEADER: 24 bits a pixel, no compression, rows
        // from the bottom up, 96 dots per inch.
        std::array<char, 54> header{};
        header[0] = 'B';
        header[1] = 'M';
        putLittleEndian(&header[2], 54 + imageBytes, 4);
        putLittleEndian(&header[10], 54, 4);
        putLittleEndian(&header[14], 40, 4);
        putLittleEndian(&header[18], static_cast<std::uint32_t>(size.width()), 4);
        putLittleEndian(&header[22], static_cast<std::uint32_t>(size.height()), 4);
        putLittleEndian(&header[26], 1, 2);
        putLittleEndian(&header[28], 24, 2);
        putLittleEndian(&header[34], imageBytes, 4);
        putLittleEndian(&header[38], 3780, 4);
        putLittleEndian(&header[42], 3780, 4);
        writeAll(m_device, header.data(), header.size());
    }

    bool bottomUp() const override { return true; }

    void writeRow(const QRgb *pixels) override
    {
        char *out = m_row.data();
        for (int x = 0; x < m_width; ++x, out += 3) {
            out[0] = static_cast<char>(qBlue(pixels[x]));
            out[1] = static_cast<char>(qGreen(pixels[x]));
            out[2] = static_cast<char>(qRed(pixels[x]));
        }
        writeAll(m_device, m_row.data(), static_cast<qint64>(m_row.size()));
    }

    void finish() override {}

private:
    QIODevice &m_device;
    int m_width;
    std::string m_row; // one row in the file's layout, padding included
};

// libpng reports errors by a long jump back to the setjmp of the call that failed. Each
// call into libpng therefore sits in a function of its own that sets the jump target and
// holds no object with a destructor; the error text is kept in the writer and thrown as
// an exception once back in ordinary code.
class PngWriter : public RowWriter
{
public:
    PngWriter(QIODevice &device, QSize size)
        : m_device(device)
        , m_width(size.width())
        , m_row(static_cast<std::size_t>(size.width()) * 3)
    {
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &PngWriter::onError, &PngWriter::onWarning);
        if (m_png)
            m_info = png_create_info_struct(m_png);
        if (!m_png || !m_info) {
            png_destroy_write_struct(&m_png, &m_info);
            throw std::bad_alloc();
        }
        if (!start(static_cast<png_uint_32>(size.width()), static_cast<png_uint_32>(size.height())))
            fail();
    }

    ~PngWriter() override { png_destroy_write_struct(&m_png, &m_info); }

    bool bottomUp() const override { return false; }

    void writeRow(const QRgb *pixels) override
    {
        unsigned char *out = m_row.data();
        for (int x = 0; x < m_width; ++x, out += 3) {
            out[0] = static_cast<unsigned char>(qRed(pixels[x]));
            out[1] = static_cast<unsigned char>(qGreen(pixels[x]));
            out[2] = static_cast<unsigned char>(qBlue(pixels[x]));
        }
        if (!writeConvertedRow())
            fail();
    }

    void finish() override
    {
        if (!end())
            fail();
    }

private:
    bool start(png_uint_32 width, png_uint_32 height)
    {
        if (setjmp(png_jmpbuf(m_png)))
            return false;
        png_set_write_fn(m_png, this, &PngWriter::onWrite, &PngWriter::onFlush);
        // libpng refuses sides above a million pixels unless told otherwise; the format
        // allows 2^31 - 1.
        png_set_user_limits(m_png, 0x7fffffffU, 0x7fffffffU);
        png_set_IHDR(m_png, m_info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // A map is long runs of one colour in rows much like the row above: the "up"
        // filter turns those into runs of zeros, and zlib's run-length strategy packs runs
        // as well as its slower levels do (measured on the long maps: half the size of
        // level 3 in less time).
        png_set_filter(m_png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_compression_level(m_png, 1);
        png_set_compression_strategy(m_png, Z_RLE);
        png_write_info(m_png, m_info);
        return true;
    }

    bool writeConvertedRow()
    {
        if (setjmp(png_jmpbuf(m_png)))
            return false;
        png_write_row(m_png, m_row.data());
        return true;
    }

    bool end()
    {
        if (setjmp(png_jmpbuf(m_png)))
            return false;
        png_write_end(m_png, m_info);
        return true;
    }

    [[noreturn]] void fail() const
    {
        throw std::runtime_error(m_error.empty() ? std::string("the picture could not be encoded") : m_error);
    }

    static void onError(png_structp png, png_const_charp message)
    {
        auto *self = static_cast<PngWriter *>(png_get_error_ptr(png));
        if (self->m_error.empty())
            self->m_error = message;
        png_longjmp(png, 1);
    }

    static void onWarning(png_structp, png_const_charp) {}

    static void onWrite(png_structp png, png_bytep data, png_size_t length)
    {
        auto *self = static_cast<PngWriter *>(png_get_io_ptr(png));
        if (self->m_device.write(reinterpret_cast<const char *>(data), static_cast<qint64>(length))
            != static_cast<qint64>(length)) {
            self->noteDeviceError();
            png_error(png, "write failed");
        }
    }

    static void onFlush(png_structp) {}

    void noteDeviceError()
    {
        const QString reason = m_device.errorString();
        m_error = reason.isEmpty() ? std::string("the picture could not be written") : reason.toStdString();
    }

    QIODevice &m_device;
    int m_width;
    std::vector<unsigned char> m_row;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    std::string m_error;
};

} // namespace

std::unique_ptr<RowWriter> MakeBmpWriter(QIODevice &device, QSize size)
{
    return std::make_unique<BmpWriter>(device, size);
}

std::unique_ptr<RowWriter> MakePngWriter(QIODevice &device, QSize size)
{
    return std::make_unique<PngWriter>(device, size);
}

} // namespace talvex::map
