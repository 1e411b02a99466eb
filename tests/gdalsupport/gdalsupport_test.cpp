#include "gdalsupport/gdalsupport.h"
#include "gdalsupport/localfile.h"
#include "gdalsupport/vectorfile.h"
#include "tests/support/requestrecorder.h"
#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <cpl_error.h>
#include <ogrsf_frmts.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvex::gdalsupport {
namespace {

using testing::ScratchFolder;

// The expected codes fit zone = floor((longitude + 180) / 6) + 1, with 326xx north and 327xx
// south. For example, 14.4213 gives floor(32.40) + 1 = 33, hence 32633, and 12 gives exactly 33.
// Longitude 180 would give 61 but must stay in zone 60.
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

// Longitudes are averaged as angles: 170 and -170 meet at 180, where a plain mean would give 0. In
// the third case, 179.999, 180.001 and 179.999 average to 179.999667. Latitudes are averaged
// plainly: (45 + 45 + 45.002) / 3 = 45.000667.
TEST(CentreOf, TakesTheCircularMeanOfTheLongitudes)
{
    const struct
    {
        std::vector<LonLat> positions;
        LonLat centre;
    } cases[] = {
        {{{14, 50}, {15, 52}}, {14.5, 51}},
        {{{-10, 0}, {10, -10}}, {0, -5}},
        // Across the antimeridian: its neighbourhood, not the Greenwich meridian.
        {{{179.999, 45}, {-179.999, 45}, {179.999, 45.002}}, {179.999'667, 45.000'667}},
        {{{170, 0}, {-170, 0}}, {180, 0}},
    };
    for (const auto &c : cases) {
        const LonLat centre = CentreOf(c.positions);
        SCOPED_TRACE(std::to_string(centre.longitude) + ", " + std::to_string(centre.latitude));
        // remainder(..., 360) treats 180 and -180 as the same longitude.
        EXPECT_NEAR(std::remainder(centre.longitude - c.centre.longitude, 360), 0, 1e-6);
        EXPECT_NEAR(centre.latitude, c.centre.latitude, 1e-6);
    }
}

// Each place is given in WGS84 and projected into the system under test before the deviation is
// read there. Web Mercator at 60 degrees gives 0.5 ground metres per unit, so |0.5 - 1| = 0.5.
// Krovak's reversed axes give about -1, so |-1 - 1| = 2.
TEST(PlaneScale, MeasuresHowFarAPlaneIsFromGroundMetres)
{
    const struct
    {
        int epsg;
        double longitude;
        double latitude;
        double deviation; // |ground metres per unit - 1|, the larger of east and north
        double tolerance;
    } cases[] = {
        {32633, 15, 50, 4e-4, 1e-6},                // UTM's 0.9996 on its central meridian
        {2263, -74, 40.7, 1 - 1200.0 / 3937, 1e-4}, // a US survey foot is 1200/3937 m
        {3857, 10, 60, 0.5, 1e-3},                  // 1 / cos 60
        {3857, 3, 0, 1 - 1 / 1.006'739, 1e-5},      // north on the equator: 1 / (1 - e^2)
        {5513, 14.42, 50.09, 2, 1e-3},              // Krovak: x goes west and y south
    };
    OGRSpatialReference wgs84;
    wgs84.SetWellKnownGeogCS("WGS84");
    // Traditional GIS order makes x the longitude and y the latitude on both sides, matching the
    // order of the cases.
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.epsg);
        OGRSpatialReference system;
        ASSERT_EQ(system.importFromEPSG(c.epsg), OGRERR_NONE);
        system.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        // The unique_ptr owns the transformation and frees it after each case.
        const std::unique_ptr<OGRCoordinateTransformation> place(OGRCreateCoordinateTransformation(&wgs84, &system));
        double x = c.longitude;
        double y = c.latitude;
        ASSERT_TRUE(place->Transform(1, &x, &y));
        const std::optional<double> deviation = PlaneScale(system).deviationAt(x, y);
        // An empty optional would mean no deviation could be measured; every case here must give
        // one.
        ASSERT_TRUE(deviation.has_value());
        EXPECT_NEAR(*deviation, c.deviation, c.tolerance);
    }
}

