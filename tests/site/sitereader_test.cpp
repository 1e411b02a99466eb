/*
 * Checks that ReadSiteSources turns a file of stacks, whether GeoJSON, GeoPackage, shapefile, KML
 * or CSV, into the same sources in ground metres: a UTM zone for anything placed on the earth,
 * local metres otherwise. Test files are written by hand into a ScratchFolder or made by running
 * GDAL's ogr2ogr through the shell, so ogr2ogr must be on the PATH. Row problems come back
 * together in a SiteFileError, and other refusals come as a SiteError whose text is matched.
 * GroundMetres gives ellipsoid distances that do not pass through the reader, and one test also
 * runs the field calculation.
 */
#include "site/sitereader.h"

#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

namespace talvex::site {
namespace {

using testing::ScratchFolder;
using testing::writeFile;

// Two sources near Prague, in WGS84 longitude and latitude.
constexpr char TwoSourcesGeoJson[] = R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "geometry": {"type": "Point", "coordinates": [14.4213, 50.0875]},
 "properties": {"name": "Boiler 1", "substance": "SO2", "MAC": 0.5, "H": 50, "D": 2, "dT": 100, "M": 20,
                "W0": 10, "A": 200, "F": 1, "Xf": 1}},
{"type": "Feature", "geometry": {"type": "Point", "coordinates": [14.4301, 50.0912]},
 "properties": {"name": "Kiln", "substance": "Dust", "MAC": 0.15, "H": 30, "D": 1, "dT": 20, "M": 5,
                "W0": 5, "A": 200, "F": 2.5}}]}
)";

