#pragma once

// Picture files written one row at a time, so a picture of any size goes to disk through
// a buffer of one row: a 24-bit Windows bitmap (rows from the bottom, as the format
// stores them) and an 8-bit RGB PNG through libpng (rows from the top).

#include <QSize>
#include <QtGui/qrgb.h>

#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

namespace talvex::map {

// Writes to `device`; every method throws std::runtime_error with the device's reason
// when a write fails.
class RowWriter
{
public:
    virtual ~RowWriter() = default;
    // True when rows are given from the bottom row up.
    virtual bool bottomUp() const = 0;
    // The next row: width() pixels of Format_RGB32.
    virtual void writeRow(const QRgb *pixels) = 0;
    // After the last row.
    virtual void finish() = 0;
};

// The 54-byte headers and the padded rows of a BMP; the picture must fit the format
// (see FitsFormat).
std::unique_ptr<RowWriter> MakeBmpWriter(QIODevice &device, QSize size);

// A PNG, compressed as it goes.
std::unique_ptr<RowWriter> MakePngWriter(QIODevice &device, QSize size);

} // namespace talvex::map
