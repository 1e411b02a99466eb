#include "site/sitedocument.h"

#include "site/sitereader.h"
#include "tests/support/scratchfolder.h"
#include "tests/support/shellcommand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

namespace talvex::site {
namespace {

using testing::ScratchFolder;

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
    SiteDocument site;
    site.sources.push_back(
        MakeSource("Kotelna B1 — západ", "SO2", 458'601.70912345678, 5'548'519.7881234567, 0.5f, 62.3f));
    site.sources.push_back(MakeSource("Ofen K2 (Staub, µm)", "dust", 459'234.36712349876 + std::ldexp(1.0, -33),
                                      5'548'926.3341111111, 0.15f, 30.7f));
    site.sources[1].stack.F = 2.5f;
    site.sources[1].stack.Xf = 0.1f;
    // The system as the reader gives it for sources in longitude and latitude near Prague.
    ScratchFolder folder;
    const std::string lonLat = folder.file("lonlat.csv");
    testing::writeFile(lonLat,
                       "name,substance,lon,lat,MAC,H,D,dT,M,W0,A,F\nB1,SO2,14.42,50.08,0.5,50,2,100,20,10,200,1\n");
    const SiteSources placed = ReadSiteSources(lonLat);
    site.systemWkt = placed.systemWkt;
    site.systemName = placed.systemName;
    return site;
}

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectSameSources(const std::vector<Source> &read, const std::vector<Source> &written)
{
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t k = 0; k < read.size(); ++k) {
        SCOPED_TRACE(written[k].name);
        EXPECT_EQ(read[k].name, written[k].name);
        EXPECT_EQ(read[k].substance, written[k].substance);
        EXPECT_TRUE(SameBits(read[k].x, written[k].x)) << read[k].x << " " << written[k].x;
        EXPECT_TRUE(SameBits(read[k].y, written[k].y)) << read[k].y << " " << written[k].y;
        const SourceParameters &a = read[k].stack;
        const SourceParameters &b = written[k].stack;
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    }
}

TEST(SiteDocument, SourcesComeBackBitForBitWithTheirNamesAndSystem)
{
    ScratchFolder folder;
    const SiteDocument site = PlacedSite();
    const std::string path = folder.file("plant.gpkg");
    WriteSiteDocument(path, site);

    // The sources are the file's first layer, as the reader of any vector file finds them.
    const SiteSources plain = ReadSiteSources(path);
    ExpectSameSources(plain.sources, site.sources);
    const SiteDocument read = ReadSiteDocument(path);
    ExpectSameSources(read.sources, site.sources);
    EXPECT_EQ(read.systemName, "WGS 84 / UTM zone 33N");
    EXPECT_EQ(read.systemWkt, site.systemWkt);

    // Local metres stay local metres.
    SiteDocument local = site;
    local.systemWkt.clear();
    local.systemName = "local metres";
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
    std::ostringstream text;
    text << std::hexfloat;
    const auto numbers = [&](const char *label, const auto &values) {
        text << label << ':';
        for (auto value : values)
            text << ' ' << value;
        text << '\n';
    };
    if (settings.extent)
        numbers("extent", *settings.extent);
    if (settings.step)
        text << "step: " << *settings.step << '\n';
    if (settings.directions)
        numbers("directions", *settings.directions);
    text << "direction step: " << settings.directionStep << '\n';
    if (settings.speeds)
        numbers("speeds", *settings.speeds);
    for (const auto &[substance, value] : settings.background)
        text << "background [" << substance << "]: " << value << '\n';
    for (const Group &group : settings.groups) {
        text << "group [" << group.name << "]:";
        for (const std::string &substance : group.substances)
            text << " [" << substance << ']';
        text << '\n';
    }
    numbers("levels", settings.levels);
    return text.str();
}

TEST(SiteDocument, SettingsComeBackExactly)
{
    SiteSettings defaults;
    SiteSettings everything;
    everything.extent = std::array<double, 4>{458'000.1, 5'548'000.0 / 3, 460'000.7, 5'550'123.456789012};
    everything.step = 0.1 + 0.2;
    everything.directions = std::vector<double>{0, 22.5, 1.0 / 3, 359.999999999};
    everything.directionStep = 7.25;
    everything.speeds = std::vector<float>{0.1f, 1.3f, 2.7182817f, 1000};
    everything.background = {{"SO2", 0.012345678901234567}, {"dust, fine; \"PM10\"", 0}, {"NO2", 1e-300}};
    everything.groups = {{"SO2+NO2", {"SO2", "NO2"}}, {"empty", {}}, {"SO2+NO2", {"NO2"}}, {"ü", {"dust"}}};
    everything.levels = {1e-9, 0.1 + 0.2, 1, 2.5};
    SiteSettings onlyDirections;
    onlyDirections.directions = std::vector<double>{};
    onlyDirections.speeds = std::vector<float>{3};
    onlyDirections.levels = {};
    SiteSettings onlyStep;
    onlyStep.step = 25;
    onlyStep.directionStep = 10;

    ScratchFolder folder;
    const std::string path = folder.file("settings.gpkg");
    for (const SiteSettings &settings : {defaults, everything, onlyDirections, onlyStep}) {
        SiteDocument site = PlacedSite();
        site.settings = settings;
        WriteSiteDocument(path, site);
        EXPECT_EQ(Described(ReadSiteDocument(path).settings), Described(settings));
    }
}

} // namespace
} // namespace talvex::site