// ASSERT_EQ inside a void helper returns only from the helper, so a failed conversion is reported
// but the calling test goes on to the read that follows.
void Convert(const std::string &from, const std::string &to, const std::string &options = {})
{
    // ogr2ogr takes the destination before the source, and both are quoted so paths with spaces
    // stay whole: Convert(a, b, "-update -nln sources") runs ogr2ogr -q -update -nln sources 'b'
    // 'a'.
    const std::string command = "ogr2ogr -q " + options + " '" + to + "' '" + from + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Stack values are compared with float literals such as 0.15f, since the double 0.15 and the float
// 0.15f differ and an exact comparison between them would fail.
void ExpectTheTwoSources(const SiteSources &read)
{
    // Stops before indexing a second source that is not there.
    ASSERT_EQ(read.sources.size(), 2u);
    const Source &boiler = read.sources[0];
    EXPECT_EQ(boiler.name, "Boiler 1");
    EXPECT_EQ(boiler.substance, "SO2");
    EXPECT_EQ(boiler.stack.MAC, 0.5f);
    EXPECT_EQ(boiler.stack.H, 50);
    EXPECT_EQ(boiler.stack.D, 2);
    EXPECT_EQ(boiler.stack.dT, 100);
    EXPECT_EQ(boiler.stack.M, 20);
    EXPECT_EQ(boiler.stack.W0, 10);
    EXPECT_EQ(boiler.stack.A, 200);
    EXPECT_EQ(boiler.stack.F, 1);
    const Source &kiln = read.sources[1];
    EXPECT_EQ(kiln.name, "Kiln");
    EXPECT_EQ(kiln.stack.MAC, 0.15f);
    EXPECT_EQ(kiln.stack.F, 2.5f);
    // Placed in UTM zone 33N (as PROJ's gdaltransform places them).
    EXPECT_EQ(read.systemName, "WGS 84 / UTM zone 33N");
    // Positions are held to a centimetre against fixed UTM coordinates, so any change in how
    // longitude and latitude are projected shows here.
    EXPECT_NEAR(boiler.x, 458'601.709, 0.01);
    EXPECT_NEAR(boiler.y, 5'548'519.788, 0.01);
    EXPECT_NEAR(kiln.x, 459'234.367, 0.01);
    EXPECT_NEAR(kiln.y, 5'548'926.334, 0.01);
}

// The GeoJSON read is the reference; each other format must give the same fields and the same
// positions to a millimetre.
TEST(SiteReader, ReadsEveryVectorFormatBackAlike)
{
    ScratchFolder folder;
    const std::string geojson = folder.file("site.geojson");
    writeFile(geojson, TwoSourcesGeoJson);
    const SiteSources reference = ReadSiteSources(geojson);
    ExpectTheTwoSources(reference);

    // The same sources converted by GDAL's own ogr2ogr, and typed as a sheet of lon, lat.
    const std::string lonLat = folder.file("lonlat.csv");
    writeFile(lonLat, "name,substance,lon,lat,MAC,H,D,dT,M,W0,A,F\n"
                      "Boiler 1,SO2,14.4213,50.0875,0.5,50,2,100,20,10,200,1\n"
                      "Kiln,Dust,14.4301,50.0912,0.15,30,1,20,5,5,200,2.5\n");
    for (const char *name : {"site.gpkg", "site.shp", "site.kml", "lonlat.csv"}) {
        SCOPED_TRACE(name);
        const std::string target = folder.file(name);
        // lonlat.csv is written by hand with lon and lat columns, so only the other targets are
        // converted; the paths compare equal because folder.file gives the same string for the
        // same name.
        if (target != lonLat)
            Convert(geojson, target);
        const SiteSources read = ReadSiteSources(target);
        ExpectTheTwoSources(read);
        for (std::size_t k = 0; k < read.sources.size(); ++k) {
            EXPECT_NEAR(read.sources[k].x, reference.sources[k].x, 1e-3);
            EXPECT_NEAR(read.sources[k].y, reference.sources[k].y, 1e-3);
        }
    }
}

TEST(SiteReader, KeepsAProjectedSystemAndLocalMetres)
{
    ScratchFolder folder;
    const std::string geojson = folder.file("site.geojson");
    writeFile(geojson, TwoSourcesGeoJson);
    const SiteSources reference = ReadSiteSources(geojson);

    const std::string projected = folder.file("projected.gpkg");
    // -t_srs EPSG:32633 stores the stacks already in UTM zone 33N, the zone the reader picks for
    // these longitudes and latitudes, so coordinates kept as they are must match the reference.
    Convert(geojson, projected, "-t_srs EPSG:32633");
    const SiteSources read = ReadSiteSources(projected);
    EXPECT_EQ(read.systemName, "WGS 84 / UTM zone 33N");
    EXPECT_NEAR(read.sources[1].x, reference.sources[1].x, 1e-3);
    EXPECT_NEAR(read.sources[1].y, reference.sources[1].y, 1e-3);

    const std::string local = folder.file("local.csv");
    // Columns x and y with no system attached are taken as metres on a local grid: the values come
    // back unchanged and systemWkt stays empty.
    writeFile(local, "name,substance,x,y,MAC,H,D,dT,M,W0,A,F\n"
                     "North flue,NO2,-120.5,300,0.2,40,1.5,80,6,9,200,1\n");
    const SiteSources metres = ReadSiteSources(local);
    EXPECT_EQ(metres.systemName, "local metres");
    EXPECT_TRUE(metres.systemWkt.empty());
    ASSERT_EQ(metres.sources.size(), 1u);
    EXPECT_EQ(metres.sources[0].x, -120.5);
    EXPECT_EQ(metres.sources[0].y, 300);
    EXPECT_EQ(metres.sources[0].stack.Xf, 0); // not given: carried as 0
}

// Every bad row is reported, and the file is refused even though the Good row passes. Rows count
// from 1 after the header, and the problems are compared in the order the reader gives them.
TEST(SiteReader, RefusesEveryBadRowWithItsNumberAttributeAndReason)
{
    ScratchFolder folder;
    const std::string path = folder.file("bad.csv");
    // An empty Xf raises nothing, but an Xf of 0 is refused; 1e39 lies beyond the largest float,
    // about 3.4e38, hence "too large".
    writeFile(path, "name,substance,x,y,MAC,H,D,dT,M,W0,A,F,Xf\n"
                    "Good,SO2,0,0,0.5,50,2,100,20,10,200,1,1\n"
                    "Letters,SO2,10,0,0.5,abc,2,100,20,10,200,1,\n"
                    "Zero,SO2,20,0,0.5,50,0,100,20,10,200,1,\n"
                    ",SO2,30,zz,0.5,50,2,100,20,10,200,,\n"
                    "Huge,SO2,40,0,0.5,50,2,1e39,20,10,200,1,0\n");
    try {
        ReadSiteSources(path);
        FAIL() << "the file was accepted";
    } catch (const SiteFileError &error) {
        const std::vector<std::tuple<std::size_t, std::string, std::string>> expected = {
            {2, "H", "is not a number (\"abc\")"},
            {3, "D", "must not be 0"},
            {4, "name", "is missing"},
            {4, "F", "is missing"},
            {4, "y", "is not a number (\"zz\")"},
            {5, "dT", "is too large (\"1e39\")"},
            {5, "Xf", "is not a number other than 0 (\"0\")"},
        };
        // The size is asserted before the loop indexes the problems, and what() is printed so that
        // a mismatch shows the whole list.
        ASSERT_EQ(error.problems().size(), expected.size()) << error.what();
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(error.problems()[k].row, std::get<0>(expected[k]));
            EXPECT_EQ(error.problems()[k].attribute, std::get<1>(expected[k]));
            EXPECT_EQ(error.problems()[k].reason, std::get<2>(expected[k]));
        }
        // what() writes each problem as "row N, attribute: reason".
        EXPECT_NE(std::string(error.what()).find("row 2, H: is not a number (\"abc\")"), std::string::npos);
    }
}

// Only impossible values are refused: the Wide row, with a 50 m mouth and a negative dT, raises
// nothing. The three problems of row 3 come in column order: MAC, M, W0.
TEST(SiteReader, RefusesImpossibleStacksAndTakesADecimalComma)
{
    ScratchFolder folder;
    const std::string path = folder.file("impossible.csv");
    // A stack 30 m below ground, a negative mass flow and MAC, a mouth of 50 m (doubtful,
    // not impossible) and a colder gas than the air (possible).
    writeFile(path, "name,substance,x,y,MAC,H,D,dT,M,W0,A,F\n"
                    "Pit,SO2,0,0,0.5,-30,2,100,20,10,200,1\n"
                    "Wide,SO2,10,0,0.5,50,50,-5,20,10,200,1\n"
                    "Sink,SO2,20,0,-0.5,50,2,100,-13,-1,200,1\n");
    try {
        ReadSiteSources(path);
        FAIL() << "the file was accepted";
    } catch (const SiteFileError &error) {
        const std::vector<std::tuple<std::size_t, std::string, std::string>> expected = {
            {1, "H", "must be above 0 (\"-30\")"},
            {3, "MAC", "must be above 0 (\"-0.5\")"},
            {3, "M", "must be above 0 (\"-13\")"},
            {3, "W0", "must be above 0 (\"-1\")"},
        };
        ASSERT_EQ(error.problems().size(), expected.size()) << error.what();
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(error.problems()[k].row, std::get<0>(expected[k]));
            EXPECT_EQ(error.problems()[k].attribute, std::get<1>(expected[k]));
            EXPECT_EQ(error.problems()[k].reason, std::get<2>(expected[k]));
        }
    }

    // Semicolons between the columns, as a spreadsheet with a decimal comma writes them.
    const std::string comma = folder.file("comma.csv");
    // The columns are split on semicolons and a decimal comma is read, while a decimal point still
    // works in the same file: the Kiln row's 20.25 and 1,2 are both read.
    writeFile(comma, "name;substance;x;y;MAC;H;D;dT;M;W0;A;F;Xf\n"
                     "Mill;SO2;-120,5;300;0,5;30,5;2;100;20;10;200;1;1,5\n"
                     "Kiln;SO2;10;20.25;0.5;45.5;1,2;80;6;9;200;1;1\n");
    const SiteSources read = ReadSiteSources(comma);
    ASSERT_EQ(read.sources.size(), 2u);
    EXPECT_EQ(read.sources[0].x, -120.5);
    EXPECT_EQ(read.sources[0].stack.MAC, 0.5f);
    EXPECT_EQ(read.sources[0].stack.H, 30.5f);
    EXPECT_EQ(read.sources[0].stack.Xf, 1.5f);
    EXPECT_EQ(read.sources[1].y, 20.25);
    EXPECT_EQ(read.sources[1].stack.D, 1.2f);
}

TEST(SiteReader, NamesWhatAFileLacks)
{
    ScratchFolder folder;
    // Three files that fail in different ways: a header without dT and F, which are named in
    // header order; a row with neither a point nor x, y or lon, lat columns; and a header with no
    // rows.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"name,substance,x,y,MAC,H,D,M,W0,A\n", "lack the attributes dT, F"},
        {"name,substance,MAC,H,D,dT,M,W0,A,F\nA,SO2,0.5,50,2,100,20,10,200,1\n",
         "row 1, position: is missing (no point, and no columns x, y or lon, lat)"},
        {"name,substance,x,y,MAC,H,D,dT,M,W0,A,F\n", "holds no source"},
    };
    for (const auto &[contents, message] : cases) {
        const std::string path = folder.file("file.csv");
        writeFile(path, contents);
        try {
            ReadSiteSources(path);
            ADD_FAILURE() << message;
        } catch (const SiteError &error) {
            // The message is found as a substring, so the text around it may change without
            // failing the test.
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
    }
    try {
        ReadSiteSources(folder.file("missing.geojson"));
        ADD_FAILURE();
    } catch (const SiteError &error) {
        EXPECT_NE(
            std::string(error.what())
                .find("cannot read the sources from " + folder.file("missing.geojson") + ": the file does not exist"),
            std::string::npos)
            << error.what();
    }
}

TEST(SiteReader, PrefersTheLayerNamedSourcesAndOtherwiseNamesTheLayerTaken)
{
    ScratchFolder folder;
    const std::string geojson = folder.file("site.geojson");
    writeFile(geojson, TwoSourcesGeoJson);
    const std::string notes = folder.file("notes.csv");
    writeFile(notes, "remark,x,y\nnot a source,0,0\n");
    // These open options tell GDAL's CSV reader which columns hold the point, so the notes become
    // a layer of points like the sources.
    const std::string notesAsPoints = "-oo X_POSSIBLE_NAMES=x -oo Y_POSSIBLE_NAMES=y ";

    // The sources after another layer of points (GDAL lists them as written): still the
    // sources.
    const std::string named = folder.file("named.gpkg");
    // -update adds a layer to the GeoPackage already written instead of making a new one, so
    // named.gpkg holds zzz_notes first and sources second.
    Convert(notes, named, notesAsPoints + "-nln zzz_notes");
    Convert(geojson, named, "-update -nln sources");
    const SiteSources fromNamed = ReadSiteSources(named);
    ExpectTheTwoSources(fromNamed);
    EXPECT_EQ(fromNamed.layerNote, "");

    // No layer named so: the first, and the reader says which it took.
    const std::string unnamed = folder.file("unnamed.gpkg");
    // Here stacks is written first and zzz_notes is added after it, so the first layer holds the
    // sources.
    Convert(geojson, unnamed, "-nln stacks");
    Convert(notes, unnamed, notesAsPoints + "-update -nln zzz_notes");
    const SiteSources fromUnnamed = ReadSiteSources(unnamed);
    ExpectTheTwoSources(fromUnnamed);
    // The note names the layer taken, how many layers there are and why none was chosen by name.
    EXPECT_EQ(fromUnnamed.layerNote, "layer \"stacks\", the first of 2 (none is named \"sources\")");
}

// Three stacks: "Centre" at (longitude, latitude), "East" 0.02 degrees east of it and
// "North" 0.02 degrees north, in WGS 84 degrees.
std::string ThreeStacksGeoJson(double longitude, double latitude)
{
    // std::to_string writes six decimals, such as 14.440000, which carries a 0.02-degree offset
    // without loss.
    std::string features;
    const struct
    {
        const char *name;
        double east;
        double north;
    } stacks[] = {{"Centre", 0, 0}, {"East", 0.02, 0}, {"North", 0, 0.02}};
    for (const auto &stack : stacks) {
        features += std::string(features.empty() ? "" : ",\n")
                    + R"({"type": "Feature", "geometry": {"type": "Point", "coordinates": [)"
                    + std::to_string(longitude + stack.east) + ", " + std::to_string(latitude + stack.north)
                    + R"(]}, "properties": {"name": ")" + stack.name
                    + R"(", "substance": "SO2", "MAC": 0.5, "H": 50, "D": 2, "dT": 100, "M": 20, "W0": 10,)"
                    + R"( "A": 200, "F": 1}})";
    }
    return R"({"type": "FeatureCollection", "features": [)" + features + "]}";
}

