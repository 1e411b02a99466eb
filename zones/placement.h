#pragma once

// Where the zone lies on the earth: the source's position (WGS84 latitude and longitude)
// and the direction the wind blows from, in degrees clockwise from north. The zone lies
// downwind. Without a position the zone stays in plane metres with the source at (0, 0)
// and the wind from the west, so x runs downwind to the east and y to the north.
//
// The texts accepted for a position are the ones people copy from maps and GPS units:
// "50.0875, 14.4213", "50.0875 14.4213", "50,0875; 14,4213", "50.0875° N, 14.4213° E",
// "33.9°S 18.4°E". A number may use '.' or ',' as its decimal separator as long as the
// pair stays unambiguous.

#include "zones/zonegeometry.h"

#include <optional>
#include <string>
#include <string_view>

namespace talvex::zones {

struct GeoPosition
{
    double latitude = 0;  // degrees, north positive
    double longitude = 0; // degrees, east positive
};

struct Placement
{
    std::optional<GeoPosition> origin; // none: plane metres, wind from the west
    double windFrom = 270;             // degrees clockwise from north
};

// The position in a text, or nullopt with the reason in `error` (a sentence without a
// full stop, e.g. "the latitude must lie between -90 and 90 degrees, not 95").
std::optional<GeoPosition> ParsePosition(std::string_view text, std::string &error);

// One coordinate: a latitude (`latitude` true: N/S allowed, within ±90) or a longitude
// (E/W allowed, within ±180).
std::optional<double> ParseCoordinate(std::string_view text, bool latitude, std::string &error);

// A wind direction in degrees from 0 to 360 ("225", "225.5", "225°").
std::optional<double> ParseWindDirection(std::string_view text, std::string &error);

// The position as the program writes it back: "50.0875, 14.4213" with up to seven
// decimals (about a centimetre), '.' as the decimal separator.
std::string PositionText(const GeoPosition &position);
std::string DirectionText(double degrees);

// East and north metres from the source of a plane point, for a wind from `windFrom`.
PlanePoint EastNorthOf(PlanePoint plane, double windFrom);

} // namespace talvex::zones
