/*
 * Reads the picture table through the generic table functions; a filter takes the plural or
 * singular name by its wording, together with the row's one extension.
 */
#include "platform/formats/pictureformats.h"

namespace talvex::formats {

const PictureFormatInfo &pictureFormatInfo(PictureFormat format)
{
    return RowOf(PictureFormats, format);
}

std::optional<PictureFormat> PictureFormatOfPath(std::string_view path)
{
    return FormatOfPath(PictureFormats, path);
}

std::string pictureFileFilter(PictureFormat format, FilterWording wording)
{
    const PictureFormatInfo &info = pictureFormatInfo(format);
    return FileFilter(wording == FilterWording::Plural ? info.name : info.singularName, info.extensions);
}

} // namespace talvex::formats
