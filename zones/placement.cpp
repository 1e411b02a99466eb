/*
 * Reads latitudes, longitudes, positions and wind directions from user text and turns numbers back
 * into short text for messages and labels. Each parser returns an empty optional on failure and
 * writes a message for the user into the error string; on success it leaves that string alone.
 * ParsePosition tries the places where the text could split, one class of separator at a time, and
 * reads each half with ParseCoordinate, which in turn reads the number with ParseDegrees.
 * EastNorthOf turns plane metres, with x downwind and y across the wind, into east and north for a
 * wind direction.
 */
#include "zones/placement.h"

#include "calc/fpfault.h"
#include "calc/numbertext.h"

#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

namespace talvex::zones {

namespace {

constexpr std::string_view Degree = "\xC2\xB0"; // "°" in UTF-8

// Only these four ASCII blanks count, whatever the locale.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The result is a view into the same text, so it must not outlive the string it came from.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// ASCII only, so the bytes of the degree sign stay as they are.
char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// ASCII only, so the bytes of the degree sign are never taken for a hemisphere letter.
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A number read as every number of the program is read (an optional sign, an optional
// exponent), with '.' or ',' as its decimal separator, and an optional degree sign after it.
std::optional<double> ParseDegrees(std::string_view text)
{
    // Trims, drops one trailing degree sign, then trims again: "50 °" becomes "50".
    text = Trimmed(text);
    if (text.size() >= Degree.size() && text.substr(text.size() - Degree.size()) == Degree)
        text = Trimmed(text.substr(0, text.size() - Degree.size()));
    // Text of more than 64 characters is refused before ParseNumber sees it.
    if (text.empty() || text.size() > 64)
        return std::nullopt;
    // '.' is tried first, then ','. A value that is not finite moves on to the next separator,
    // while a floating-point fault ends the search at once.
    for (const char separator : {'.', ','}) {
        try {
            if (const std::optional<double> value = ParseNumber(text, separator); value && std::isfinite(*value))
                return value;
        } catch (const FloatingPointFault &) {
            return std::nullopt; // beyond any number of degrees
        }
    }
    return std::nullopt;
}

// Writes fixed notation with the given decimals, then drops trailing zeros and a bare point:
// 14.4213 with 7 decimals gives "14.4213000", then "14.4213". A tiny negative value such as
// -0.00000001 gives "-0.0000000", then "-0", which becomes "0". If to_chars fails, the text is
// empty.
std::string NumberText(double value, int decimals)
{
    std::array<char, 64> buffer{};
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    std::string text(buffer.data(), ec == std::errc() ? end : buffer.data());
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    if (text == "-0")
        text = "0";
    return text;
}

// at is where the separator begins and length how many characters it covers, so the longitude
// starts at at + length.
struct Split
{
    std::size_t at;
    std::size_t length;
};

// Where a position text may split into latitude and longitude, most telling first: at a
// ';', at a ',', at a stretch of blanks.
std::array<std::vector<Split>, 3> SplitCandidates(std::string_view text)
{
    // Index 0 holds the ';' splits, 1 the ',' splits and 2 the blank runs. In "50, 14" the comma
    // and the blank after it both become candidates, and the comma class is tried first.
    std::array<std::vector<Split>, 3> candidates;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ';')
            candidates[0].push_back({i, 1});
        else if (text[i] == ',')
            candidates[1].push_back({i, 1});
        else if (IsSpace(text[i])) {
            // A run of blanks counts as one split: "50   14" gives a single split at 2 of length
            // 3, and i jumps to the run's last blank.
            std::size_t end = i;
            while (end < text.size() && IsSpace(text[end]))
                ++end;
            candidates[2].push_back({i, end - i});
            i = end - 1;
        }
    }
    return candidates;
}

} // namespace

std::optional<double> ParseCoordinate(std::string_view text, bool latitude, std::string &error)
{
    const char *what = latitude ? "latitude" : "longitude";
    text = Trimmed(text);
    // A hemisphere letter before or after the number: N or S, E or W.
    // A single letter, that is: "east" is no hemisphere but a word.
    char hemisphere = 0;
    // "50N" and "50 N" have a letter after the number. "east" does not count, because its last
    // letter follows another letter. When both ends qualify, the letter after wins.
    const bool letterAfter = text.size() >= 2 && IsLetter(text.back()) && !IsLetter(text[text.size() - 2]);
    const bool letterBefore = text.size() >= 2 && IsLetter(text.front()) && !IsLetter(text[1]);
    if (letterAfter) {
        hemisphere = Upper(text.back());
        text.remove_suffix(1);
    } else if (letterBefore) {
        hemisphere = Upper(text.front());
        text.remove_prefix(1);
    }
    std::optional<double> value = ParseDegrees(text);
    if (!value) {
        // The message quotes the text without its hemisphere letter.
        error = std::string("the ") + what + " must be a number of degrees, not \"" + std::string(Trimmed(text)) + "\"";
        return std::nullopt;
    }
    if (hemisphere != 0) {
        const bool valid =
            latitude ? (hemisphere == 'N' || hemisphere == 'S') : (hemisphere == 'E' || hemisphere == 'W');
        if (!valid) {
            error = std::string("a ") + what + " takes " + (latitude ? "N or S" : "E or W") + ", not " + hemisphere;
            return std::nullopt;
        }
        // signbit also catches "-0N", which a comparison with zero would let through.
        if (std::signbit(*value)) {
            error = std::string("a ") + what + " with " + hemisphere + " takes no minus sign";
            return std::nullopt;
        }
        // South and west turn the value negative: "33.9S" becomes -33.9.
        if (hemisphere == 'S' || hemisphere == 'W')
            *value = -*value;
    }
    const double limit = latitude ? 90 : 180;
    // The limits are inclusive: 90 is a latitude, and 90.0000001 is refused with up to seven
    // decimals shown.
    if (!(std::fabs(*value) <= limit)) {
        error = std::string("the ") + what + " must lie between -" + NumberText(limit, 0) + " and "
                + NumberText(limit, 0) + " degrees, not " + NumberText(*value, 7);
        return std::nullopt;
    }
    return *value;
}

