#pragma once

// A paint device that records QPainter drawing as a Windows metafile (WMF) or an enhanced
// metafile (EMF). Draw on it like on a widget of the given pixel size (96 dots per inch);
// lines, fills, clipping rectangles, text and images come out as metafile records.
//
//     talvex::metafile::MetafileDevice device(Format::Emf, QSize(640, 480));
//     QPainter painter(&device);
//     ... draw ...
//     painter.end();
//     device.save(path); // atomic; throws std::runtime_error on failure

#include "platform/metafile/recordwriter.h"

#include <QByteArray>
#include <QPaintDevice>
#include <QSize>
#include <QString>

#include <memory>

namespace talvex::metafile {

class MetafilePaintEngine;

class MetafileDevice : public QPaintDevice
{
public:
    // `pixelSize` is the drawing surface QPainter sees, at 96 dots per inch. Each pixel
    // becomes `unitsPerPixel` metafile units in each direction, so coordinates keep that
    // much more precision than the pixel grid.
    MetafileDevice(Format format, QSize pixelSize, int unitsPerPixel = 1);
    ~MetafileDevice() override;

    Format format() const { return m_format; }
    QSize pixelSize() const { return m_pixelSize; }
    int unitsPerPixel() const { return m_unitsPerPixel; }

    QPaintEngine *paintEngine() const override;

    // The finished file; valid once a painter has ended on this device. A device nobody
    // painted on yields an empty picture of its size.
    QByteArray data() const;
    // Writes data() to `path` atomically; throws std::runtime_error
    // ("Cannot write file <path>: <reason>") on failure.
    void save(const QString &path) const;
    // Records written, the header included (for measuring).
    std::size_t recordCount() const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    friend class MetafilePaintEngine;
    void setResult(QByteArray bytes, std::size_t records);

    Format m_format;
    QSize m_pixelSize;
    int m_unitsPerPixel;
    mutable std::unique_ptr<MetafilePaintEngine> m_engine;
    QByteArray m_bytes;
    std::size_t m_records = 0;
};

} // namespace talvex::metafile
