// The formats of a site's files: the filters the site window's dialogs show, word for
// word, the extensions the batch tool's messages list, and the format a name asks for.
#include "site/siteformats.h"

#include <gtest/gtest.h>

using namespace talvex::site;

// The strings are compared whole, so any change to a filter's wording, spacing or order of
// extensions fails here; the extension list joins its entries with commas and puts "or" before the
// last.
TEST(SiteFormats, TheDialogsShowTheirFiltersWordForWord)
{
    EXPECT_EQ(rasterFileFilter(RasterFormat::GeoTiff), "GeoTIFF (*.tif *.tiff)");
    EXPECT_EQ(rasterFileFilter(RasterFormat::Xyz), "XYZ text (*.xyz)");
    EXPECT_EQ(siteFileFilter(), "Site (*.gpkg)");
    EXPECT_EQ(sourcesFilesFilter(), "Vector files (*.gpkg *.geojson *.json *.shp *.kml *.csv)");
    EXPECT_EQ(sourcesFileFilter(SourcesFormat::GeoPackage), "GeoPackage (*.gpkg)");
    EXPECT_EQ(sourcesFileFilter(SourcesFormat::GeoJson), "GeoJSON, WGS 84 (*.geojson *.json)");
    EXPECT_EQ(std::string(siteFileExtension()), ".gpkg");
    EXPECT_EQ(rasterExtensionList(), ".tif, .tiff or .xyz");
}

TEST(SiteFormats, ANameAsksForItsFormatByItsExtensionInAnyCase)
{
    // Matching ignores case and any folder part of the path; a name with no dot, such as "tif",
    // has no extension and gives nullopt, as does an extension no format claims.
    EXPECT_EQ(RasterFormatOfPath("out/field.TIF"), RasterFormat::GeoTiff);
    EXPECT_EQ(RasterFormatOfPath("field.tiff"), RasterFormat::GeoTiff);
    EXPECT_EQ(RasterFormatOfPath("field.xyz"), RasterFormat::Xyz);
    EXPECT_EQ(RasterFormatOfPath("field.asc"), std::nullopt);
    EXPECT_EQ(RasterFormatOfPath("tif"), std::nullopt);

    // Each row pairs a name with the format its extension asks for and with whether that format's
    // info marks it as exported; only the GeoPackage and GeoJSON rows expect true.
    const struct
    {
        const char *path;
        std::optional<SourcesFormat> format;
        bool exported;
    } cases[] = {
        {"plant.gpkg", SourcesFormat::GeoPackage, true},
        {"plant.GeoJSON", SourcesFormat::GeoJson, true},
        {"plant.json", SourcesFormat::GeoJson, true},
        {"plant.shp", SourcesFormat::Shapefile, false},
        {"plant.kml", SourcesFormat::Kml, false},
        {"plant.CSV", SourcesFormat::Csv, false},
        {"plant.dxf", std::nullopt, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SourcesFormatOfPath(c.path), c.format) << c.path;
        // The info is looked up only for a recognised name, since dereferencing an empty optional
        // is undefined.
        if (c.format) {
            EXPECT_EQ(sourcesFormatInfo(*c.format).exported, c.exported) << c.path;
        }
    }
}

TEST(SiteFormats, ThePointsTableIsCsvOrAGisFileThatKeepsAttributes)
{
    const struct
    {
        const char *path;
        std::optional<PointsFormat> format;
        // Expected true for GeoJSON and KML only; the CSV and GeoPackage rows expect false.
        bool longitudeLatitude;
    } cases[] = {
        {"points.CSV", PointsFormat::Csv, false},     {"points.gpkg", PointsFormat::GeoPackage, false},
        {"points.json", PointsFormat::GeoJson, true}, {"points.kml", PointsFormat::Kml, true},
        {"points.dxf", std::nullopt, false},          {"points.xlsx", std::nullopt, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PointsFormatOfPath(c.path), c.format) << c.path;
        if (c.format) {
            EXPECT_EQ(pointsFormatInfo(*c.format).longitudeLatitude, c.longitudeLatitude) << c.path;
        }
    }
    EXPECT_EQ(pointsExtensionList(), ".csv, .gpkg, .geojson, .json or .kml");
    // The check is against one given sources format rather than any sources extension, and ignores
    // case: ".Csv" counts as CSV, ".txt" does not.
    EXPECT_TRUE(HasSourcesExtension("shares.Csv", ContributionsFormat));
    EXPECT_FALSE(HasSourcesExtension("shares.txt", ContributionsFormat));
    EXPECT_TRUE(HasSourcesExtension("zone.GPKG", ProtectionZoneFormat));
}
