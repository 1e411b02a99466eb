// The four formats written by talvex-batch, read back by GDAL's own ogrinfo and, for
// GeoJSON, by shapely: layers, properties, coordinate systems, validity, areas against
// the map's grey pixels, and the zone downwind of the source.
#include "cli/batch.h"
#include "tests/support/scratchfolder.h"
#include "tests/support/shellcommand.h"
#include "tests/support/smalldisk.h"
#include "tests/support/workedexamples.h"
#include "tests/zones/mapgreys.h"
#include "zones/zonefile.h"
#include "zones/zoneformats.h"
#include "zones/zonesbatchoutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace talvex::zones {
namespace {

namespace fs = std::filesystem;

using talvex::testing::CommandRun;
using talvex::testing::runCommand;

// Builds one "name=value" argument for each input field, pairing InputFieldNames with the
// example's texts by index, so InputTexts must yield at least InputFieldCount entries.
std::vector<std::string> ExampleArguments(const talvex::testing::WorkedExample &example)
{
    const auto texts = talvex::testing::InputTexts(example);
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < InputFieldCount; ++i)
        arguments.push_back(std::string(InputFieldNames[i]) + "=" + texts[i]);
    return arguments;
}

// The program path comes first, then the example's fields, then the caller's options, so every
// option follows all the input fields on the command line.
std::vector<std::string> BatchWords(const talvex::testing::WorkedExample &example,
                                    const std::vector<std::string> &options)
{
    std::vector<std::string> words{TALVEX_BATCH_EXE};
    for (const std::string &argument : ExampleArguments(example))
        words.push_back(argument);
    words.insert(words.end(), options.begin(), options.end());
    return words;
}

// Runs talvex-batch as a separate process, so the run's exit status and its combined output can be
// checked as a user would see them.
CommandRun Batch(const talvex::testing::WorkedExample &example, const std::vector<std::string> &options)
{
    return runCommand(BatchWords(example, options));
}

// With features set, "-geom=NO" lists every feature's attributes without their coordinates;
// otherwise "-so" prints only the summary of layers, feature counts, coordinate systems and field
// types. A failing ogrinfo is reported but its output is still returned.
std::string Ogrinfo(const fs::path &file, bool features)
{
    const CommandRun run = runCommand({"ogrinfo", "-ro", "-al", features ? "-geom=NO" : "-so", file.string()});
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
}

// The Python checker gets the file and the source position, and its standard output must be one
// JSON object; output that is not JSON gives an empty object, so the checks that follow fail
// rather than crash.
QJsonObject CheckGeoJson(const fs::path &file, double latitude, double longitude)
{
    const CommandRun run = runCommand(
        {"/usr/bin/python3", TALVEX_GEOJSON_CHECK, file.string(), std::to_string(latitude), std::to_string(longitude)});
    EXPECT_EQ(run.status, 0) << run.output;
    return QJsonDocument::fromJson(QByteArray::fromStdString(run.output)).object();
}

// Each test gets its own scratch folder. m_folder is declared after m_scratch, so it is
// initialised from an already built folder; swapping the two declarations would read an
// unconstructed member.
class ZoneFiles : public ::testing::Test
{
protected:
    fs::path file(const std::string &name) const { return m_scratch.file(name); }

    const talvex::testing::ScratchFolder m_scratch;
    const fs::path m_folder = m_scratch.path();
};

