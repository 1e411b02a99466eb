#pragma once

// A calculated field kept with its site, so that a site opened again shows its field
// without being calculated again: each layer's field with what it was calculated from, as
// one text. Whether a stored field still belongs to a site is decided here only: by
// comparing that text with the text of the site as it is now.

#include "site/sitefield.h"
#include "site/sitesettings.h"

#include <optional>
#include <string>
#include <vector>

namespace talvex::site {

struct StoredLayerResult
{
    std::string layer;  // the layer's name
    std::string inputs; // LayerInputs of the site it was calculated for
    LayerField field;
};

// What layer `layer` of a prepared site is calculated from: the grid, the wind set, the
// layer's kind, MAC, background, divisors and own speeds, and each of its sources'
// position and stack in order, every number as the shortest text that reads back to it
// (a source's name only labels it). Two sites give the same text for a layer exactly when
// the field computed for it is the same.
std::string LayerInputs(const PreparedSite &prepared, std::size_t layer);

// The stored results of every layer of `prepared`.
std::vector<StoredLayerResult> StoredResultsOf(const PreparedSite &prepared, const std::vector<LayerField> &fields);

// The fields of every layer of `prepared`, from `stored`, when each layer has a stored
// result calculated from the inputs it has now (and of the grid's size); nothing when any
// layer lacks one: the stored result is out of date.
std::optional<std::vector<LayerField>> MatchingFields(const std::vector<StoredLayerResult> &stored,
                                                      const PreparedSite &prepared);

} // namespace talvex::site
