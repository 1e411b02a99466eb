/*
 * Writes a site to a GeoPackage with WriteSiteDocument, reads it back with ReadSiteDocument, and
 * checks that sources, coordinate system, settings, control points, outline and stored results
 * survive the trip bit for bit. Several tests run the ogrinfo command-line tool. Some look at the
 * file the way a GIS would. Others change or delete rows of the site_settings table with SQL, to
 * act like older files or hand edits. Every test starts from the document PlacedSite builds.
 * Described turns settings into exact hexadecimal text so that two settings can be compared as
 * strings. The file also covers failed writes that must leave the old file in place, and
 * ExportSources accepting only GeoPackage and GeoJSON.
 */
#include "site/sitedocument.h"

#include "site/sitereader.h"
#include "tests/support/scratchfolder.h"
#include "tests/support/shellcommand.h"
#include "tests/support/smalldisk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace talvex::site {
namespace {

using testing::ScratchFolder;

// Every stack parameter except MAC and H gets one fixed value, so sources built here differ only
// in name, substance, position, MAC and H. Callers change F or Xf afterwards when they need
// something else.
Source MakeSource(std::string name, std::string substance, double x, double y, float mac, float h)
{
    Source source;
    source.name = std::move(name);
    source.substance = std::move(substance);
    source.x = x;
    source.y = y;
    source.stack.MAC = mac;
    source.stack.H = h;
    source.stack.D = 1.7f;
    source.stack.dT = 93.3f;
    source.stack.M = 12.1f;
    source.stack.W0 = 7.9f;
    source.stack.A = 200;
    source.stack.F = 1;
    return source;
}

// Two sources in UTM zone 33N with positions no short decimal gives, and names beyond ASCII.
SiteDocument PlacedSite()
{
    // The document starts with default settings. Only the sources and the coordinate system are
    // filled in here, and each test adds what it needs on a copy.
    SiteDocument site;
    site.sources.push_back(
        MakeSource("Kotelna B1 — západ", "SO2", 458'601.70912345678, 5'548'519.7881234567, 0.5f, 62.3f));
    // Near 459234 a double has a spacing of 2^-34, because the value lies between 2^18 and 2^19.
    // Adding 2^-33 therefore moves x by two units in the last place, and a writer that rounds to
    // fewer digits cannot return the same bits.
    site.sources.push_back(MakeSource("Ofen K2 (Staub, µm)", "dust", 459'234.36712349876 + std::ldexp(1.0, -33),
                                      5'548'926.3341111111, 0.15f, 30.7f));
    // Only the second source gets F = 2.5 and an Xf. The first keeps the default Xf, which ogrinfo
    // later has to show as null.
    site.sources[1].stack.F = 2.5f;
    site.sources[1].stack.Xf = 0.1f;
    // The system as the reader gives it for sources in longitude and latitude near Prague.
    ScratchFolder folder;
    // The WKT is not written out by hand. It is whatever ReadSiteSources reports for one point
    // given in longitude and latitude, and the round-trip test expects that system to read back
    // named "WGS 84 / UTM zone 33N".
    const std::string lonLat = folder.file("lonlat.csv");
    testing::writeFile(lonLat,
                       "name,substance,lon,lat,MAC,H,D,dT,M,W0,A,F\nB1,SO2,14.42,50.08,0.5,50,2,100,20,10,200,1\n");
    const SiteSources placed = ReadSiteSources(lonLat);
    site.systemWkt = placed.systemWkt;
    site.systemName = placed.systemName;
    return site;
}

// This compares object representations rather than using ==. It therefore tells -0.0 from 0.0, and
// a NaN compares equal to the same NaN bit pattern.
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The ASSERT on the sizes returns only from this helper. The caller goes on, so a size mismatch is
// reported once and the elements are not indexed past their end.
void ExpectSameSources(const std::vector<Source> &read, const std::vector<Source> &written)
{
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t k = 0; k < read.size(); ++k) {
        // Each failure message carries the name of the source it concerns.
        SCOPED_TRACE(written[k].name);
        EXPECT_EQ(read[k].name, written[k].name);
        EXPECT_EQ(read[k].substance, written[k].substance);
        EXPECT_TRUE(SameBits(read[k].x, written[k].x)) << read[k].x << " " << written[k].x;
        EXPECT_TRUE(SameBits(read[k].y, written[k].y)) << read[k].y << " " << written[k].y;
        const SourceParameters &a = read[k].stack;
        const SourceParameters &b = written[k].stack;
        // The stack parameters are compared as raw bytes, so every field of SourceParameters,
        // including those set to defaults, has to come back bit for bit.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    }
}

// The same path is written twice, so the second write must replace the first file rather than add
// to it.
TEST(SiteDocument, SourcesComeBackBitForBitWithTheirNamesAndSystem)
{
    ScratchFolder folder;
    const SiteDocument site = PlacedSite();
    const std::string path = folder.file("plant.gpkg");
    WriteSiteDocument(path, site);

    // The sources are the file's first layer, as the reader of any vector file finds them.
    const SiteSources plain = ReadSiteSources(path);
    // ReadSiteSources only knows the first layer. Passing here shows that the settings and other
    // layers of a site file do not disturb a plain reader.
    ExpectSameSources(plain.sources, site.sources);
    const SiteDocument read = ReadSiteDocument(path);
    ExpectSameSources(read.sources, site.sources);
    EXPECT_EQ(read.systemName, "WGS 84 / UTM zone 33N");
    EXPECT_EQ(read.systemWkt, site.systemWkt);

    // Local metres stay local metres.
    SiteDocument local = site;
    // An empty WKT marks local metres. It has to read back empty with its name kept and not be
    // replaced by some default system.
    local.systemWkt.clear();
    local.systemName = "local metres";
    // A negative x is valid in local metres, so the write must not reject it or shift it.
    local.sources[0].x = -120.25;
    WriteSiteDocument(path, local);
    const SiteDocument metres = ReadSiteDocument(path);
    EXPECT_TRUE(metres.systemWkt.empty());
    EXPECT_EQ(metres.systemName, "local metres");
    ExpectSameSources(metres.sources, local.sources);
}

// Every setting as text, numbers in hexadecimal so that equal texts mean equal bits.
std::string Described(const SiteSettings &settings)
{
    // hexfloat prints each double or float exactly. For example 0.1 + 0.2 prints as
    // 0x1.3333333333334p-2 and 0.3 as 0x1.3333333333333p-2, so a single rounding error makes the
    // two texts differ.
    std::ostringstream text;
    text << std::hexfloat;
    // The generic lambda takes any range of numbers, so it serves the array extent, double vectors
    // and float vectors alike. An empty range still prints the label line.
    const auto numbers = [&](const char *label, const auto &values) {
        text << label << ':';
        for (auto value : values)
            text << ' ' << value;
        text << '\n';
    };
    // An optional prints only when it holds a value. So "directions:" alone, from an empty vector
    // that is set, differs from no line at all, which means unset. The onlyDirections case depends
    // on this.
    if (settings.extent)
        numbers("extent", *settings.extent);
    if (settings.step)
        text << "step: " << *settings.step << '\n';
    if (settings.directions)
        numbers("directions", *settings.directions);
    text << "direction step: " << settings.directionStep << '\n';
    text << "backdrop: " << settings.backdrop << '\n';
    text << "speeds: " << SpeedRuleName(settings.speedRule) << '\n';
    // Speeds take part in the comparison only under the List rule. Under the other rules a stored
    // speed list is not checked.
    if (settings.speedRule == SpeedRule::List)
        numbers("speeds", settings.speeds);
    if (settings.uStar)
        text << "U*: " << *settings.uStar << '\n';
    for (const auto &[substance, value] : settings.background)
        text << "background [" << substance << "]: " << value << '\n';
    // Groups print in their stored order with duplicate names kept. A reader that merged or
    // reordered groups would fail the case with two groups named "SO2+NO2".
    for (const Group &group : settings.groups) {
        text << "group [" << group.name << "]:";
        for (const std::string &substance : group.substances)
            text << " [" << substance << ']';
        text << '\n';
    }
    // Levels print even when empty, so an empty list and a filled one always give different texts.
    numbers("levels", settings.levels);
    const ProtectionZoneSettings &zone = settings.zone;
    if (zone.zoneClass)
        text << "zone class: " << *zone.zoneClass << '\n';
    if (zone.width)
        text << "zone width: " << *zone.width << '\n';
    text << "rhumbs: " << zone.rhumbs << '\n';
    numbers("wind rose", zone.windRose);
    text << "boundary step: " << zone.boundaryStep << '\n';
    return text.str();
}

// Four settings go through the same path in turn: the defaults, every field set, an empty
// direction list with only a zone width, and a plain step with the Stacks rule and U*.
TEST(SiteDocument, SettingsComeBackExactly)
{
    SiteSettings defaults;
    SiteSettings everything;
    // Values such as 5548000/3 and 0.1 + 0.2 have no short decimal form, so a writer that stored
    // them as rounded text would change their bits.
    everything.extent = std::array<double, 4>{458'000.1, 5'548'000.0 / 3, 460'000.7, 5'550'123.456789012};
    everything.step = 0.1 + 0.2;
    everything.directions = std::vector<double>{0, 22.5, 1.0 / 3, 359.999999999};
    everything.directionStep = 7.25;
    everything.speedRule = SpeedRule::List;
    everything.speeds = std::vector<float>{0.1f, 1.3f, 2.7182817f, 1000};
    everything.uStar = 2.7182817f;
    // This substance name contains a comma, a semicolon and quotes. Whatever separators the stored
    // format uses must be escaped, or the background would split into wrong entries. 1e-300 must
    // not be flushed to zero.
    everything.background = {{"SO2", 0.012345678901234567}, {"dust, fine; \"PM10\"", 0}, {"NO2", 1e-300}};
    // This list holds an empty group and two groups sharing a name, and both must come back as
    // distinct entries.
    everything.groups = {{"SO2+NO2", {"SO2", "NO2"}}, {"empty", {}}, {"SO2+NO2", {"NO2"}}, {"ü", {"dust"}}};
    everything.levels = {1e-9, 0.1 + 0.2, 1, 2.5};
    everything.zone.zoneClass = 2;
    everything.zone.rhumbs = 16;
    everything.zone.windRose = {6.25, 6.25, 6.25, 6.25, 6.25, 6.25, 6.25, 6.25,
                                6.25, 6.25, 6.25, 6.25, 6.25, 6.25, 6.25, 0.1 + 6.15};
    everything.zone.boundaryStep = 12.5;
    SiteSettings onlyDirections;
    // A direction list that is set but empty must read back set and empty, not as unset.
    onlyDirections.directions = std::vector<double>{};
    onlyDirections.speedRule = SpeedRule::List;
    onlyDirections.speeds = std::vector<float>{3};
    onlyDirections.levels = {};
    // A zone width without a zone class must round-trip on its own.
    onlyDirections.zone.width = 0.1 + 0.2;
    SiteSettings onlyStep;
    onlyStep.step = 25;
    onlyStep.directionStep = 10;
    onlyStep.speedRule = SpeedRule::Stacks;
    // U* is set together with the Stacks rule, so it must be stored whatever the speed rule is.
    onlyStep.uStar = 0.1f;

    ScratchFolder folder;
    const std::string path = folder.file("settings.gpkg");
    // Each case writes a fresh PlacedSite over the same path, so nothing from an earlier case can
    // leak into the next read.
    for (const SiteSettings &settings : {defaults, everything, onlyDirections, onlyStep}) {
        SiteDocument site = PlacedSite();
        site.settings = settings;
        WriteSiteDocument(path, site);
        EXPECT_EQ(Described(ReadSiteDocument(path).settings), Described(settings));
    }
}

std::string Ogrinfo(const std::vector<std::string> &arguments)
{
    // With -ro the tool opens the file read-only, so a check cannot change the site it inspects.
    std::vector<std::string> words = {"ogrinfo", "-ro"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const testing::CommandRun run = testing::runCommand(words);
    // A non-zero status is recorded as a failure, but the output is still returned. The caller's
    // find then fails too, and prints the tool's message.
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
}

// A site saved before the speeds were a choice stores no rule: a list stays a list, and no
// speeds mean the set those sites were calculated at, `stacks`, not today's default.
TEST(SiteDocument, ASiteSavedWithoutASpeedRuleKeepsItsSpeeds)
{
    SiteSettings listed;
    listed.speedRule = SpeedRule::List;
    listed.speeds = {1.5f, 4};
    // Default settings carry no speeds, and without a stored rule they must read as Stacks. A list
    // of speeds must read as List.
    const std::pair<SiteSettings, SpeedRule> cases[] = {{SiteSettings{}, SpeedRule::Stacks}, {listed, SpeedRule::List}};
    ScratchFolder folder;
    const std::string path = folder.file("old.gpkg");
    for (const auto &[settings, expected] : cases) {
        SCOPED_TRACE(SpeedRuleName(expected));
        SiteDocument site = PlacedSite();
        site.settings = settings;
        WriteSiteDocument(path, site);
        // This call has no -ro, so the SQL changes the file and removes the rule row the way an
        // older save would lack it. If the call fails, ASSERT ends the test because the later
        // checks would mean nothing.
        const testing::CommandRun older =
            testing::runCommand({"ogrinfo", path, "-sql", "DELETE FROM site_settings WHERE setting = 'speed_rule'"});
        ASSERT_EQ(older.status, 0) << older.output;
        const SiteSettings read = ReadSiteDocument(path).settings;
        EXPECT_EQ(read.speedRule, expected);
        EXPECT_EQ(read.speeds, settings.speeds);
        // Saved again, the rule is written out.
        site.settings = read;
        WriteSiteDocument(path, site);
        EXPECT_NE(Ogrinfo({path, "site_settings"}).find("speed_rule"), std::string::npos);
    }
}

TEST(SiteDocument, AGisOpensTheSourcesWithTheirAttributes)
{
    ScratchFolder folder;
    SiteDocument site = PlacedSite();
    site.settings.step = 25;
    const std::string path = folder.file("plant.gpkg");
    WriteSiteDocument(path, site);

    // -q prints only the list of layers, numbered in file order, with their geometry types.
    const std::string layers = Ogrinfo({"-q", path});
    // The numbering fixes sources as the first layer and the settings as the second, a table with
    // no geometry.
    EXPECT_NE(layers.find("1: sources (Point)"), std::string::npos) << layers;
    EXPECT_NE(layers.find("2: site_settings (None)"), std::string::npos) << layers;

    // The POINT text has 15 significant digits, which is ogrinfo's own formatting. The exact
    // stored bits are checked by the round-trip test instead.
    const std::string sources = Ogrinfo({"-al", "-geom=YES", path, "sources"});
    for (const char *expected :
         {"WGS 84 / UTM zone 33N", "Feature Count: 2", "name (String) = Kotelna B1 — západ", "substance (String) = SO2",
          "MAC (Real) = 0.5", "H (Real) = 62.3", "D (Real) = 1.7", "dT (Real) = 93.3", "M (Real) = 12.1",
          "W0 (Real) = 7.9", "A (Real) = 200", "F (Real) = 2.5", "Xf (Real) = 0.1", "Xf (Real) = (null)",
          "name (String) = Ofen K2 (Staub, µm)", "POINT (458601.709123457 5548519.78812346)"})
        EXPECT_NE(sources.find(expected), std::string::npos) << expected << "\n" << sources;
    const std::string settings = Ogrinfo({"-al", path, "site_settings"});
    // The step is stored as a string in a value column. That is why the unreadable-setting test
    // can write any text there.
    EXPECT_NE(settings.find("value (String) = 25"), std::string::npos) << settings;
}

// The control points and the outline are layers of the site file a GIS opens, and come
// back as they were saved.
TEST(SiteDocument, PointsAndTheOutlineComeBackAndAGisOpensThem)
{
    ScratchFolder folder;
    SiteDocument site = PlacedSite();
    // The first name holds quotes, and its coordinates carry more digits than a short decimal
    // keeps, so the bit comparison below checks that nothing is rounded.
    site.points = {{"Hospital \"U sv. Anny\"", PointKind::Medical, 458'900.123456789, 5'548'300.987654321},
                   {"House", PointKind::Residential, 459'000, 5'549'000}};
    Polygon outline;
    outline.rings.push_back({{458'500, 5'548'400}, {459'300, 5'548'400}, {459'300, 5'549'000}, {458'500, 5'549'000}});
    // The second ring is a triangle given without repeating its first point. After reading, both
    // rings must compare equal to the vectors as given.
    outline.rings.push_back({{458'600, 5'548'500}, {458'600, 5'548'600}, {458'700, 5'548'600}});
    site.outline = outline;
    const std::string path = folder.file("plant.gpkg");
    WriteSiteDocument(path, site);
    // A file that also holds points and an outline must still count as a site file.
    EXPECT_TRUE(IsSiteFile(path));

    const SiteDocument read = ReadSiteDocument(path);
    ASSERT_EQ(read.points.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(read.points[k].name, site.points[k].name);
        EXPECT_EQ(read.points[k].kind, site.points[k].kind);
        EXPECT_TRUE(SameBits(read.points[k].x, site.points[k].x));
        EXPECT_TRUE(SameBits(read.points[k].y, site.points[k].y));
    }
    ASSERT_TRUE(read.outline);
    EXPECT_EQ(read.outline->rings, outline.rings);

    const std::string layers = Ogrinfo({"-q", path});
    EXPECT_NE(layers.find("points (Point)"), std::string::npos) << layers;
    EXPECT_NE(layers.find("outline (Polygon)"), std::string::npos) << layers;
    const std::string points = Ogrinfo({"-al", path, "points"});
    for (const char *expected : {"WGS 84 / UTM zone 33N", "kind (String) = medical", "name (String) = House"})
        EXPECT_NE(points.find(expected), std::string::npos) << expected << "\n" << points;

    // A site without them writes neither layer.
    WriteSiteDocument(path, PlacedSite());
    const std::string plain = Ogrinfo({"-q", path});
    EXPECT_EQ(plain.find("points"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("outline"), std::string::npos) << plain;
    EXPECT_TRUE(ReadSiteDocument(path).points.empty());
}

TEST(SiteDocument, AFailedWriteLeavesTheOldFileWhole)
{
    ScratchFolder folder;
    const SiteDocument site = PlacedSite();
    // A folder where the file should be: refused, the folder untouched.
    const std::string folderTarget = folder.file("taken.gpkg");
    // A directory occupies the target path, with a file inside that must survive the refused
    // write.
    std::filesystem::create_directory(folderTarget);
    testing::writeFile(folderTarget + "/inside", "kept");
    try {
        WriteSiteDocument(folderTarget, site);
        ADD_FAILURE() << "a folder was replaced";
    } catch (const SiteError &error) {
        // rfind(prefix, 0) searches only at position 0, so it returns 0 exactly when the message
        // starts with the prefix.
        EXPECT_EQ(std::string(error.what()).rfind("cannot write " + folderTarget + ": ", 0), 0u) << error.what();
    }
    EXPECT_EQ(testing::fileContents(folderTarget + "/inside"), "kept");

    // A disk that runs full while the new file is written.
    testing::SmallDisk disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "no small disk can be mounted here";
    const std::string path = disk.file("plant.gpkg");
    // The first write has to succeed before the disk is filled, so that there is an old file whose
    // bytes can be compared afterwards.
    WriteSiteDocument(path, site);
    const std::string before = testing::fileContents(path);
    ASSERT_FALSE(before.empty());
    SiteDocument larger = site;
    // The names alone come to about 2000 × 210 bytes, some 410 KiB, which is more than the whole
    // 256 KiB disk. So the larger file cannot fit.
    for (int k = 0; k < 2000; ++k)
        larger.sources.push_back(
            MakeSource("Stack " + std::to_string(k) + std::string(200, 'x'), "SO2", k, k, 0.5f, 40));
    disk.fill();
    try {
        WriteSiteDocument(path, larger);
        ADD_FAILURE() << "the write on a full disk succeeded";
    } catch (const SiteError &error) {
        EXPECT_EQ(std::string(error.what()).rfind("cannot write " + path + ": ", 0), 0u) << error.what();
    }
    // After the failure the old file must be byte for byte what it was.
    EXPECT_EQ(testing::fileContents(path), before);
    // Only plant.gpkg may remain, so no partly written or temporary file is left next to it.
    EXPECT_EQ(disk.names(), std::vector<std::string>{"plant.gpkg"});
}

// Two numbers after "POINT (" in ogrinfo's text, in the order of the features.
std::vector<std::pair<double, double>> Points(const std::string &text)
{
    std::vector<std::pair<double, double>> points;
    // Each search starts one character past the last match, so every "POINT (" is found once and
    // in the text's order.
    for (std::size_t at = text.find("POINT ("); at != std::string::npos; at = text.find("POINT (", at + 1)) {
        // 7 is the length of "POINT (", so the stream starts at the first number.
        std::istringstream numbers(text.substr(at + 7));
        double x = 0;
        double y = 0;
        // If the numbers cannot be parsed, x and y stay 0, and the closeness checks in the caller
        // then fail.
        numbers >> x >> y;
        points.emplace_back(x, y);
    }
    return points;
}

TEST(SiteDocument, ExportsTheSourcesToGeoPackageAndGeoJson)
{
    ScratchFolder folder;
    SiteDocument site = PlacedSite();
    site.settings.step = 25;

    const std::string gpkg = folder.file("sources.gpkg");
    ExportSources(gpkg, site);
    // A sources export writes no settings layer, unlike WriteSiteDocument.
    EXPECT_EQ(Ogrinfo({"-q", gpkg}).find("site_settings"), std::string::npos);
    ExpectSameSources(ReadSiteSources(gpkg).sources, site.sources);

    // GeoJSON in longitude and latitude, against PROJ's own transformation of the positions.
    std::string positions;
    for (const Source &source : site.sources) {
        std::ostringstream line;
        // 17 significant digits are enough to bring back any double exactly, so gdaltransform gets
        // the same positions that were stored.
        line.precision(17);
        line << source.x << ' ' << source.y << '\n';
        positions += line.str();
    }
    const std::string input = folder.file("positions.txt");
    testing::writeFile(input, positions);
    const testing::CommandRun transformed = testing::runShell(
        "gdaltransform -output_xy -s_srs EPSG:32633 -t_srs EPSG:4326 < " + testing::shellQuoted(input));
    ASSERT_EQ(transformed.status, 0) << transformed.output;
    std::istringstream expected(transformed.output);
    for (const char *name : {"sources.geojson", "sources.json"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.file(name);
        ExportSources(path, site);
        const std::string text = Ogrinfo({"-al", "-geom=YES", path});
        EXPECT_NE(text.find("WGS 84"), std::string::npos) << text;
        EXPECT_NE(text.find("name (String) = Kotelna B1 — západ"), std::string::npos) << text;
        EXPECT_NE(text.find("H (Real) = 62.3"), std::string::npos) << text;
        const auto points = Points(text);
        ASSERT_EQ(points.size(), site.sources.size()) << text;
        // The first pass read the stream to its end and set its eof and fail bits. Without
        // clear(), seekg would fail and the second file would be compared against nothing.
        expected.clear();
        expected.seekg(0);
        for (const auto &[lon, lat] : points) {
            double x = 0;
            double y = 0;
            expected >> x >> y;
            // 1e-6 degrees is about 0.11 m of latitude.
            EXPECT_NEAR(lon, x, 1e-6);
            EXPECT_NEAR(lat, y, 1e-6);
            // A longitude between 14.4 and 14.5 near Prague also shows that the export writes
            // longitude first, not latitude.
            EXPECT_GT(lon, 14.4);
            EXPECT_LT(lon, 14.5);
        }
    }

    // Local metres have no longitude and latitude: refused, and no file made.
    SiteDocument local = site;
    local.systemWkt.clear();
    local.systemName = "local metres";
    const std::string refused = folder.file("local.geojson");
    try {
        ExportSources(refused, local);
        ADD_FAILURE() << "local metres were exported to GeoJSON";
    } catch (const SiteError &error) {
        EXPECT_NE(std::string(error.what()).find("local metres"), std::string::npos) << error.what();
    }
    // The refusal happens before any file is created.
    EXPECT_FALSE(std::filesystem::exists(refused));
    // Nor is a format the export does not write guessed at.
    const std::string shapefile = folder.file("sources.shp");
    try {
        ExportSources(shapefile, site);
        ADD_FAILURE() << "exported to a Shapefile";
    } catch (const SiteError &error) {
        // The whole message is compared, so the list of accepted extensions is part of what is
        // checked.
        EXPECT_EQ(std::string(error.what()), "cannot write " + shapefile
                                                 + ": the sources are exported to GeoPackage (.gpkg) or GeoJSON "
                                                   "(.geojson, .json)");
    }
    EXPECT_FALSE(std::filesystem::exists(shapefile));
}

// A field saved with its site reads back bit for bit, and belongs to the site only while
// what it was calculated from is unchanged.
TEST(SiteDocument, AStoredFieldReadsBackAndMatchesOnlyTheInputsItWasCalculatedFrom)
{
    SiteDocument site = PlacedSite();
    site.settings.step = 100;
    site.settings.directionStep = 45;
    site.settings.groups.push_back({"all", {"SO2", "dust"}});
    site.settings.backdrop = "plans/site plan.tif";
    // The field is computed from the prepared site, and StoredResultsOf turns it into the results
    // the document stores.
    const PreparedSite prepared = PrepareSite(site.sources, site.settings);
    const std::vector<LayerField> fields =
        ComputeSiteField(prepared.site, prepared.layers, prepared.wind, prepared.grid);
    site.results = StoredResultsOf(prepared, fields);
    ScratchFolder folder;
    const std::string path = folder.file("site.gpkg");
    WriteSiteDocument(path, site);
    EXPECT_TRUE(IsSiteFile(path));

    const SiteDocument read = ReadSiteDocument(path);
    EXPECT_EQ(read.settings.backdrop, "plans/site plan.tif");
    // MatchingFields returns a value only when the stored results fit a site prepared again from
    // what was read back.
    const std::optional<std::vector<LayerField>> stored =
        MatchingFields(read.results, PrepareSite(read.sources, read.settings));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), fields.size());
    for (std::size_t k = 0; k < fields.size(); ++k) {
        ASSERT_EQ((*stored)[k].value.size(), fields[k].value.size());
        for (std::size_t i = 0; i < fields[k].value.size(); ++i)
            ASSERT_TRUE(SameBits((*stored)[k].value[i], fields[k].value[i])) << k << ", " << i;
        // Worst speeds and worst directions are compared as whole vectors, one index per receptor.
        EXPECT_EQ((*stored)[k].worstSpeed, fields[k].worstSpeed);
        EXPECT_EQ((*stored)[k].worstDirection, fields[k].worstDirection);
    }

    // What changes a field makes the stored one out of date; what only labels or draws it does not.
    struct Edit
    {
        const char *what;
        std::function<void(SiteDocument &)> edit;
        bool stillMatches;
    };
    // Renaming a source and changing isoline levels must keep the stored field. Mass flow,
    // position, step, directions, background and group membership must each make it out of date.
    const Edit edits[] = {
        {"a source renamed", [](SiteDocument &s) { s.sources[0].name = "Boiler"; }, true},
        {"other isoline levels",
         [](SiteDocument &s) {
             s.settings.levels = {0.3, 1};
         },
         true},
        {"a mass flow", [](SiteDocument &s) { s.sources[0].stack.M += 0.5f; }, false},
        {"a position", [](SiteDocument &s) { s.sources[1].x += 0.01; }, false},
        {"the step", [](SiteDocument &s) { s.settings.step = 90; }, false},
        {"the wind's directions", [](SiteDocument &s) { s.settings.directionStep = 30; }, false},
        {"a background", [](SiteDocument &s) { s.settings.background["dust"] = 0.01; }, false},
        {"a group's members", [](SiteDocument &s) { s.settings.groups[0].substances = {"SO2"}; }, false},
    };
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.what);
        // Each edit works on a fresh copy of what was read, so exactly one change is tested at a
        // time against the unchanged stored results.
        SiteDocument edited = read;
        e.edit(edited);
        EXPECT_EQ(MatchingFields(read.results, PrepareSite(edited.sources, edited.settings)).has_value(),
                  e.stillMatches);
    }

    // Saved without a result, the site has no table of results.
    site.results.clear();
    // Clearing the results and writing again must leave no stale results table behind.
    WriteSiteDocument(path, site);
    EXPECT_TRUE(ReadSiteDocument(path).results.empty());
}

TEST(SiteDocument, TheCommittedExampleSiteIsWhatItsSourcesGive)
{
    ScratchFolder folder;
    // The build supplies both the documentation folder and the tool that makes site files. The
    // committed file is compared with one made now from the same GeoJSON and CSV.
    const std::string docs = TALVEX_DOCS_DIR;
    const std::string regenerated = folder.file("example-site.gpkg");
    const testing::CommandRun run = testing::runCommand(
        {TALVEX_MAKE_SITE_FILE_EXE, docs + "/example-site.geojson", docs + "/example-site-settings.csv", regenerated});
    ASSERT_EQ(run.status, 0) << run.output;
    const SiteDocument committed = ReadSiteDocument(docs + "/example-site.gpkg");
    const SiteDocument fresh = ReadSiteDocument(regenerated);
    // The comparison covers sources, WKT and the settings text, not the file bytes, so metadata
    // that differs between writes does not matter.
    ExpectSameSources(committed.sources, fresh.sources);
    EXPECT_EQ(committed.systemWkt, fresh.systemWkt);
    EXPECT_EQ(Described(committed.settings), Described(fresh.settings));
}

TEST(SiteDocument, AnUnreadableStoredSettingIsNamed)
{
    struct Case
    {
        const char *setting;
        const char *value;
        const char *reason;
    };
    // Each case names a stored setting, the raw text written into its row, and the message
    // expected, with PATH standing for the file.
    const Case cases[] = {
        {"step", "abc", "the setting step in PATH is unreadable: \"abc\" is not a number"},
        {"step", "-5", "the setting step in PATH is unreadable: it must be above 0 metres"},
        {"extent", "1,2,3", "the setting extent in PATH is unreadable: it needs xMin,yMin,xMax,yMax"},
        {"extent", "0,0,1e20,1e20",
         "the setting extent in PATH is unreadable: every corner must lie within 100000 km of the origin"},
        {"direction_step", "1e-6",
         "the setting direction_step in PATH is unreadable: it must lie from a hundredth of a degree to 360 degrees"},
        {"speeds", "2,0", "the setting speeds in PATH is unreadable: every speed must lie above 0"},
        {"speed_rule", "fastest",
         "the setting speed_rule in PATH is unreadable: \"fastest\" is none of method, "
         "stacks and list"},
        {"u_star", "0", "the setting u_star in PATH is unreadable: it must lie above 0 and at most 1000 m/s"},
        {"levels", "1,0.5", "the setting levels in PATH is unreadable: the levels must ascend"},
        {"background", "1e999", "the setting background of SO2 in PATH is unreadable: \"1e999\" is not a number"},
        {"zone_class", "6", "the setting zone_class in PATH is unreadable: the class must be 1 to 5"},
        {"rhumbs", "12", "the setting rhumbs in PATH is unreadable: the rhumbs must be 8 or 16"},
        {"wind_rose", "50,50",
         "the setting wind_rose in PATH is unreadable: the wind rose gives 2 frequencies for 16 rhumbs"},
        {"boundary_step", "0", "the setting boundary_step in PATH is unreadable: it must be at least 1 metre"},
    };
    ScratchFolder folder;
    const std::string path = folder.file("site.gpkg");
    SiteDocument site = PlacedSite();
    site.settings.step = 20;
    // Every setting the cases change is given a value, so a row exists for the UPDATE to change.
    // An UPDATE with no row to change would leave the file readable, and the case would fail with
    // "read".
    site.settings.extent = std::array<double, 4>{0, 0, 100, 100};
    site.settings.speedRule = SpeedRule::List;
    site.settings.speeds = std::vector<float>{2};
    site.settings.uStar = 6;
    site.settings.background = {{"SO2", 0.02}};
    site.settings.zone.zoneClass = 3;
    site.settings.zone.rhumbs = 16;
    site.settings.zone.windRose = std::vector<double>(16, 6.25);
    site.settings.zone.boundaryStep = 50;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        // The site is written again before each case, so only the one changed setting is bad.
        WriteSiteDocument(path, site);
        // Changed behind the program's back, as a GIS or a hand might.
        const testing::CommandRun changed = testing::runCommand(
            {"ogrinfo", path, "-sql",
             std::string("UPDATE site_settings SET value = '") + c.value + "' WHERE setting = '" + c.setting + "'"});
        ASSERT_EQ(changed.status, 0) << changed.output;
        std::string expected = c.reason;
        // PATH has four letters and is replaced with the real path.
        expected.replace(expected.find("PATH"), 4, path);
        try {
            ReadSiteDocument(path);
            ADD_FAILURE() << "read";
        } catch (const SiteError &error) {
            // Only the beginning of the message is checked, so the reader may add more after it.
            EXPECT_EQ(std::string(error.what()).substr(0, expected.size()), expected);
        }
    }
}

} // namespace
} // namespace talvex::site
