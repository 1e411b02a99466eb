#pragma once

// The site window's calculation: the one preparation every site goes through
// (PrepareSite), the fields, and the summaries, keeping from the previous result what an
// edit did not change. Plain C++ on the site library; the window runs it on a thread.

#include "site/siteoutputs.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvex::sitewindow {

// What a site is calculated from: its sources, settings and where its positions lie, and
// what it is checked against (control points and the plant's outline, in the same system).
struct SiteInput
{
    std::vector<site::Source> sources;
    site::SiteSettings settings;
    std::string systemWkt;
    std::string systemName;
    // The decimal separator of the findings' numbers.
    char decimalSeparator = '.';
    std::vector<site::ControlPoint> points = {};
    std::optional<site::Polygon> outline = {};
};

struct SiteCalculation
{
    std::shared_ptr<const site::CalculatedSite> site;
    std::size_t layersComputed = 0; // the rest were kept from the previous result
};

// Calculates `input`. With `previous` (the last result, or null), a layer whose field
// cannot have changed is taken from it instead of computed again: the wind set and the
// grid are the same, and so are the layer's definition and every one of its sources. A
// change of the isoline levels alone thus computes nothing. The control points and the
// protection zone are worked out on the fields as the batch tool does. `progress` is told
// the work done in thousandths of the whole (choosing an automatic grid the first tenth).
// Throws what PrepareSite, ComputeSiteField and ComputeProtectionZone throw (SiteCancelled
// when `progress` returns false).
SiteCalculation CalculateSite(const SiteInput &input, const site::CalculatedSite *previous,
                              const site::SiteProgress &progress = {});

// What the window shows under the field: the grid and wind of the whole site, then the
// summary of `layer`, the one the view shows (the site report has every layer's).
std::string SummaryText(const site::CalculatedSite &calculated, std::size_t layer);

// The batch tool's plain summary as the window shows it, like the view: typeset units
// (mg/m³, m², °, × MAC) and the decimal separator given; with a decimal comma the
// numbers of a list are told apart by semicolons.
std::string TypesetSummary(const std::string &plain, char decimalSeparator);

} // namespace talvex::sitewindow