// The ground distance of a small step of longitude and latitude on the WGS 84 ellipsoid, by
// its radii of curvature in the meridian and the prime vertical at the step's middle.
double GroundMetres(double latitude, double eastDegrees, double northDegrees)
{
    // WGS 84 semi-major axis in metres and flattening; E2 = F(2 - F) is the square of the first
    // eccentricity, about 0.00669.
    constexpr double A = 6'378'137;
    constexpr double F = 1 / 298.257'223'563;
    constexpr double E2 = F * (2 - F);
    constexpr double Radians = std::numbers::pi / 180;
    // Latitude is taken at the middle of the step, so a northward step uses the mean of its two
    // ends.
    const double phi = (latitude + northDegrees / 2) * Radians;
    const double w = std::sqrt(1 - E2 * std::sin(phi) * std::sin(phi));
    // Meridian radius a(1 - e²)/w³ and prime vertical radius a/w, with the east step shrinking by
    // cos(phi). On the equator w is 1, so 0.02 degrees north gives about 6,335,439 × 0.000349 ≈
    // 2,211 m, and 0.02 degrees east gives about 2,226 m.
    const double meridian = A * (1 - E2) / (w * w * w);
    const double primeVertical = A / w;
    return std::hypot(northDegrees * Radians * meridian, eastDegrees * Radians * primeVertical * std::cos(phi));
}