TEST_F(ZoneFiles, EveryFormatOpensInOgrinfoWithItsLayersAndProperties)
{
    // Each format lists text fragments that must appear somewhere in ogrinfo's summary or feature
    // listing; their order is not checked.
    const struct
    {
        const char *name;
        std::vector<std::string> expected;
    } formats[] = {
        {"zones.geojson",
         {"using driver `GeoJSON'", "Layer name: mac_zones", "Feature Count: 6", "ID[\"EPSG\",4326]",
          "percent_of_mac: Integer", "mac: Real", "input_MAC: Real", "result_MTO: Real",
          "kind (String) = all_directions", "kind (String) = source", "percent_of_mac (Integer) = 150",
          "input_MAC (Real) = 0.05", "Source at 50.0875, 14.4213 (WGS 84), wind from 225 degrees"}},
        {"zones.json", {"using driver `GeoJSON'", "Feature Count: 6"}},
        {"zones.gpkg",
         {"using driver `GPKG'", "Layer name: mac_zones", "Layer name: source", "Layer name: all_directions",
          "Feature Count: 4", "Geometry: Multi Polygon", "Geometry: Point", "PROJCRS[\"WGS 84 / UTM zone 33N\"",
          "ID[\"EPSG\",32633]", "result_Xmn (Real) = 718.98566", "mac (Real) = 0.05",
          "Coordinates: WGS 84 / UTM zone 33N (EPSG:32633), metres"}},
        {"zones.kml",
         {"Layer name: mac_zones", "Layer name: source", "Layer name: all_directions", "Feature Count: 4",
          "Name (String) = 100 % of MAC", "percent_of_mac (Integer) = 300", "input_U (Real) = 3"}},
        {"zones.dxf",
         {"using driver `DXF'", "Feature Count: 8", "Layer (String) = MAC_100", "Layer (String) = MAC_150",
          "Layer (String) = MAC_200", "Layer (String) = ALL_DIRECTIONS", "Layer (String) = SOURCE",
          "Text (String) = Coordinates: WGS 84 / UTM zone 33N (EPSG:32633), metres"}},
    };
    for (const auto &format : formats) {
        // Labels every failure inside the loop with the file name, since all formats share the
        // same assertions.
        SCOPED_TRACE(format.name);
        const fs::path path = file(format.name);
        // The origin is written with a blank after the comma, which the position parser must
        // accept.
        const CommandRun run = Batch(talvex::testing::FirstExample,
                                     {"--zones", path.string(), "--origin", "50.0875, 14.4213", "--wind-from", "225"});
        // Without a written file the ogrinfo checks below would only add noise, so this format's
        // checks stop here.
        ASSERT_EQ(run.status, 0) << run.output;
        // The summary carries the layers, counts and coordinate system, and the feature listing
        // carries the attribute values, so both are searched together.
        const std::string info = Ogrinfo(path, false) + Ogrinfo(path, true);
        for (const std::string &text : format.expected)
            EXPECT_NE(info.find(text), std::string::npos) << text << "\n" << info.substr(0, 3000);
    }
}

TEST_F(ZoneFiles, WithoutAPositionGeoPackageAndDxfHoldLocalMetresAndSaySo)
{
    // Only GeoPackage and DXF are tried, because these two formats may be written without --origin
    // and --wind-from, while GeoJSON is refused without them in a later test.
    for (const char *name : {"local.gpkg", "local.dxf"}) {
        SCOPED_TRACE(name);
        const fs::path path = file(name);
        const CommandRun run = Batch(talvex::testing::FirstExample, {"--zones", path.string()});
        ASSERT_EQ(run.status, 0) << run.output;
        // The run itself must tell the user that the file holds local metres, not just the file's
        // metadata.
        EXPECT_NE(run.output.find("holds local metres (no --origin)"), std::string::npos) << run.output;
        const std::string info = Ogrinfo(path, false) + Ogrinfo(path, true);
        EXPECT_NE(info.find("Local metres: the source at (0, 0), the wind from the west"), std::string::npos) << info;
        // The 100 % zone from 275 m to 2268 m downwind (pixel edges half a metre
        // either side), 185 m to either side at its widest.
        if (std::string(name) == "local.gpkg") {
            // Only the GeoPackage summary is checked against the extent.
            EXPECT_NE(info.find("Extent: (274.500000, -185.000000) - (2268.500000, 185.000000)"), std::string::npos)
                << info;
        }
    }
}

