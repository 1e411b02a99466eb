/*
 * Holds the format, size and precision that a MetafilePaintEngine reads in begin(), and gets the
 * finished bytes back through setResult() when the painter ends. data() and save() then hand those
 * bytes out. The device reports 96 dots per inch, so millimetre sizes follow from the pixel size:
 * 640 pixels give 169 mm.
 */
#include "platform/metafile/metafiledevice.h"

#include "platform/atomicfile/qtatomicfile.h"
#include "platform/metafile/metafilepaintengine.h"

#include <QPainter>

#include <algorithm>

namespace talvex::metafile {

namespace {
constexpr int kDotsPerInch = 96;
}

// The size is raised to at least 1 by 1 and the units per pixel are held between 1 and 64.
MetafileDevice::MetafileDevice(Format format, QSize pixelSize, int unitsPerPixel)
    : m_format(format)
    , m_pixelSize(pixelSize.expandedTo(QSize(1, 1)))
    , m_unitsPerPixel(std::clamp(unitsPerPixel, 1, 64))
{
}

MetafileDevice::~MetafileDevice() = default;

QPaintEngine *MetafileDevice::paintEngine() const
{
    // Created on first request and kept, since QPainter asks for it through a const method.
    if (!m_engine)
        m_engine = std::make_unique<MetafilePaintEngine>();
    return m_engine.get();
}

int MetafileDevice::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        return m_pixelSize.width();
    case PdmHeight:
        return m_pixelSize.height();
    case PdmWidthMM:
        return qRound(m_pixelSize.width() * 25.4 / kDotsPerInch);
    case PdmHeightMM:
        return qRound(m_pixelSize.height() * 25.4 / kDotsPerInch);
    case PdmNumColors:
        return 0x7fffffff;
    case PdmDepth:
        return 24;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return kDotsPerInch;
    case PdmDevicePixelRatio:
        return 1;
    default:
        return QPaintDevice::metric(metric);
    }
}

void MetafileDevice::setResult(QByteArray bytes, std::size_t records)
{
    m_bytes = std::move(bytes);
    m_records = records;
}

QByteArray MetafileDevice::data() const
{
    if (!m_bytes.isEmpty())
        return m_bytes;
    // Never painted: a valid, empty picture of the device's size. It holds a white
    // background, because some readers (libwmf) size a picture by what is drawn in it.
    MetafileDevice blank(m_format, m_pixelSize, m_unitsPerPixel);
    QPainter painter(&blank);
    painter.fillRect(QRect(QPoint(0, 0), m_pixelSize), Qt::white);
    painter.end();
    return blank.m_bytes;
}

std::size_t MetafileDevice::recordCount() const
{
    return m_records;
}

void MetafileDevice::save(const QString &path) const
{
    writeFileAtomically(path, data());
}

} // namespace talvex::metafile