std::optional<GeoPosition> ParsePosition(std::string_view text, std::string &error)
{
    text = Trimmed(text);
    if (text.empty()) {
        error = "no position given: write the latitude and the longitude in degrees, for example 50.0875, 14.4213";
        return std::nullopt;
    }
    // The errors of the most telling separator the text has: "95, 14" is a latitude
    // out of range rather than no position at all.
    std::optional<std::vector<std::string>> errors;
    // The separator classes are tried in order. A class counts once exactly one of its splits
    // reads as a position, and a later class runs only when the earlier ones found none.
    for (const std::vector<Split> &splits : SplitCandidates(text)) {
        std::vector<GeoPosition> found;
        std::vector<std::string> attemptErrors;
        for (const Split &split : splits) {
            std::string attemptError;
            const auto latitude = ParseCoordinate(text.substr(0, split.at), true, attemptError);
            // The longitude is read only after the latitude reads, so attemptError holds the first
            // failure of the split.
            const auto longitude =
                latitude ? ParseCoordinate(text.substr(split.at + split.length), false, attemptError) : std::nullopt;
            if (latitude && longitude)
                found.push_back({*latitude, *longitude});
            else
                attemptErrors.push_back(attemptError);
        }
        if (found.size() == 1)
            return found.front();
        // Two readings from the same class make the text ambiguous, as when commas serve both
        // within the numbers and between them.
        if (found.size() > 1) {
            error = "cannot tell where the latitude ends and the longitude begins in \"" + std::string(text)
                    + "\": separate them with \"; \" or \", \"";
            return std::nullopt;
        }
        // Only the first class that had any split keeps its errors, and a class without splits
        // keeps none.
        if (!errors && !splits.empty())
            errors = std::move(attemptErrors);
    }
    // With no split of any kind, as in the single word "50", the generic message is used. One
    // failed split gives its own message, and several give a message that quotes the whole text.
    if (!errors)
        error = "a position needs a latitude and a longitude in degrees, for example 50.0875, 14.4213";
    else if (errors->size() == 1)
        error = errors->front();
    else
        error = "\"" + std::string(text)
                + "\" is not a position: write the latitude and the longitude in degrees, for example 50.0875, 14.4213";
    return std::nullopt;
}

std::optional<double> ParseWindDirection(std::string_view text, std::string &error)
{
    const std::optional<double> value = ParseDegrees(text);
    if (!value) {
        error =
            "the wind direction must be a number of degrees from 0 to 360, not \"" + std::string(Trimmed(text)) + "\"";
        return std::nullopt;
    }
    // Both 0 and 360 are accepted, and a text such as "north" already fails in ParseDegrees.
    if (!(*value >= 0 && *value <= 360)) {
        error = "the wind direction must lie between 0 and 360 degrees, not " + NumberText(*value, 7);
        return std::nullopt;
    }
    return *value;
}

std::string PositionText(const GeoPosition &position)
{
    // Up to seven decimals each, with trailing zeros dropped, so 50.0875 and 14.4213 read back as
    // written.
    return NumberText(position.latitude, 7) + ", " + NumberText(position.longitude, 7);
}

std::string DirectionText(double degrees)
{
    return NumberText(degrees, 7);
}

PlanePoint EastNorthOf(PlanePoint plane, double windFrom)
{
    // Exact at the quarter directions, so a wind from the west leaves plane metres as
    // they are.
    double turns = std::fmod(windFrom, 360.0);
    if (turns < 0)
        turns += 360.0;
    double s = 0;
    double c = 0;
    if (std::fmod(turns, 90.0) == 0) {
        static constexpr std::array<std::array<double, 2>, 4> Quarters = {{{0, 1}, {1, 0}, {0, -1}, {-1, 0}}};
        // The index is turns divided by 90. A wind from 270 gives s = -1 and c = 0, and the result
        // is (x, y) unchanged. A wind from 0 gives (y, -x), so downwind points south.
        const auto &quarter = Quarters[static_cast<std::size_t>(turns / 90.0)];
        s = quarter[0];
        c = quarter[1];
    } else {
        const double radians = turns * std::numbers::pi / 180.0;
        s = std::sin(radians);
        c = std::cos(radians);
    }
    // Downwind is (-sin, -cos) in east and north; across, to its left, is (cos, -sin).
    return {plane.x * -s + plane.y * c, plane.x * -c + plane.y * -s};
}

} // namespace talvex::zones