TEST_F(ZoneFiles, GeoJsonAreasAreTheMapsGreyPixelsForTheWorkedExamples)
{
    // All three worked examples are checked, so the area match does not rest on a single plume
    // shape.
    const talvex::testing::WorkedExample examples[] = {talvex::testing::FirstExample, talvex::testing::SecondExample,
                                                       talvex::testing::ThirdExample};
    for (const auto &example : examples) {
        const testing::MapGreys map = testing::MapGreyPixels(talvex::testing::Calculated(example));
        // A pixel's ground area is the square of its side, for example 3 m per pixel gives 9 m²
        // for each grey pixel.
        const double pixelArea = double(map.metresPerPixel) * map.metresPerPixel;
        // All three examples write the same file name, each run replacing the file of the one
        // before.
        const fs::path path = file("areas.geojson");
        // A southern and eastern origin with the wind from the south-east puts the zones away from
        // the origins and quarter directions used in the other tests.
        const CommandRun run =
            Batch(example, {"--zones", path.string(), "--origin", "-33.9,18.4", "--wind-from", "135"});
        ASSERT_EQ(run.status, 0) << run.output;
        const QJsonObject report = CheckGeoJson(path, -33.9, 18.4);
        // The checker reports whether the disc around the source holds every zone.
        EXPECT_TRUE(report.value(QStringLiteral("disc_holds_zones")).toBool());
        std::size_t level = 0;
        for (const QJsonValue &value : report.value(QStringLiteral("features")).toArray()) {
            const QJsonObject feature = value.toObject();
            // Validity is read only from features whose geometry the checker reported as a string.
            if (feature.value(QStringLiteral("geometry")).isString()) {
                EXPECT_TRUE(feature.value(QStringLiteral("valid")).toBool());
            }
            // Only zone features are compared, and they must come in the same order as the map's
            // grey levels, since level counts them one by one.
            if (feature.value(QStringLiteral("kind")).toString() != QStringLiteral("zone"))
                continue;
            // Guards the index into the map's pixel counts before it is used, so an extra zone
            // feature stops the test rather than reading past the end.
            ASSERT_LT(level, map.pixels.size());
            const double area = feature.value(QStringLiteral("area_m2")).toDouble(0);
            const double expected = static_cast<double>(map.pixels[level]) * pixelArea;
            // A tolerance of one percent of the pixel area: an expected 10 000 m² accepts 9 900 to
            // 10 100 m².
            EXPECT_NEAR(area, expected, 0.01 * expected) << "level " << level;
            ++level;
        }
        // Each example must yield exactly four zone features, one for each grey level of the map.
        EXPECT_EQ(level, 4u);
        // A first level with no pixels would let the area checks pass on nothing.
        EXPECT_GT(map.pixels[0], 0);
    }
}

TEST_F(ZoneFiles, TheZoneLiesDownwind)
{
    // Covers two quarter directions and an oblique one, and the wind from the north, whose
    // downwind bearing of 180 lies on the other side of the wrap at 0.
    for (const double windFrom : {0.0, 90.0, 225.0, 270.0}) {
        SCOPED_TRACE(windFrom);
        const fs::path path = file("wind.geojson");
        const CommandRun run =
            Batch(talvex::testing::FirstExample,
                  {"--zones", path.string(), "--origin", "50.0875,14.4213", "--wind-from", std::to_string(windFrom)});
        ASSERT_EQ(run.status, 0) << run.output;
        const QJsonObject report = CheckGeoJson(path, 50.0875, 14.4213);
        int zones = 0;
        for (const QJsonValue &value : report.value(QStringLiteral("features")).toArray()) {
            const QJsonObject feature = value.toObject();
            // Features without a bearing are skipped and do not count towards the three zones.
            if (feature.value(QStringLiteral("kind")).toString() != QStringLiteral("zone")
                || !feature.contains(QStringLiteral("bearing")))
                continue;
            ++zones;
            // The zone lies where the wind goes to: from 225 degrees means towards 45, and from 0
            // means towards 180.
            const double expected = std::fmod(windFrom + 180.0, 360.0);
            double off = std::fabs(feature.value(QStringLiteral("bearing")).toDouble() - expected);
            // Takes the shorter way round the circle, so a bearing of 359.98 against an expected 0
            // is 0.02 degrees off, not 359.98.
            off = std::min(off, 360.0 - off);
            // The tolerance is 0.05 degrees, and a failure names the zone by its percent of MAC.
            EXPECT_LT(off, 0.05) << feature.value(QStringLiteral("percent_of_mac")).toInt() << " %";
        }
        EXPECT_EQ(zones, 3); // 100, 150 and 200 %; the first example never reaches 300 %
    }
}

