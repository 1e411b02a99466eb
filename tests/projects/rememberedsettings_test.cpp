// What the program remembers, read and written through its one settings object: under the
// key and names the stores users already have hold, so a store written before is read
// as it is and one written now is read by older builds.
#include "projects/registryaccess.h"
#include "projects/rememberedsettings.h"
#include "tests/projects/projectstest_support.h"

#include <QFileInfo>

#include <string>
#include <utility>
#include <vector>

using namespace talvex;
using talvex::dialogs::testing::shown;

namespace {

// Typed out, not taken from the header: a renamed constant must fail here.
const char StoreKey[] = "\\Software\\Morvanek";

// Reads and writes the store straight through the wrapper, under the key typed out above,
// independently of the settings object being tested.
class RememberedSettingsTest : public testsupport::ProjectWorld
{
protected:
    // Opens with create set, so values can be planted into an empty store.
    static void store(const std::vector<std::pair<std::string, std::string>> &values)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenPath(StoreKey, true, KeyReadWrite));
        for (const auto &[name, text] : values)
            reg.WriteText(name, text);
    }

    // Returns "<no key>" when the key is absent, so a missing key is told apart from an empty or
    // missing value.
    static std::string stored(const std::string &name)
    {
        TRegistry reg;
        return reg.OpenPath(StoreKey, false, KeyRead) ? reg.ReadText(name) : "<no key>";
    }
};

} // namespace

// Each value is planted under its stored name, and the settings object must return it unchanged,
// the line break in the notes included.
TEST_F(RememberedSettingsTest, AStoreWrittenBeforeIsReadUnderItsNames)
{
    store({{"talvex.prj", "Stack A"},
           {"site.last", "/home/u/plant.gpkg"},
           {"zones.position", "50.0875, 14.4213"},
           {"zones.wind_from", "225"},
           {"zones.no_position", "1"},
           {"report.site", "Plant"},
           {"report.source", "Stack 2"},
           {"report.substance", "SO2"},
           {"report.author", "J. N."},
           {"report.notes", "first line\nsecond line"}});

    // Every read is made through a const object, so reading needs no write access.
    const RememberedSettings settings;
    EXPECT_EQ(settings.lastProject(), "Stack A");
    EXPECT_EQ(settings.lastSite(), QStringLiteral("/home/u/plant.gpkg"));
    const RememberedPlacement placement = settings.zonePlacement();
    EXPECT_EQ(placement.position, QStringLiteral("50.0875, 14.4213"));
    EXPECT_EQ(placement.windFrom, QStringLiteral("225"));
    // A stored "1" reads back as true.
    EXPECT_TRUE(placement.noPosition);
    const CaseDescription about = settings.reportDetails();
    EXPECT_EQ(about.site, "Plant");
    EXPECT_EQ(about.source, "Stack 2");
    EXPECT_EQ(about.substance, "SO2");
    EXPECT_EQ(about.author, "J. N.");
    EXPECT_EQ(about.notes, "first line\nsecond line");
    EXPECT_TRUE(shown().empty());
}

TEST_F(RememberedSettingsTest, WhatIsRememberedNowIsStoredUnderTheSameNames)
{
    RememberedSettings settings;
    settings.setLastProject("stack b");
    settings.setLastSite(QStringLiteral("/data/site.gpkg"));
    // Blanks typed around the position and the wind direction are stripped before storing, and
    // false is stored as "0".
    settings.setZonePlacement({QStringLiteral("  48.2, 16.37 "), QStringLiteral(" 90\t"), false});
    settings.setReportDetails({"Works", "Boiler", "NO2", "A. B.", "note"});

    const std::pair<const char *, const char *> expected[] = {
        {"talvex.prj", "stack b"},         {"site.last", "/data/site.gpkg"},
        {"zones.position", "48.2, 16.37"}, // without the blanks typed around it
        {"zones.wind_from", "90"},         {"zones.no_position", "0"},
        {"report.site", "Works"},          {"report.source", "Boiler"},
        {"report.substance", "NO2"},       {"report.author", "A. B."},
        {"report.notes", "note"},
    };
    for (const auto &[name, text] : expected)
        EXPECT_EQ(stored(name), text) << name;
    // Writing settings creates the store file.
    EXPECT_TRUE(QFileInfo(registryFile()).isFile());
}

TEST_F(RememberedSettingsTest, AnEmptyStoreGivesEmptyValuesAndReadingCreatesNothing)
{
    const RememberedSettings settings;
    // With nothing stored, every text reads as empty and the no-position flag reads as false, with
    // no box shown.
    EXPECT_EQ(settings.lastProject(), "");
    EXPECT_TRUE(settings.lastSite().isEmpty());
    const RememberedPlacement placement = settings.zonePlacement();
    EXPECT_TRUE(placement.position.isEmpty() && placement.windFrom.isEmpty());
    EXPECT_FALSE(placement.noPosition);
    EXPECT_EQ(settings.reportDetails().notes, "");
    // Reading alone must not have created the key.
    EXPECT_EQ(stored("talvex.prj"), "<no key>");
    EXPECT_TRUE(shown().empty());
}
