// The vector pictures' writer: the metafile device with libUEMF and Qt's SVG generator,
// built as the module talvex-vectorpictures so that only saving such a picture loads them.
#include "graph/vectorpicturemodule.h"
#include "platform/atomicfile/qtatomicfile.h"
#include "platform/metafile/metafiledevice.h"

#include <QIODevice>
#include <QSvgGenerator>

#include <exception>

namespace talvex {
namespace {

// The whole drawing goes into the in-memory device first. save is reached only when draw succeeds,
// so a failed drawing leaves path untouched by this function.
void writeMetafile(metafile::Format format, QSize size, int unitsPerPixel, const QString &path,
                   const std::function<bool(QPaintDevice &)> &draw)
{
    metafile::MetafileDevice device(format, size, unitsPerPixel);
    if (!draw(device))
        throw std::runtime_error("Cannot write file " + path.toStdString() + ": the picture could not be drawn");
    device.save(path);
}

void writeSvg(QSize size, const VectorPictureTexts &texts, const QString &path,
              const std::function<bool(QPaintDevice &)> &draw)
{
    // The generator writes into the device that writeFileAtomically hands over. The lambda returns
    // draw's result, telling the atomic writer whether the drawing worked.
    writeFileAtomically(path, [&](QIODevice &device) {
        QSvgGenerator svg;
        svg.setOutputDevice(&device);
        svg.setSize(size);
        // A view box equal to the size makes one SVG unit one pixel, and resolution 96 matches the
        // contract's 96 dots per inch.
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(96);
        svg.setTitle(texts.title);
        svg.setDescription(texts.description);
        return draw(svg);
    });
}

// This is the function behind the module's table, so its signature must match
// VectorPictureModule::write.
QString write(VectorPictureFormat format, QSize size, int unitsPerPixel, const VectorPictureTexts &texts,
              const QString &path, const std::function<bool(QPaintDevice &)> &draw)
{
    // Nothing thrown leaves the module: the program gets the message.
    try {
        switch (format) {
        case VectorPictureFormat::Wmf:
            writeMetafile(metafile::Format::Wmf, size, unitsPerPixel, path, draw);
            break;
        case VectorPictureFormat::Emf:
            writeMetafile(metafile::Format::Emf, size, unitsPerPixel, path, draw);
            break;
        case VectorPictureFormat::Svg:
            writeSvg(size, texts, path, draw);
            break;
        }
    } catch (const std::exception &failure) {
        // The runtime_error raised above already carries the "Cannot write file <path>: <reason>"
        // text the contract promises.
        return QString::fromStdString(failure.what());
    }
    return {};
}

} // namespace
} // namespace talvex

// Exported with C linkage, so the program can find it by VectorPictureModuleEntry.
extern "C" TALVEX_MODULE_ENTRY const talvex::VectorPictureModule *talvex_vector_picture_module()
{
    // The table is built once, on first call, and lives for the whole program, so the returned
    // pointer never dangles. It carries InterfaceVersion for the caller to compare.
    static const talvex::VectorPictureModule table{talvex::VectorPictureModule::InterfaceVersion, talvex::write};
    return &table;
}
