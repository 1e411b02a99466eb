// Positions as people paste them, wind directions, and which way the zone turns.
#include "zones/placement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talvex::zones {
namespace {

// The accepted forms include dot or comma decimals, and comma, semicolon or space separators.
// Hemisphere letters may come before or after the number, with or without a degree sign. The exact
// limits ±90 and ±180 are included.
TEST(Placement, PositionsAsMapsAndGpsUnitsWriteThem)
{
    const struct
    {
        const char *text;
        double latitude;
        double longitude;
    } cases[] = {
        {"50.0875, 14.4213", 50.0875, 14.4213},
        {"50.0875,14.4213", 50.0875, 14.4213},
        {"  50.0875   14.4213 ", 50.0875, 14.4213},
        {"50,0875; 14,4213", 50.0875, 14.4213},
        {"50,0875 14,4213", 50.0875, 14.4213},
        {"50,0875, 14,4213", 50.0875, 14.4213},
        {"50.0875\xC2\xB0 N, 14.4213\xC2\xB0 E", 50.0875, 14.4213},
        {"33.9S 18.4E", -33.9, 18.4},
        {"-33.9, -70.6", -33.9, -70.6},
        {"S 33.9, W 70.6", -33.9, -70.6},
        {"90, 180", 90, 180},
        {"-90, -180", -90, -180},
        {"0, 0", 0, 0},
    };
    // Each text must parse. The parser's error goes into the failure message, so a refusal shows
    // why.
    for (const auto &c : cases) {
        std::string error;
        const std::optional<GeoPosition> position = ParsePosition(c.text, error);
        ASSERT_TRUE(position) << c.text << ": " << error;
        EXPECT_DOUBLE_EQ(position->latitude, c.latitude) << c.text;
        EXPECT_DOUBLE_EQ(position->longitude, c.longitude) << c.text;
    }
}

// Each refusal is matched by a substring of the error, so the message may carry more text around
// the reason. "1,2,3" is refused because a comma can be either a decimal sign or a separator.
TEST(Placement, PositionsThatCannotBeUsedSayWhy)
{
    const struct
    {
        const char *text;
        const char *reason;
    } cases[] = {
        {"95, 14", "the latitude must lie between -90 and 90 degrees, not 95"},
        {"-90.5, 14", "the latitude must lie between -90 and 90 degrees, not -90.5"},
        {"50, 180.01", "the longitude must lie between -180 and 180 degrees, not 180.01"},
        {"50, east", "the longitude must be a number of degrees, not \"east\""},
        {"50.08", "a position needs a latitude and a longitude"},
        {"", "no position given"},
        {"1,2,3", "cannot tell where the latitude ends"},
        {"50 E, 14 N", "a latitude takes N or S, not E"},
        {"-50 N, 14", "a latitude with N takes no minus sign"},
        {"nan, 14", "the latitude must be a number of degrees"},
        {"inf, 14", "the latitude must be a number of degrees"},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(ParsePosition(c.text, error)) << c.text;
        // find gives npos when the expected reason is absent from the message.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
    }
}

// 0 to 360 inclusive. Exponents are read like the other inputs, but the value must still be in
// range: "1e3" is 1000 and refused, and "1e999" overflows.
TEST(Placement, WindDirections)
{
    const struct
    {
        const char *text;
        std::optional<double> degrees;
    } cases[] = {
        {"225", 225},
        {" 0 ", 0},
        {"360", 360},
        {"22.5", 22.5},
        {"22,5", 22.5},
        {"270\xC2\xB0", 270},
        {"-1", std::nullopt},
        {"360.5", std::nullopt},
        {"south", std::nullopt},
        {"", std::nullopt},
        {"1e2", 100}, // numbers are read alike everywhere: the inputs take exponents too
        {"2.25E2", 225},
        {"1e3", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const auto &c : cases) {
        std::string error;
        const std::optional<double> degrees = ParseWindDirection(c.text, error);
        EXPECT_EQ(degrees, c.degrees) << c.text << ": " << error;
        // Only the refusals have their message checked.
        if (!c.degrees) {
            EXPECT_NE(error.find("the wind direction must"), std::string::npos) << error;
        }
    }
}

// EastNorthOf takes (downwind, left). For a wind from 225 the zone points toward 45°. Downwind 100
// m then gives (100/√2, 100/√2), and 10 m to the left (north-west) adds (-10/√2, 10/√2).
TEST(Placement, TheZoneTurnsDownwind)
{
    // A point 100 m downwind and 10 m to its left, in east and north metres, for winds
    // from the north, east, south-west and west.
    const struct
    {
        double windFrom;
        double east;
        double north;
    } cases[] = {
        {0, 10, -100},
        {90, -100, -10},
        {225, 100 / std::sqrt(2.0) - 10 / std::sqrt(2.0), 100 / std::sqrt(2.0) + 10 / std::sqrt(2.0)},
        {270, 100, 10},
        {360, 10, -100},
    };
    // 360 must give the same result as 0.
    for (const auto &c : cases) {
        const PlanePoint en = EastNorthOf({100, 10}, c.windFrom);
        EXPECT_NEAR(en.x, c.east, 1e-9) << c.windFrom;
        EXPECT_NEAR(en.y, c.north, 1e-9) << c.windFrom;
    }
    // From the west nothing moves, exactly.
    const PlanePoint same = EastNorthOf({2268.5, -185}, 270);
    EXPECT_EQ(same.x, 2268.5);
    EXPECT_EQ(same.y, -185);
}

// Written texts are rounded, and a tiny negative value is printed as "0" with no minus sign. Seven
// decimals must read back within EXPECT_DOUBLE_EQ's few ULPs.
TEST(Placement, TextsReadBackAsTheyWereWritten)
{
    EXPECT_EQ(PositionText({50.0875, 14.4213}), "50.0875, 14.4213");
    EXPECT_EQ(PositionText({-33.9, -0.00000004}), "-33.9, 0");
    EXPECT_EQ(DirectionText(225), "225");
    EXPECT_EQ(DirectionText(22.5), "22.5");
    std::string error;
    const auto position = ParsePosition(PositionText({12.3456789, -98.7654321}), error);
    ASSERT_TRUE(position);
    EXPECT_DOUBLE_EQ(position->latitude, 12.3456789);
    EXPECT_DOUBLE_EQ(position->longitude, -98.7654321);
}

} // namespace
} // namespace talvex::zones
