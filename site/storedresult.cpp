/*
 * Keeps computed fields together with a text of what each layer was computed from, and gives them
 * back only while that text still matches. LayerInputs builds the text, StoredResultsOf pairs it
 * with each field, and MatchingFields rebuilds it for the current site and looks for an equal one
 * per layer.
 */
#include "site/storedresult.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace talvex::site {
namespace {

template <typename Number> std::string Shortest(Number value)
{
    // std::to_chars with no format or precision writes the shortest text that reads back to
    // exactly this value, so the text changes whenever a number does.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// Every value is followed by a comma, the last one included: {0, 22.5} gives "0,22.5,".
template <typename Number> std::string List(const std::vector<Number> &values)
{
    std::string text;
    for (Number value : values)
        text += Shortest(value) + ',';
    return text;
}

std::string StackText(const SourceParameters &s)
{
    std::string text;
    // All ten stack values in a fixed order, Xf and U included.
    for (float value : {s.MAC, s.H, s.D, s.dT, s.M, s.W0, s.Xf, s.A, s.F, s.U})
        text += Shortest(value) + ',';
    return text;
}

} // namespace

std::string LayerInputs(const PreparedSite &prepared, std::size_t layer)
{
    const Grid &grid = prepared.grid;
    const Layer &l = prepared.layers.at(layer);
    std::string text = "grid " + Shortest(grid.xMin) + ',' + Shortest(grid.yMin) + ',' + Shortest(grid.step) + ','
                       + std::to_string(grid.columns) + ',' + std::to_string(grid.rows);
    text += "\ndirections " + List(prepared.wind.directions) + "\nspeeds " + List(prepared.wind.speeds);
    text += "\nlayer " + l.name + (l.group ? " group" : " substance") + " mac " + Shortest(l.mac) + " background "
            + Shortest(l.background) + " divisors " + List(l.divisors) + " own speeds " + List(l.speeds);
    for (std::size_t index : l.sources) {
        const Source &source = prepared.site.sources.at(index);
        // Only position and stack go in, so renaming a source keeps its stored field.
        text += "\nsource " + Shortest(source.x) + ',' + Shortest(source.y) + ' ' + StackText(source.stack);
    }
    return text;
}

std::vector<StoredLayerResult> StoredResultsOf(const PreparedSite &prepared, const std::vector<LayerField> &fields)
{
    std::vector<StoredLayerResult> stored;
    // Layers and fields are paired by index; any entries beyond the shorter list are dropped.
    for (std::size_t k = 0; k < prepared.layers.size() && k < fields.size(); ++k)
        stored.push_back({prepared.layers[k].name, LayerInputs(prepared, k), fields[k]});
    return stored;
}

std::optional<std::vector<LayerField>> MatchingFields(const std::vector<StoredLayerResult> &stored,
                                                      const PreparedSite &prepared)
{
    std::vector<LayerField> fields;
    for (std::size_t k = 0; k < prepared.layers.size(); ++k) {
        const std::string inputs = LayerInputs(prepared, k);
        // The first stored result with this layer's name and an identical inputs text is taken.
        const auto found = std::find_if(stored.begin(), stored.end(), [&](const StoredLayerResult &result) {
            return result.layer == prepared.layers[k].name && result.inputs == inputs;
        });
        const std::size_t receptors = prepared.grid.receptors();
        // A match also needs one entry per receptor in each of its three arrays. A single layer
        // without a match discards every stored field.
        if (found == stored.end() || found->field.value.size() != receptors
            || found->field.worstSpeed.size() != receptors || found->field.worstDirection.size() != receptors)
            return std::nullopt;
        fields.push_back(found->field);
    }
    return fields;
}

} // namespace talvex::site