double Distance(const Source &a, const Source &b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

TEST(SiteReader, PlacesEverySystemInGroundMetres)
{
    ScratchFolder folder;
    // The same three stacks written by ogr2ogr in each system: a system in metres that is
    // true to the ground stays as it is; feet, US survey feet, web Mercator (twice too
    // long at 60 degrees, and 0.67 % too long north on the equator) and a grid whose axes
    // point west and south are placed in the UTM zone as longitude and latitude are.
    const struct
    {
        const char *system;
        double longitude;
        double latitude;
        const char *placedIn;
    } cases[] = {
        {"EPSG:32633", 14.42, 50.09, "WGS 84 / UTM zone 33N"}, // metres, kept
        {"EPSG:2263", -73.95, 40.75, "WGS 84 / UTM zone 18N"}, // US survey feet
        {"EPSG:2222", -110.6, 33.5, "WGS 84 / UTM zone 12N"},  // international feet
        {"EPSG:3857", 3.0, 0.0, "WGS 84 / UTM zone 31N"},      // web Mercator on the equator
        {"EPSG:3857", 9.0, 60.0, "WGS 84 / UTM zone 32N"},     // and at 60 degrees
        {"EPSG:4326", -58.4, -34.6, "WGS 84 / UTM zone 21S"},  // longitude and latitude
        {"EPSG:5513", 14.42, 50.09, "WGS 84 / UTM zone 33N"},  // metres, but west and south
    };
    // Each case carries the three stacks through ogr2ogr into the system under test, then compares
    // the distances read with GroundMetres to one part in a thousand.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.system) + " at " + std::to_string(c.latitude));
        const std::string geojson = folder.file("stacks.geojson");
        writeFile(geojson, ThreeStacksGeoJson(c.longitude, c.latitude));
        const std::string path = folder.file("stacks.gpkg");
        // The previous case's GeoPackage is removed so that ogr2ogr writes a fresh file rather
        // than meeting an existing one.
        std::remove(path.c_str());
        Convert(geojson, path, std::string("-t_srs ") + c.system);
        const SiteSources read = ReadSiteSources(path);
        EXPECT_EQ(read.systemName, c.placedIn);
        ASSERT_EQ(read.sources.size(), 3u);
        const double east = GroundMetres(c.latitude, 0.02, 0);
        const double north = GroundMetres(c.latitude, 0, 0.02);
        // UTM is within 1e-3 of the ground near its central meridian.
        EXPECT_NEAR(Distance(read.sources[0], read.sources[1]) / east, 1, 1e-3);
        EXPECT_NEAR(Distance(read.sources[0], read.sources[2]) / north, 1, 1e-3);
        // North stays north and east stays east.
        EXPECT_GT(read.sources[1].x - read.sources[0].x, 0.99 * east);
        EXPECT_GT(read.sources[2].y - read.sources[0].y, 0.99 * north);
    }

    // A plant grid in feet, placed nowhere on the earth: local metres.
    const std::string csv = folder.file("grid.csv");
    writeFile(csv, "name,substance,x,y,MAC,H,D,dT,M,W0,A,F\n"
                   "A,SO2,0,0,0.5,50,2,100,20,10,200,1\n"
                   "B,SO2,1000,-500,0.5,50,2,100,20,10,200,1\n");
    const std::string grid = folder.file("grid.gpkg");
    // -a_srs only labels the points with the feet grid and does not reproject them; at 0.3048 m a
    // foot, B at 1000 ft and -500 ft comes back as 304.8 m and -152.4 m.
    Convert(csv, grid,
            "-a_srs 'LOCAL_CS[\"Plant grid\",UNIT[\"foot\",0.3048],AXIS[\"Easting\",EAST],AXIS[\"Northing\",NORTH]]' "
            "-oo X_POSSIBLE_NAMES=x -oo Y_POSSIBLE_NAMES=y");
    const SiteSources feet = ReadSiteSources(grid);
    EXPECT_EQ(feet.systemName, "local metres");
    ASSERT_EQ(feet.sources.size(), 2u);
    EXPECT_DOUBLE_EQ(feet.sources[1].x, 304.8);
    EXPECT_DOUBLE_EQ(feet.sources[1].y, -152.4);
}

