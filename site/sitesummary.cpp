#include "site/sitesummary.h"

#include <algorithm>

namespace talvex::site {

LayerSummary SummaryOf(const Site &site, const Layer &layer, const LayerField &field, const WindSet &wind,
                       const Grid &grid)
{
    LayerSummary summary;
    summary.name = layer.name;
    summary.group = layer.group;
    summary.mac = layer.mac;
    summary.background = layer.background;
    std::size_t largest = 0;
    std::size_t atOrAbove = 0;
    for (std::size_t cell = 0; cell < field.value.size(); ++cell) {
        if (field.value[cell] > field.value[largest])
            largest = cell;
        if (field.value[cell] / layer.mac >= 1)
            ++atOrAbove;
    }
    summary.areaAtOrAboveMac = static_cast<double>(atOrAbove) * grid.step * grid.step;
    if (field.value.empty())
        return summary;
    const int i = static_cast<int>(largest % static_cast<std::size_t>(grid.columns));
    const int j = static_cast<int>(largest / static_cast<std::size_t>(grid.columns));
    summary.largest = field.value[largest];
    summary.largestShare = summary.largest / layer.mac;
    summary.x = grid.x(i);
    summary.y = grid.y(j);
    summary.windFrom = wind.directions[static_cast<std::size_t>(field.worstDirection[largest])];
    summary.windSpeed = wind.speeds[static_cast<std::size_t>(field.worstSpeed[largest])];
    const std::vector<double> parts = ContributionsAt(site, layer, wind, summary.x, summary.y,
                                                      field.worstSpeed[largest], field.worstDirection[largest]);
    for (std::size_t t = 0; t < parts.size(); ++t) {
        if (parts[t] > 0)
            summary.contributions.push_back({site.sources[layer.sources[t]].name, parts[t],
                                             summary.largest > 0 ? 100 * parts[t] / summary.largest : 0});
    }
    std::stable_sort(summary.contributions.begin(), summary.contributions.end(),
                     [](const SourceShare &a, const SourceShare &b) { return a.value > b.value; });
    return summary;
}

} // namespace talvex::site
