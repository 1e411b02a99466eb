/*
 * Looks up rows in the format tables of siteformats.h and builds extension lists and file-dialog
 * filters from them, through the shared table helpers. Each function only picks the table and the
 * row to use.
 */
#include "site/siteformats.h"

#include <vector>

namespace talvex::site {

const RasterFormatInfo &rasterFormatInfo(RasterFormat format)
{
    return formats::RowOf(RasterFormats, format);
}

std::optional<RasterFormat> RasterFormatOfPath(std::string_view path)
{
    return formats::FormatOfPath(RasterFormats, path);
}

std::string rasterExtensionList()
{
    return formats::TableExtensionList(RasterFormats);
}

std::string rasterFileFilter(RasterFormat format)
{
    const RasterFormatInfo &info = rasterFormatInfo(format);
    return formats::FileFilter(info.name, info.extensions);
}

const SourcesFormatInfo &sourcesFormatInfo(SourcesFormat format)
{
    return formats::RowOf(SourcesFormats, format);
}

std::optional<SourcesFormat> SourcesFormatOfPath(std::string_view path)
{
    return formats::FormatOfPath(SourcesFormats, path);
}

const char *siteFileExtension()
{
    // SiteFileFormat is GeoPackage, so the first extension of that row is returned.
    return sourcesFormatInfo(SiteFileFormat).extensions.front();
}

std::string siteFileFilter()
{
    return formats::FileFilter("Site", sourcesFormatInfo(SiteFileFormat).extensions);
}

std::string sourcesFilesFilter()
{
    // Every sources format is read, so the extensions of all rows are gathered in table order,
    // exported or not.
    std::vector<const char *> extensions;
    for (const SourcesFormatInfo &info : SourcesFormats)
        extensions.insert(extensions.end(), info.extensions.begin(), info.extensions.end());
    return formats::FileFilter("Vector files", extensions);
}

std::string sourcesFileFilter(SourcesFormat format)
{
    const SourcesFormatInfo &info = sourcesFormatInfo(format);
    return formats::FileFilter(info.name, info.extensions);
}

const PointsFormatInfo &pointsFormatInfo(PointsFormat format)
{
    return formats::RowOf(PointsFormats, format);
}

std::optional<PointsFormat> PointsFormatOfPath(std::string_view path)
{
    return formats::FormatOfPath(PointsFormats, path);
}

std::string pointsExtensionList()
{
    return formats::TableExtensionList(PointsFormats);
}

bool HasSourcesExtension(std::string_view path, SourcesFormat format)
{
    return formats::HasExtension(path, sourcesFormatInfo(format).extensions);
}

} // namespace talvex::site