TEST_F(ZoneFiles, PlacementsThatCannotBeUsedStopBeforeTheCalculation)
{
    const struct
    {
        std::vector<std::string> options;
        const char *message;
    } cases[] = {
        {{"--zones", "z.geojson", "--origin", "95,14", "--wind-from", "225"},
         "--origin: the latitude must lie between -90 and 90 degrees, not 95"},
        {{"--zones", "z.kml", "--origin", "50,-181", "--wind-from", "225"},
         "--origin: the longitude must lie between -180 and 180 degrees, not -181"},
        {{"--zones", "z.gpkg", "--origin", "50,14", "--wind-from", "north"},
         "--wind-from: the wind direction must be a number of degrees from 0 to 360, not \"north\""},
        {{"--zones", "z.gpkg", "--origin", "50,14", "--wind-from", "400"},
         "--wind-from: the wind direction must lie between 0 and 360 degrees, not 400"},
        {{"--zones", "z.geojson"}, "--zones z.geojson needs --origin LAT,LON and --wind-from DEG"},
        {{"--zones", "z.shp"}, "the file name must end in .geojson, .json, .gpkg, .kml or .dxf"},
        {{"--zones", "z.gpkg", "--origin", "50,14"}, "--origin needs --wind-from DEG"},
        {{"--zones", "z.gpkg", "--wind-from", "90"}, "--wind-from needs --origin LAT,LON"},
        {{"--origin", "50,14"}, "--origin needs --zones"},
    };
    for (const auto &c : cases) {
        // The first example's fields are always valid, so only the zone options can cause the
        // refusal.
        std::vector<std::string> args = ExampleArguments(talvex::testing::FirstExample);
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::ostringstream out, err;
        // Runs the batch in process with the zones output registered; every case must end with the
        // usage error status.
        EXPECT_EQ(RunBatch(args, '.', out, err, {ZonesBatchOutput()}), BatchUsageError) << c.message;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        // An empty standard output shows the refusal came before the calculation.
        EXPECT_EQ(out.str(), "") << "nothing is calculated";
    }
}

TEST_F(ZoneFiles, AFileThatCannotBeWrittenExitsEightAndNothingIsLeftBehind)
{
    // One target whose parent folder does not exist, and one whose name is already taken by a
    // folder that is not empty.
    const fs::path missingFolder = file("no such folder") / "z.gpkg";
    const fs::path folderInTheWay = file("taken.gpkg");
    // The folder gets an entry so the run would have to remove content to replace it, and it must
    // not.
    fs::create_directories(folderInTheWay / "inside");
    for (const fs::path &target : {missingFolder, folderInTheWay}) {
        std::vector<std::string> args = ExampleArguments(talvex::testing::FirstExample);
        args.insert(args.end(), {"--zones", target.string()});
        std::ostringstream out, err;
        // Both failures end with the zones' own status, not the usage error, since the options
        // themselves are valid.
        EXPECT_EQ(RunBatch(args, '.', out, err, {ZonesBatchOutput()}), BatchZonesError);
        // The message names the target path followed by a colon and the reason.
        EXPECT_NE(err.str().find("Cannot write file " + target.string() + ": "), std::string::npos) << err.str();
    }
    // The folder in the way keeps its content.
    EXPECT_TRUE(fs::is_directory(folderInTheWay / "inside"));
    // Nothing but the folder that was in the way is left: no staging folder, no part file.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);
}

