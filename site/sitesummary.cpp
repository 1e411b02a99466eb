/*
 * Condenses one layer's computed field into the figures handed in for a site and prints them.
 * SummaryOf scans the field once for its largest receptor and for the receptors at or above MAC.
 * It then recomputes each source's part at that receptor under the wind that gave it. PrintSummary
 * and EdgeWarning turn the resulting LayerSummary into text through SummaryNumber and
 * SummaryCoordinate.
 */
#include "site/sitesummary.h"

#include "platform/text/printabletext.h"

#include <algorithm>
#include <cstdio>

namespace talvex::site {

LayerSummary SummaryOf(const Site &site, const Layer &layer, const LayerField &field, const WindSet &wind,
                       const Grid &grid)
{
    LayerSummary summary;
    summary.name = layer.name;
    summary.group = layer.group;
    summary.mac = layer.mac;
    summary.background = layer.background;
    // Index of the largest value so far; the strict comparison below keeps the first such
    // receptor, so ties go to the lowest index.
    std::size_t largest = 0;
    std::size_t atOrAbove = 0;
    for (std::size_t cell = 0; cell < field.value.size(); ++cell) {
        if (field.value[cell] > field.value[largest])
            largest = cell;
        if (field.value[cell] / layer.mac >= 1) {
            ++atOrAbove;
            // Cells run row by row: with 50 columns, cell 123 is column i = 23 of row j = 2. A hit
            // in the first or last column or row marks the zone as reaching the edge.
            const auto i = static_cast<int>(cell % static_cast<std::size_t>(grid.columns));
            const auto j = static_cast<int>(cell / static_cast<std::size_t>(grid.columns));
            summary.macZoneAtEdge =
                summary.macZoneAtEdge || i == 0 || j == 0 || i == grid.columns - 1 || j == grid.rows - 1;
        }
    }
    // Each counted receptor stands for one step-by-step square: 40 receptors on a 25 m grid give
    // 40 × 625 = 25000 m^2.
    summary.areaAtOrAboveMac = static_cast<double>(atOrAbove) * grid.step * grid.step;
    // An empty field keeps the zeros of LayerSummary, and returning here keeps the indexing below
    // inside the vector.
    if (field.value.empty())
        return summary;
    const int i = static_cast<int>(largest % static_cast<std::size_t>(grid.columns));
    const int j = static_cast<int>(largest / static_cast<std::size_t>(grid.columns));
    summary.largest = field.value[largest];
    summary.largestShare = summary.largest / layer.mac;
    summary.x = grid.x(i);
    summary.y = grid.y(j);
    // The worst wind is kept per receptor as indices: the direction indexes the wind set, and the
    // speed indexes the layer's own speeds from SpeedsOf.
    summary.windFrom = wind.directions[static_cast<std::size_t>(field.worstDirection[largest])];
    summary.windSpeed = SpeedsOf(layer, wind)[static_cast<std::size_t>(field.worstSpeed[largest])];
    const std::vector<double> parts = ContributionsAt(site, layer, wind, summary.x, summary.y,
                                                      field.worstSpeed[largest], field.worstDirection[largest]);
    for (std::size_t t = 0; t < parts.size(); ++t) {
        // Sources giving 0 are left out. The percent is of the largest value, background included,
        // and is 0 when that value is not above 0.
        if (parts[t] > 0)
            summary.contributions.push_back({site.sources[layer.sources[t]].name, parts[t],
                                             summary.largest > 0 ? 100 * parts[t] / summary.largest : 0});
    }
    // Largest part first; the sort is stable, so equal parts keep the layer's source order.
    std::stable_sort(summary.contributions.begin(), summary.contributions.end(),
                     [](const SourceShare &a, const SourceShare &b) { return a.value > b.value; });
    return summary;
}

std::string SummaryNumber(double value)
{
    // %.6g gives six significant digits and switches to an exponent for large values: 1234567
    // prints as 1.23457e+06.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

// A position: to the centimetre, without a trailing exponent.
std::string SummaryCoordinate(double value)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string text = buffer;
    // %.2f always writes a point, so stripping stops there: 12.50 becomes 12.5, and 300.00 becomes
    // 300.
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

void PrintSummary(std::ostream &out, const LayerSummary &s)
{
    const std::string unit = s.group ? " x MAC" : " mg/m^3";
    out << '\n'
        << (s.group ? "Group " : "Substance ") << text::printable(s.name)
        << (s.group ? std::string(" (sum of shares of MAC)") : " (MAC " + SummaryNumber(s.mac) + " mg/m^3)") << '\n';
    out << "  largest value: " << SummaryNumber(s.largest) << unit;
    if (!s.group)
        out << " = " << SummaryNumber(s.largestShare) << " x MAC";
    out << "\n  at x = " << SummaryCoordinate(s.x) << ", y = " << SummaryCoordinate(s.y) << ", wind from "
        << SummaryNumber(s.windFrom) << " deg at " << SummaryNumber(s.windSpeed) << " m/s\n";
    out << "  area at or above MAC: " << SummaryNumber(s.areaAtOrAboveMac) << " m^2\n";
    out << "  contributions to the largest value:\n";
    std::vector<std::string> names;
    // At least 10, the length of "background", so the background row lines up with the source
    // rows.
    std::size_t width = 10;
    for (const SourceShare &share : s.contributions) {
        names.push_back(text::printable(share.name));
        width = std::max(width, names.back().size());
    }
    for (std::size_t k = 0; k < s.contributions.size(); ++k) {
        const SourceShare &share = s.contributions[k];
        // Each name is padded to the widest name plus two spaces: next to a 14-character name,
        // "Kiln" gets 12 spaces.
        out << "    " << names[k] << std::string(width - names[k].size() + 2, ' ') << SummaryNumber(share.value) << unit
            << "  (" << SummaryNumber(share.percent) << " %)\n";
    }
    if (s.background > 0) {
        out << "    background" << std::string(width - 10 + 2, ' ') << SummaryNumber(s.background) << unit << "  ("
            << SummaryNumber(s.largest > 0 ? 100 * s.background / s.largest : 0) << " %)\n";
    }
}

std::string EdgeWarning(const LayerSummary &summary)
{
    if (!summary.macZoneAtEdge)
        return {};
    return "the zone at or above MAC of " + text::printable(summary.name)
           + " reaches the grid's edge, so it may go on beyond it and its area of "
           + SummaryNumber(summary.areaAtOrAboveMac) + " m^2 is understated; give a larger grid";
}

} // namespace talvex::site