TEST(SiteReader, PlacesASiteOnTheAntimeridianInItsOwnZoneWithTheLargestValueDownwind)
{
    ScratchFolder folder;
    const std::string path = folder.file("antimeridian.csv");
    // West and East lie 0.002 degrees apart across the 180th meridian, and North lies 0.002
    // degrees north of West. By their own longitudes they would fall in zones 60 and 1, yet all
    // three are placed in zone 60N.
    writeFile(path, "name,substance,lon,lat,MAC,H,D,dT,M,W0,A,F\n"
                    "West,SO2,179.999,45,0.5,50,2,100,20,10,200,1\n"
                    "East,SO2,-179.999,45,0.5,50,2,100,20,10,200,1\n"
                    "North,SO2,179.999,45.002,0.5,50,2,100,20,10,200,1\n");
    const SiteSources read = ReadSiteSources(path);
    EXPECT_EQ(read.systemName, "WGS 84 / UTM zone 60N");
    ASSERT_EQ(read.sources.size(), 3u);
    const Source &west = read.sources[0];
    const Source &east = read.sources[1];
    const Source &north = read.sources[2];
    // The distance across the line must match 0.002 degrees of ground east at 45 degrees, not
    // nearly a whole circle of longitude.
    EXPECT_NEAR(Distance(east, west) / GroundMetres(45, 0.002, 0), 1, 1e-3);
    EXPECT_NEAR((north.y - west.y) / GroundMetres(45, 0, 0.002), 1, 1e-3);
    EXPECT_GT(east.x, west.x); // east stays east across the line

    // The wind from the north puts the largest value south of the stacks, about Xm away.
    Site site;
    site.sources = read.sources;
    // One wind direction, 0, which the test takes as wind from the north, at the default speeds
    // for these sources.
    const WindSet wind{{0}, DefaultSpeeds(site.sources)};
    const std::vector<Layer> layers = LayersOf(site);
    const Grid grid = AutomaticGrid(site, wind);
    const std::vector<double> field = ComputeSiteField(site, layers, wind, grid).at(0).value;
    // The field is held row by row: with 100 columns, index 250 is column 50 of row 2.
    const auto largest = static_cast<int>(std::max_element(field.begin(), field.end()) - field.begin());
    const double largestX = grid.x(largest % grid.columns);
    const double largestY = grid.y(largest / grid.columns);
    // Xm comes from the East stack's chain at the first wind speed; the largest value must lie
    // south of that stack by between half of Xm and twice Xm.
    const double xm = ChainAt(east, wind.speeds[0]).results.Xm;
    EXPECT_LT(largestY, east.y - xm / 2);
    EXPECT_GT(largestY, east.y - 2 * xm);
    // Across the wind, the largest value stays within one grid step of the span from West to East.
    EXPECT_GE(largestX, west.x - grid.step);
    EXPECT_LE(largestX, east.x + grid.step);
}