// The zones come with their modules (and GDAL with them); a copy of the program away from its modules
// says which one it misses, with the zones' exit status, and the run writes nothing.
TEST_F(ZoneFiles, AMissingModuleIsNamedWithTheZonesStatus)
{
    // The copy sits in the scratch folder, away from the installed program's modules.
    const fs::path program = file("talvex-batch");
    fs::copy_file(TALVEX_BATCH_EXE, program);
    std::vector<std::string> words{program.string()};
    for (const std::string &argument : ExampleArguments(talvex::testing::FirstExample))
        words.push_back(argument);
    // Only --zones is passed, without a placement, and a GeoPackage name is used.
    words.insert(words.end(), {"--zones", file("z.gpkg").string()});
    const CommandRun run = runCommand(words);
    EXPECT_EQ(run.status, BatchZonesError) << run.output;
    EXPECT_NE(run.output.find("The module talvex-batch-zones (talvex-batch-zones.so) is not installed"),
              std::string::npos)
        << run.output;
    // The run must not create the zone file when the module is missing.
    EXPECT_FALSE(fs::exists(file("z.gpkg")));
}

TEST_F(ZoneFiles, AnExistingFileIsReplaced)
{
    const fs::path path = file("replace.geojson");
    // Leaves a file holding "old" at the path, so the run has to replace an existing file.
    std::ofstream(path) << "old";
    const CommandRun run =
        Batch(talvex::testing::SecondExample, {"--zones", path.string(), "--origin", "0,0", "--wind-from", "0"});
    ASSERT_EQ(run.status, 0) << run.output;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // rfind with position 0 tests only whether the text starts with "{", so the old content is
    // gone and a JSON object begins the file.
    EXPECT_EQ(text.str().rfind("{", 0), 0u);
    // One entry in the folder means no staging folder or partial file is left beside the replaced
    // file.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);
}

// The line of the output that holds the text, or empty.
std::string LineWith(const std::string &output, const std::string &text)
{
    // Returns the first matching line; a later line with the same text is not looked at.
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(text) != std::string::npos)
            return line;
    }
    return {};
}

