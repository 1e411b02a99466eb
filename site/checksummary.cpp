/*
 * Prints control point and protection zone results as plain lines of text. Point names and layer
 * names pass through EscapedText, so a quote, backslash or control character in them prints as an
 * escape and cannot start a new line of output. PrintControlPoints goes through the layers in
 * order and prints the count of failing points, then the worst point and each failing point, all
 * through the shared PrintPoint line. PrintProtectionZone prints the required width, the rhumb
 * table with its optional corrected columns, and for each layer the boundary point with the
 * largest value.
 */
#include "site/checksummary.h"

#include "site/sitesummary.h"

#include <cstdio>

namespace talvex::site {

// Bytes below 0x20 and the byte 0x7f become \x and two lowercase hex digits, so a newline becomes
// "\x0a". Bytes from 0x80 up pass through unchanged, so UTF-8 letters survive. The test uses the
// byte cast to unsigned char because a signed char would make those bytes negative.
std::string EscapedText(const std::string &original)
{
    std::string text;
    for (const char c : original) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            // "\x", two hex digits and the terminator take 5 bytes, which fits the 8-byte buffer.
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            text += escape;
        } else {
            text += c;
        }
    }
    return text;
}

std::string PrintableName(const std::string &name)
{
    return '"' + EscapedText(name) + '"';
}

namespace {

// p and l are not checked: they must index points, values[p] and layerUnits.
void PrintPoint(std::ostream &out, const char *label, const ControlPointResult &points, std::size_t p, std::size_t l)
{
    const ControlPoint &point = points.points[p];
    const PointValue &value = points.values[p][l];
    out << "  " << label << ' ' << PrintableName(point.name) << " (" << pointKindInfo(point.kind).name << ", "
        << SummaryCoordinate(point.x) << ", " << SummaryCoordinate(point.y) << "): " << SummaryNumber(value.value)
        << ' ' << points.layerUnits[l] << ", " << SummaryNumber(value.shareOfCriterion) << " of its criterion "
        << SummaryNumber(value.criterion) << ", " << (value.passes ? "passes" : "FAILS") << "; wind from "
        << SummaryNumber(value.windFrom) << " deg at " << SummaryNumber(value.windSpeed) << " m/s\n";
}

} // namespace

void PrintControlPoints(std::ostream &out, const ControlPointResult &points)
{
    out << "Control points: " << points.points.size() << '\n';
    for (std::size_t l = 0; l < points.layerNames.size(); ++l) {
        const std::vector<std::size_t> failing = points.failingPoints(l);
        out << EscapedText(points.layerNames[l]) << " at the control points: " << failing.size() << " of "
            << points.points.size() << " fail their criterion\n";
        // The worst point comes first and every failing point follows, so a worst point that also
        // fails is printed twice, once under each label.
        if (const std::optional<std::size_t> worst = points.worstPoint(l))
            PrintPoint(out, "worst", points, *worst, l);
        for (std::size_t p : failing)
            PrintPoint(out, "fails", points, p, l);
    }
}

void PrintProtectionZone(std::ostream &out, const ProtectionZoneResult &zone)
{
    out << "Protection zone: required width " << SummaryNumber(zone.requiredWidth) << " m";
    if (zone.zoneClass)
        out << " (class " << *zone.zoneClass << ')';
    out << "; calculated zone where a layer reaches MAC (background included); rhumbs from the outline's centroid ("
        << SummaryCoordinate(zone.centroid.first) << ", " << SummaryCoordinate(zone.centroid.second) << ")\n";
    out << "  rhumb  direction   edge, m     L0, m";
    // Only the header decides whether the P and L columns appear. A rhumb without P or L then
    // prints a row without those two columns.
    if (zone.corrected)
        out << "      P, %      L, m (" << RoseCorrectionLabel << ')';
    out << '\n';
    for (const RhumbResult &rhumb : zone.rhumbs) {
        // The fixed fields take 34 characters. snprintf cuts off a rhumb name that would run past
        // 160 bytes rather than writing beyond the buffer.
        char line[160];
        std::snprintf(line, sizeof line, "  %-5s %10.1f %9.1f %9.1f", rhumb.name.c_str(), rhumb.direction, rhumb.edge,
                      rhumb.L0);
        out << line;
        if (zone.corrected && rhumb.P && rhumb.L) {
            std::snprintf(line, sizeof line, " %9.1f %9.1f", *rhumb.P, *rhumb.L);
            out << line;
        }
        if (rhumb.beyondGrid)
            out << "  (the zone reaches the grid's edge: at least this)";
        out << '\n';
    }
    const ControlPointResult &boundary = zone.boundary;
    out << "On the required zone's boundary: " << boundary.points.size() << " points\n";
    for (std::size_t l = 0; l < boundary.layerNames.size(); ++l) {
        // This picks by raw value, not by share of criterion as worstPoint does. Because the test
        // is a strict >, the first point wins among equals. With no boundary points, largest stays
        // empty and the layer prints nothing.
        std::optional<std::size_t> largest;
        for (std::size_t p = 0; p < boundary.points.size(); ++p) {
            if (!largest || boundary.values[p][l].value > boundary.values[*largest][l].value)
                largest = p;
        }
        if (!largest)
            continue;
        const std::string label = EscapedText(boundary.layerNames[l]) + " largest";
        PrintPoint(out, label.c_str(), boundary, *largest, l);
    }
}

} // namespace talvex::site
