#include "gdalsupport/gdalsupport.h"
#include "gdalsupport/vectorfile.h"
#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <cpl_error.h>
#include <ogrsf_frmts.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvex::gdalsupport {
namespace {

using testing::ScratchFolder;

TEST(UtmZoneCode, GivesTheZoneOfEveryHemisphereEdgeAndPole)
{
    const struct
    {
        double latitude;
        double longitude;
        int code;
    } cases[] = {
        {50.0875, 14.4213, 32633}, // Prague, zone 33N
        {-33.9, 18.4, 32734},      // Cape Town, zone 34S
        {0, -180, 32601},          // the first zone begins at the antimeridian
        {0, 180, 32660},           // and the last ends there
        {0, 12, 32633},            // a zone's western edge is its own
        {84, 3, 32631},            // UTM reaches 84 degrees north
        {84.5, 3, 32661},          // beyond: the north polar stereographic system
        {-80, 3, 32731},           // and 80 degrees south
        {-80.5, 3, 32761},         // beyond: the south polar one
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.latitude) + ", " + std::to_string(c.longitude));
        EXPECT_EQ(UtmZoneCode(c.latitude, c.longitude), c.code);
    }
}

TEST(LocalMetresSystem, IsAPlaneInMetresNotLongitudeAndLatitude)
{
    const OGRSpatialReference system = LocalMetresSystem();
    EXPECT_TRUE(system.IsLocal());
    EXPECT_FALSE(system.IsGeographic());
    EXPECT_STREQ(system.GetName(), "Undefined Cartesian SRS");
    EXPECT_EQ(system.GetLinearUnits(), 1.0);
    EXPECT_STREQ(LocalMetresSystem("Plant grid").GetName(), "Plant grid");
}

constexpr std::array<const char *, 2> GeoJsonDrivers = {"GeoJSON", nullptr};

// Writes one point with the name given.
void WritePoint(const std::string &path, const char *name)
{
    WriteVectorFile(path, {GeoJsonDrivers, ".geojson"}, [&](GDALDataset &dataset) {
        OGRLayer *layer = dataset.CreateLayer("points", nullptr, wkbPoint, nullptr);
        ASSERT_NE(layer, nullptr);
        OGRFieldDefn field("name", OFTString);
        ASSERT_EQ(layer->CreateField(&field), OGRERR_NONE);
        OGRFeature feature(layer->GetLayerDefn());
        feature.SetField("name", name);
        OGRPoint point(1.5, 2.5);
        feature.SetGeometry(&point);
        EXPECT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
    });
}

TEST(VectorFile, AFailedWriteLeavesTheOldFileAndTheCallersErrorState)
{
    ScratchFolder folder;
    const std::string path = folder.file("points.geojson");
    WritePoint(path, "first");
    const std::string first = testing::fileContents(path);
    ASSERT_NE(first.find("\"name\": \"first\""), std::string::npos) << first;
    ASSERT_NE(first.find("1.5, 2.5"), std::string::npos) << first;

    CPLErrorReset();
    CPLError(CE_Warning, CPLE_AppDefined, "the caller's warning");
    struct Case
    {
        const char *what;
        std::array<const char *, 2> drivers;
        std::function<void(GDALDataset &)> fill;
        const char *message;
    };
    const Case cases[] = {
        {"GDAL fails", GeoJsonDrivers,
         [](GDALDataset &) { CPLError(CE_Failure, CPLE_AppDefined, "the disk went away"); }, "the disk went away"},
        {"the caller fails", GeoJsonDrivers, [](GDALDataset &) { throw std::logic_error("the caller's own"); },
         "the caller's own"},
        {"no driver",
         {"NoSuchDriver", nullptr},
         [](GDALDataset &) {},
         "this installation of GDAL has no NoSuchDriver driver"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            WriteVectorFile(path, {c.drivers, ".geojson"}, c.fill);
            ADD_FAILURE() << "written";
        } catch (const std::exception &error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        EXPECT_EQ(testing::fileContents(path), first);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"points.geojson"});
        EXPECT_STREQ(CPLGetLastErrorMsg(), "the caller's warning");
    }
    WritePoint(path, "second");
    EXPECT_NE(testing::fileContents(path).find("\"name\": \"second\""), std::string::npos);
}

} // namespace
} // namespace talvex::gdalsupport