TEST_F(ZoneFiles, AcrossTheAntimeridianAndRoundThePolesEveryFeatureIsValid)
{
    // The zones are computed once and written at each placement, so every file holds the same
    // plane geometry.
    const CalculationData data = talvex::testing::Calculated(talvex::testing::FirstExample);
    const ZoneGeometry zones = ComputeZones(data);
    // The zone reaches 2.3 km downwind, the disc as far round.
    const std::vector<Placement> placements = {
        // Across the antimeridian either way, and the disc alone across it.
        {GeoPosition{0, 179.99}, 270},
        {GeoPosition{60, -179.99}, 90},
        {GeoPosition{-60, 180}, 270},
        {GeoPosition{45, -180}, 0},
        // Over a pole from near it, round a pole from on it, and near one without it.
        {GeoPosition{89.99, 180}, 180},
        {GeoPosition{90, 0}, 0},
        {GeoPosition{89.9, -179.99}, 90},
        {GeoPosition{-89.99, 0}, 0},
        {GeoPosition{-90, 180}, 180},
        {GeoPosition{-89.999, 90}, 270},
    };
    // The listing gets one line per file, and names gets one entry in the same order, so the
    // checker's nth report line belongs to names[n].
    std::ostringstream listing;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < placements.size(); ++i) {
        for (const char *extension : {".geojson", ".kml", ".gpkg", ".dxf"}) {
            const std::string path = file("p" + std::to_string(i) + extension).string();
            // Every extension in the list is a known format, so the optional is never empty here.
            const ZoneFormat format = *ZoneFormatOfPath(path);
            // WriteZoneFile is called directly, so a failure shows up as an exception, which the
            // streamed text labels with the placement.
            ASSERT_NO_THROW(WriteZoneFile(path, format, zones, data, placements[i]))
                << PositionText(*placements[i].origin) << " wind from " << placements[i].windFrom;
            names.push_back(PositionText(*placements[i].origin) + " wind from " + std::to_string(placements[i].windFrom)
                            + ", " + extension);
            listing << path;
            // Only the formats that need a position get the latitude and longitude after the path;
            // other files go to the checker with the path alone.
            if (NeedsPosition(format))
                listing << ' ' << placements[i].origin->latitude << ' ' << placements[i].origin->longitude;
            listing << '\n';
        }
    }
    const fs::path list = file("files.txt");
    std::ofstream(list) << listing.str();
    // In list mode the checker reads the listing and prints one JSON report per line.
    const CommandRun run = runCommand({"/usr/bin/python3", TALVEX_GEOJSON_CHECK, "--list", list.string()});
    ASSERT_EQ(run.status, 0) << run.output;
    std::istringstream reports(run.output);
    std::size_t checked = 0;
    for (std::string line; std::getline(reports, line); ++checked) {
        ASSERT_LT(checked, names.size());
        SCOPED_TRACE(names[checked]);
        const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        // Only reports that carry the disc result came with a position; for the others only the
        // validity of each feature is checked.
        const bool placed = report.contains(QStringLiteral("disc_holds_zones"));
        int polygons = 0;
        for (const QJsonValue &value : report.value(QStringLiteral("features")).toArray()) {
            const QJsonObject feature = value.toObject();
            EXPECT_TRUE(feature.value(QStringLiteral("valid")).toBool()) << line;
            if (!placed)
                continue;
            // Longitude and latitude stay on the map, and the cut pieces keep the area.
            EXPECT_TRUE(feature.value(QStringLiteral("on_the_map")).toBool()) << line;
            if (feature.value(QStringLiteral("kind")).toString() != QStringLiteral("zone"))
                continue;
            const int percent = feature.value(QStringLiteral("percent_of_mac")).toInt();
            // Zone features are matched to levels by their percent of MAC, so their order in the
            // file does not matter here.
            for (const ZoneLevel &level : zones.levels) {
                if (level.percentOfMac == percent) {
                    // The expected area comes from the plane geometry, so cutting a zone into
                    // pieces at the antimeridian or round a pole must keep its total.
                    const double expected = zones.areaOf(level);
                    EXPECT_NEAR(feature.value(QStringLiteral("area_m2")).toDouble(), expected, 0.01 * expected)
                        << percent << " %";
                }
            }
            ++polygons;
        }
        if (placed) {
            EXPECT_TRUE(report.value(QStringLiteral("disc_holds_zones")).toBool()) << line;
            // Each placed file must hold four zone polygons.
            EXPECT_EQ(polygons, 4);
        }
    }
    // Every file written must have had a report line, no more and no fewer.
    EXPECT_EQ(checked, names.size());
}

TEST(ZonesOnAFullDisk, EveryFormatRefusesAndLeavesTheFileThereWhole)
{
    const std::vector<std::string> placement = {"--origin", "50.0875,14.4213", "--wind-from", "225"};
    for (const char *name : {"z.geojson", "z.json", "z.kml", "z.gpkg", "z.dxf"}) {
        SCOPED_TRACE(name);
        // A fresh small disk of 1 MiB for each format, so one format's failure cannot leave the
        // next without room.
        talvex::testing::SmallDisk disk(1024 * 1024);
        const std::string path = disk.file(name);
        std::vector<std::string> options = {"--zones", path};
        options.insert(options.end(), placement.begin(), placement.end());
        // The first run has room and writes a complete file, whose bytes are kept to compare
        // later.
        CommandRun run = Batch(talvex::testing::FirstExample, options);
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string before = talvex::testing::fileContents(path);
        ASSERT_FALSE(before.empty());

        // With the disk full, a second run with a different example must try to replace the file.
        disk.fill();
        run = runCommand(disk.limited(BatchWords(talvex::testing::SecondExample, options)));
        // Exit status 8 is the status the help names for zones that could not be written.
        EXPECT_EQ(run.status, 8) << run.output;
        // The file and the reason, and nothing of what failed inside (no SQL statement).
        const std::string message = "Cannot write file " + path + ": " + disk.fullReason();
        const std::string line = LineWith(run.output, message);
        // Compares the end of the found line with the message, so text may come before it but
        // nothing after. When no line matches, LineWith returns an empty string, whose empty tail
        // differs from the message and fails the check.
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), message.size())), message) << run.output;
        // The file from the first run must be left exactly as it was.
        EXPECT_EQ(talvex::testing::fileContents(path), before);
        // The disk must hold only the target file afterwards, with no temporary file beside it.
        EXPECT_EQ(disk.names(), std::vector<std::string>{name});
    }
}

