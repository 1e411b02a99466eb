#pragma once

// The formats the program draws pictures and documents in: the chart (all of them), the
// map (bitmap and PNG), the site's picture (PNG) and the reports (PDF). One table that
// the writers, the batch tool's checks and every save dialog read.

#include "platform/formats/fileformats.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace talvex::formats {

enum class PictureFormat { Bitmap, WindowsMetafile, EnhancedMetafile, Png, Svg, Pdf };

struct PictureFormatInfo
{
    PictureFormat format;
    // As a file dialog names it: "PNG pictures". The site window's dialogs name it in the
    // singular ("PNG picture"), the one place where the two differ.
    const char *name;
    const char *singularName;
    std::array<const char *, 1> extensions;
};

// In the order the chart's save dialog offers them.
inline constexpr std::array<PictureFormatInfo, 6> PictureFormats = {{
    {PictureFormat::Bitmap, "Windows Bitmap files", "Windows Bitmap file", {".bmp"}},
    {PictureFormat::WindowsMetafile, "Windows Metafile", "Windows Metafile", {".wmf"}},
    {PictureFormat::EnhancedMetafile, "Enhanced Metafile", "Enhanced Metafile", {".emf"}},
    {PictureFormat::Png, "PNG pictures", "PNG picture", {".png"}},
    {PictureFormat::Svg, "SVG drawings", "SVG drawing", {".svg"}},
    {PictureFormat::Pdf, "PDF documents", "PDF document", {".pdf"}},
}};

const PictureFormatInfo &pictureFormatInfo(PictureFormat format);

// The format a file name asks for by its extension (.bmp, .wmf, .emf, .png, .svg or
// .pdf, any case); nullopt for others.
std::optional<PictureFormat> PictureFormatOfPath(std::string_view path);

enum class FilterWording { Plural, Singular };

// A file dialog's filter for the format: "PNG pictures (*.png)".
std::string pictureFileFilter(PictureFormat format, FilterWording wording = FilterWording::Plural);

} // namespace talvex::formats