TEST(LocalMetresSystem, IsAPlaneInMetresNotLongitudeAndLatitude)
{
    // "Undefined Cartesian SRS" is the default name, and a name passed in replaces it. The unit is
    // one metre either way.
    const OGRSpatialReference system = LocalMetresSystem();
    EXPECT_TRUE(system.IsLocal());
    EXPECT_FALSE(system.IsGeographic());
    EXPECT_STREQ(system.GetName(), "Undefined Cartesian SRS");
    EXPECT_EQ(system.GetLinearUnits(), 1.0);
    EXPECT_STREQ(LocalMetresSystem("Plant grid").GetName(), "Plant grid");
}

// A null-terminated driver list holding GeoJSON only.
constexpr std::array<const char *, 2> GeoJsonDrivers = {"GeoJSON", nullptr};

// Writes one point with the name given.
void WritePoint(const std::string &path, const char *name)
{
    // The ASSERTs in the fill only leave the lambda, not the test. A failed CreateLayer stops the
    // filling, and the test is still marked failed.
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
    // The first write makes the file that every failed write below must leave unchanged byte for
    // byte.
    WritePoint(path, "first");
    const std::string first = testing::fileContents(path);
    ASSERT_NE(first.find("\"name\": \"first\""), std::string::npos) << first;
    ASSERT_NE(first.find("1.5, 2.5"), std::string::npos) << first;

    // The warning set here must still be GDAL's last error message after each failed write.
    CPLErrorReset();
    CPLError(CE_Warning, CPLE_AppDefined, "the caller's warning");
    struct Case
    {
        const char *what;
        std::array<const char *, 2> drivers;
        std::function<void(GDALDataset &)> fill;
        const char *message;
    };
    // Three failures are tried: a GDAL error raised during the fill, an exception thrown by the
    // fill itself, and a driver GDAL lacks. Each must reach the caller as an exception whose
    // what() is the given message.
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
        // The target must be unchanged and the folder must hold no other file, so no partial or
        // temporary file is left behind.
        EXPECT_EQ(testing::fileContents(path), first);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"points.geojson"});
        EXPECT_STREQ(CPLGetLastErrorMsg(), "the caller's warning");
    }
    // A write to the same path still succeeds after the failures.
    WritePoint(path, "second");
    EXPECT_NE(testing::fileContents(path).find("\"name\": \"second\""), std::string::npos);
}

// What opening the file gave: "opened" or the reason it was refused.
std::string OpenOutcome(const std::string &path)
{
    // The dataset is opened and closed again as the scope ends. Only LocalFileError is caught, so
    // any other exception fails the test.
    try {
        const LocalDataset dataset(path, GDAL_OF_VECTOR);
        return "opened";
    } catch (const LocalFileError &error) {
        return error.what();
    }
}

constexpr char OnePointGeoJson[] = R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "geometry": {"type": "Point", "coordinates": [14.42, 50.08]}, "properties": {"name": "A"}}]})";