TEST_F(ZoneFiles, LongNamesAreWrittenOrRefusedWithTheReason)
{
    for (const char *extension : {".geojson", ".kml", ".gpkg", ".dxf"}) {
        SCOPED_TRACE(extension);
        // 250 characters is a name every file system here allows; 256 is not.
        for (const std::size_t length : {std::size_t{250}, std::size_t{256}}) {
            // The length counts the extension: for ".geojson" it is 242 'z' characters plus 8,
            // making 250.
            const std::string name = std::string(length - std::strlen(extension), 'z') + extension;
            const fs::path path = file(name);
            const CommandRun run = Batch(talvex::testing::FirstExample, {"--zones", path.string(), "--origin",
                                                                         "50.0875,14.4213", "--wind-from", "225"});
            if (length == 250) {
                ASSERT_EQ(run.status, 0) << run.output;
                EXPECT_NE(Ogrinfo(path, false).find("Feature Count: "), std::string::npos);
                // Removing the written file lets the check at the end find the folder empty.
                fs::remove(path);
            } else {
                // The 256-character name must be refused with status 8 and the reason named.
                EXPECT_EQ(run.status, 8) << run.output;
                EXPECT_NE(run.output.find("Cannot write file " + path.string() + ": the name is too long"),
                          std::string::npos)
                    << run.output;
            }
        }
    }
    // Neither length may leave anything behind, whether written and removed or refused.
    EXPECT_TRUE(fs::is_empty(m_folder));
}

TEST(ZoneFormats, TheExtensionDecidesInAnyCaseAndTheDialogSaysWhatTheCoordinatesAre)
{
    const struct
    {
        // An empty format means the name must not be accepted as a zone file.
        const char *path;
        std::optional<ZoneFormat> format;
    } names[] = {
        {"a.geojson", ZoneFormat::GeoJson},
        {"b.JSON", ZoneFormat::GeoJson},
        {"c.GPKG", ZoneFormat::GeoPackage},
        {"d.Kml", ZoneFormat::Kml},
        {"e.dxf", ZoneFormat::Dxf},
        {"geojson", std::nullopt},
        {"f.shp", std::nullopt},
        {"g.kmz", std::nullopt},
    };
    // Upper, lower and mixed case all map to the same format, while a name that is only "geojson"
    // without a dot, a .shp or a .kmz gives no format.
    for (const auto &name : names)
        EXPECT_EQ(ZoneFormatOfPath(name.path), name.format) << name.path;
    // This text is the one the usage error quotes for an unknown extension.
    EXPECT_EQ(zoneExtensionList(), ".geojson, .json, .gpkg, .kml or .dxf");
    // The flag changes what the filter says the coordinates are: GeoJSON and GeoPackage with true
    // name longitude and latitude or UTM metres, and DXF with false names local metres.
    EXPECT_EQ(zoneFileFilter(ZoneFormat::GeoJson, true), "GeoJSON, longitude and latitude (*.geojson *.json)");
    EXPECT_EQ(zoneFileFilter(ZoneFormat::GeoPackage, true), "GeoPackage, UTM metres (*.gpkg)");
    EXPECT_EQ(zoneFileFilter(ZoneFormat::Dxf, false), "DXF drawing, local metres (*.dxf)");
}

TEST(ZonesHelp, NamesTheOptionsAndTheExitStatus)
{
    // The help text must list the zone options and exit status 8 only when the zones output is
    // registered.
    const std::string help = BatchUsage({ZonesBatchOutput()});
    for (const char *text : {"--zones FILE", "--origin LAT,LON", "--wind-from DEG", "8 the zones could not be written"})
        EXPECT_NE(help.find(text), std::string::npos) << text;
}

} // namespace
} // namespace talvex::zones
