#pragma once

// The border between the program and the module talvex-vectorpictures, which records a
// drawing as a Windows metafile (with libUEMF) or as SVG (with Qt SVG).

#include "platform/modules/modules.h"

#include <QPaintDevice>
#include <QSize>
#include <QString>

#include <functional>

namespace talvex {

inline constexpr char VectorPictureModuleName[] = "talvex-vectorpictures";
inline constexpr char VectorPictureModuleEntry[] = "talvex_vector_picture_module";

enum class VectorPictureFormat { Wmf, Emf, Svg };

// What an SVG file says of its picture.
struct VectorPictureTexts
{
    QString title;
    QString description;
};

struct VectorPictureModule
{
    static constexpr int InterfaceVersion = 1;
    int interfaceVersion;
    // Has `draw` paint a picture of `size` pixels at 96 dots per inch on a device of the
    // format (a metafile with `unitsPerPixel` units to the pixel) and writes it to `path` in
    // one replacement. `draw` returns false when it could not paint. Returns an empty text
    // on success, otherwise the message ("Cannot write file <path>: <reason>"); an earlier
    // file at `path` is then left as it was.
    QString (*write)(VectorPictureFormat format, QSize size, int unitsPerPixel, const VectorPictureTexts &texts,
                     const QString &path, const std::function<bool(QPaintDevice &)> &draw);
};

} // namespace talvex

extern "C" TALVEX_MODULE_ENTRY const talvex::VectorPictureModule *talvex_vector_picture_module();