TEST(LocalFile, NothingOpenedAsksAnyServerForAnything)
{
    ScratchFolder folder;
    // Port 0 means the recorder did not start. It logs every request to requests.log, so the end
    // of the test can tell which ones arrived.
    const testing::RequestRecorder server(folder.file("requests.log"));
    ASSERT_NE(server.port(), 0) << "python3 could not serve on 127.0.0.1";
    const std::string web = server.address();

    const std::string link = folder.file("link.geojson");
    // Builds a GeoJSON whose coordinate system is fetched from the server. It also builds VRTs
    // whose source is a web address, a /vsicurl/ path, a service string, or a nested VRT reaching
    // the /vsicurl/ one by a relative path.
    testing::writeFile(link, testing::GeoJsonWithSystemAt(web + "/system.wkt"));
    const auto vrt = [&](const std::string &name, const std::string &source) {
        testing::writeFile(folder.file(name), testing::VrtOfSource(source));
        return folder.file(name);
    };
    const std::string local = folder.file("local.geojson");
    testing::writeFile(local, OnePointGeoJson);
    const std::string fromAddress = vrt("address.vrt", web + "/s.csv");
    const std::string fromCurl = vrt("curl.vrt", "/vsicurl/" + web + "/s.csv");
    const std::string fromService = vrt("service.vrt", "WFS:" + web + "/wfs");
    const std::string throughLocal = folder.file("nested.vrt");
    testing::writeFile(throughLocal, "<OGRVRTDataSource><OGRVRTLayer name=\"s\"><SrcDataSource relativeToVRT=\"1\">"
                                     "curl.vrt</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>");
    // A VRT whose source is a local file must open.
    const std::string fromLocal = vrt("local.vrt", local);
    // A named pipe and a folder get .geojson names, so their refusal has to rest on what they are,
    // not on their names.
    ASSERT_EQ(::mkfifo(folder.file("pipe.geojson").c_str(), 0600), 0);
    ::mkdir(folder.file("folder.geojson").c_str(), 0700);

    const struct
    {
        std::string path;
        std::string outcome;
    } cases[] = {
        {link, "it asks for " + web + "/system.wkt on the network, and only local files are read"},
        {fromAddress, "its VRT source " + web + "/s.csv is refused: it is a web address, not a local file"},
        {fromCurl, "its VRT source /vsicurl/" + web
                       + "/s.csv is refused: it is a path of GDAL's virtual file system /vsicurl/, not a local file"},
        {fromService, "is refused: it is the connection string of a service or database (WFS:), not a local file"},
        {throughLocal, "its VRT source curl.vrt is refused: its VRT source /vsicurl/"},
        {web + "/x.geojson", "it is a web address, not a local file"},
        {"HTTPS://example.org/x.geojson", "it is a web address, not a local file"},
        {"ftp://127.0.0.1/x.geojson", "it is a web address, not a local file"},
        {"/vsicurl/" + web + "/x.geojson", "it is a path of GDAL's virtual file system /vsicurl/, not a local file"},
        {"/vsizip//vsicurl/" + web + "/x.zip", "virtual file system /vsizip/, not a local file"},
        {"/VSIS3/bucket/x.geojson", "virtual file system /VSIS3/, not a local file"},
        {"WFS:" + web + "/wfs", "the connection string of a service or database (WFS:), not a local file"},
        {"OAPIF:" + web + "/features", "the connection string of a service or database (OAPIF:), not a local file"},
        {"PG:dbname=site", "the connection string of a service or database (PG:), not a local file"},
        {folder.file("missing.geojson"), "the file does not exist"},
        {folder.file("folder.geojson"), "it is a folder"},
        {"", "no file name given"},
        {local, "opened"},
        {fromLocal, "opened"},
    };
    // Each outcome only has to contain the expected text, so a longer reason that also names the
    // path still passes.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const std::string outcome = OpenOutcome(c.path);
        EXPECT_NE(outcome.find(c.outcome), std::string::npos) << outcome;
    }

    // A named pipe would block the read until some program writes to it: refused at once.
    const std::string pipe = folder.file("pipe.geojson");
    // Opened on another thread, so the main thread can give up after 10 seconds if the open blocks
    // on the pipe.
    auto piped = std::async(std::launch::async, [&] { return OpenOutcome(pipe); });
    // A writer opened without blocking releases a reader waiting on the pipe, so get() below
    // returns instead of hanging.
    if (piped.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the named pipe is waited on";
        ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK)); // lets the reader go
    }
    EXPECT_NE(piped.get().find("it is a named pipe, not a file"), std::string::npos);

    // The server listened all along and heard nothing but this question of the test's.
    ASSERT_TRUE(server.answers("/probe"));
    // The only logged request is the /probe the test sent itself, so no opened or refused path
    // reached the server.
    EXPECT_EQ(server.requests(), std::vector<std::string>{"GET /probe HTTP/1.0"});
}

TEST(LocalFile, TheNetworkIsOffWhileTheDatasetIsOpenAndOnlyThen)
{
    ScratchFolder folder;
    const std::string local = folder.file("local.geojson");
    testing::writeFile(local, OnePointGeoJson);
    // CPL_VSIL_CURL_ALLOWED_FILENAME must be unset before the open, set while the dataset exists
    // and unset again afterwards. GDAL_VRT_ENABLE_PYTHON must read NO only while the dataset
    // exists.
    EXPECT_EQ(CPLGetConfigOption("CPL_VSIL_CURL_ALLOWED_FILENAME", nullptr), nullptr);
    {
        const LocalDataset dataset(local, GDAL_OF_VECTOR);
        EXPECT_EQ(dataset->GetLayerCount(), 1);
        EXPECT_NE(CPLGetConfigOption("CPL_VSIL_CURL_ALLOWED_FILENAME", nullptr), nullptr);
        EXPECT_STREQ(CPLGetConfigOption("GDAL_VRT_ENABLE_PYTHON", nullptr), "NO");
    }
    EXPECT_EQ(CPLGetConfigOption("CPL_VSIL_CURL_ALLOWED_FILENAME", nullptr), nullptr);
    EXPECT_EQ(CPLGetConfigOption("GDAL_VRT_ENABLE_PYTHON", nullptr), nullptr);
}

} // namespace
} // namespace talvex::gdalsupport
