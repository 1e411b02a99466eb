#pragma once

// What every table of file formats gives the file dialogs and the file names. A table
// (zones/zoneformats.h, platform/formats/pictureformats.h, site/siteformats.h) is an
// array of rows, each with its `format`, the `name` a file dialog shows and the file name
// `extensions` that ask for it (".tif", any case; unused places at the end are null).
// The dialogs build their filters from the rows, and the file names find their rows,
// through the functions here, so no dialog types an extension.

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace talvex::formats {

using Extensions = std::span<const char *const>;

// The filter that lets a file dialog ask for everything.
inline constexpr char AllFilesFilter[] = "All files (*)";

// A file dialog's filter: "GeoTIFF (*.tif *.tiff)".
std::string FileFilter(std::string_view name, Extensions extensions);

// Whether the name ends in one of the extensions, any case.
bool HasExtension(std::string_view path, Extensions extensions);

// The extensions as a message lists them: ".tif, .tiff or .xyz".
std::string ExtensionList(const std::vector<std::string_view> &extensions);

// The row of a format; every format of a table has one.
template <typename Table, typename Format> const auto &RowOf(const Table &table, Format format)
{
    return *std::find_if(table.begin(), table.end(), [format](const auto &row) { return row.format == format; });
}

// The format a file name asks for by its extension; nullopt for any other name.
template <typename Table>
auto FormatOfPath(const Table &table, std::string_view path)
    -> std::optional<std::remove_cv_t<decltype(table.front().format)>>
{
    for (const auto &row : table) {
        if (HasExtension(path, row.extensions))
            return row.format;
    }
    return std::nullopt;
}

// Every extension of the table, in its order, as a message lists them.
template <typename Table> std::string TableExtensionList(const Table &table)
{
    std::vector<std::string_view> extensions;
    for (const auto &row : table) {
        for (const char *extension : row.extensions) {
            if (extension)
                extensions.emplace_back(extension);
        }
    }
    return ExtensionList(extensions);
}

// What a save dialog adds to a name typed without an extension: the row's first
// extension without its dot ("tif").
template <typename Row> const char *DefaultSuffix(const Row &row)
{
    return row.extensions.front() + 1;
}

} // namespace talvex::formats