TEST(SiteReader, RefusesSourcesSpreadWiderThanOneZoneHolds)
{
    ScratchFolder folder;
    const std::string path = folder.file("wide.csv");
    // The centre of the two longitudes is 15 degrees east, inside zone 33N (12 to 18 degrees),
    // whose central meridian is 15 degrees, so Bordeaux lies 15 degrees west of that meridian.
    writeFile(path, "name,substance,lon,lat,MAC,H,D,dT,M,W0,A,F\n"
                    "Bordeaux,SO2,0,45,0.5,50,2,100,20,10,200,1\n"
                    "Odessa,SO2,30,45,0.5,50,2,100,20,10,200,1\n");
    try {
        ReadSiteSources(path);
        FAIL() << "the site was placed";
    } catch (const SiteError &error) {
        // The whole message is compared, so its wording and the rounding of the departure to one
        // decimal are fixed here.
        EXPECT_EQ(std::string(error.what()),
                  "the sources spread too far east and west for one UTM zone: the source \"Bordeaux\" lies so far "
                  "from the centre of the sources that WGS 84 / UTM zone 33N, their centre's zone, departs from "
                  "ground metres there by 1.7 % (at most 1.0 %, about 900 km east or west of its central meridian); "
                  "calculate the site in parts");
    }
}

} // namespace
} // namespace talvex::site
