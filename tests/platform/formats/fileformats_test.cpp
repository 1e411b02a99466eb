// The picture table and what reads any table of formats: the filters the save dialogs
// show, word for word, and the format a file name asks for.
#include "platform/formats/fileformats.h"
#include "platform/formats/pictureformats.h"
#include "platform/formats/workbookformat.h"

#include <gtest/gtest.h>

#include <array>

using namespace talvex::formats;

// The extension is taken from the last path component only and compared without regard to case: a
// folder named like a picture, a trailing slash, an earlier suffix as in chart.pdf.txt, or a bare
// "png" with no dot give no format.
TEST(PictureFormats, AFileNameAsksForItsFormatByItsExtensionInAnyCase)
{
    const struct
    {
        const char *path;
        std::optional<PictureFormat> format;
    } cases[] = {
        {"chart.bmp", PictureFormat::Bitmap},
        {"dir.png/chart.WMF", PictureFormat::WindowsMetafile},
        {"chart.Emf", PictureFormat::EnhancedMetafile},
        {"a/b.PNG", PictureFormat::Png},
        {"chart.svg", PictureFormat::Svg},
        {"report.pdf", PictureFormat::Pdf},
        {"chart.jpg", std::nullopt},
        {"png", std::nullopt},
        {"chart.png/", std::nullopt},
        {"chart.pdf.txt", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PictureFormatOfPath(c.path), c.format) << c.path;
}

// Each format has a plural filter, used by default, and a singular one; the two metafile formats
// read the same either way.
TEST(PictureFormats, TheDialogsShowTheirFiltersWordForWord)
{
    const struct
    {
        PictureFormat format;
        const char *plural;
        const char *singular;
    } cases[] = {
        {PictureFormat::Bitmap, "Windows Bitmap files (*.bmp)", "Windows Bitmap file (*.bmp)"},
        {PictureFormat::WindowsMetafile, "Windows Metafile (*.wmf)", "Windows Metafile (*.wmf)"},
        {PictureFormat::EnhancedMetafile, "Enhanced Metafile (*.emf)", "Enhanced Metafile (*.emf)"},
        {PictureFormat::Png, "PNG pictures (*.png)", "PNG picture (*.png)"},
        {PictureFormat::Svg, "SVG drawings (*.svg)", "SVG drawing (*.svg)"},
        {PictureFormat::Pdf, "PDF documents (*.pdf)", "PDF document (*.pdf)"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pictureFileFilter(c.format), c.plural);
        EXPECT_EQ(pictureFileFilter(c.format, FilterWording::Singular), c.singular);
        // The info row of each format must name that same format, so each row is found by its own
        // key.
        EXPECT_EQ(pictureFormatInfo(c.format).format, c.format);
    }
    // The spreadsheet server's save dialog.
    EXPECT_EQ(workbookFileFilter(), "Excel workbook (*.xlsx)");
    // The suffix comes back without its leading dot.
    EXPECT_STREQ(DefaultSuffix(WorkbookFormat), "xlsx");
}

// A table as the tables are written: null places after the last extension.
struct Row
{
    // The format is a plain int, so these rows exercise the table functions apart from any real
    // format enum.
    int format;
    std::array<const char *, 3> extensions;
};
constexpr std::array<Row, 3> Table = {
    {{7, {".tif", ".TIFF", nullptr}}, {8, {".xyz", nullptr, nullptr}}, {9, {".a.b", nullptr, nullptr}}}};

TEST(FileFormats, AnyTableGivesFiltersFormatsAndItsExtensionList)
{
    // Only the extensions before the first null appear, each written as "*" plus the extension, in
    // table order and spelled as in the table.
    EXPECT_EQ(FileFilter("GeoTIFF", Table[0].extensions), "GeoTIFF (*.tif *.TIFF)");
    EXPECT_EQ(FileFilter("XYZ text", Table[1].extensions), "XYZ text (*.xyz)");
    // "field.tiff" matches ".TIFF" because extensions are compared without regard to case.
    EXPECT_EQ(FormatOfPath(Table, "field.tiff"), 7);
    EXPECT_EQ(FormatOfPath(Table, "FIELD.XYZ"), 8);
    // A two-dot extension must match as a whole, while "x.b" matches nothing because ".b" by
    // itself is not in the table.
    EXPECT_EQ(FormatOfPath(Table, "x.A.B"), 9);
    EXPECT_EQ(FormatOfPath(Table, "x.b"), std::nullopt);
    EXPECT_EQ(RowOf(Table, 8).extensions.front(), std::string(".xyz"));
    EXPECT_EQ(std::string(DefaultSuffix(Table[0])), "tif");
    // All extensions of all rows are joined with ", ", except the last, which is joined with " or
    // ".
    EXPECT_EQ(TableExtensionList(Table), ".tif, .TIFF, .xyz or .a.b");
    EXPECT_EQ(ExtensionList({".gpkg"}), ".gpkg");
    // A single extension stands alone, and an empty list gives an empty string.
    EXPECT_EQ(ExtensionList({}), "");
}
