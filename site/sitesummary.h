#pragma once

// What engineers hand in for a site: per substance and group the largest value on the
// grid, where it lies, at which wind, each source's contribution to it from the largest,
// and the area at or above MAC.

#include "site/sitefield.h"

#include <ostream>
#include <string>
#include <vector>

namespace talvex::site {

struct SourceShare
{
    std::string name;
    double value = 0;   // in the layer's unit (mg/m^3, or share of MAC for a group)
    double percent = 0; // of the largest value
};

struct LayerSummary
{
    std::string name;
    bool group = false;
    double mac = 1;
    double largest = 0;      // in the layer's unit, background included
    double largestShare = 0; // share of MAC
    double x = 0;            // where it lies
    double y = 0;
    double windFrom = 0;                    // degrees
    float windSpeed = 0;                    // m/s
    double background = 0;                  // in the layer's unit
    std::vector<SourceShare> contributions; // from the largest; sources that give 0 left out
    double areaAtOrAboveMac = 0;            // m^2: receptors at or above MAC times step^2
    // A receptor on the grid's edge is at or above MAC: the zone may reach beyond the grid,
    // and its area is then understated.
    bool macZoneAtEdge = false;
};

// The first receptor (in row order from the south-west) with the largest value.
LayerSummary SummaryOf(const Site &site, const Layer &layer, const LayerField &field, const WindSet &wind,
                       const Grid &grid);

// The numbers of the summary: six significant digits; a position to the centimetre.
std::string SummaryNumber(double value);
std::string SummaryCoordinate(double value);

// The summary of one layer as the batch tool prints it and the site window shows it: the
// largest value, where and at which wind, the contributions and the area above MAC.
void PrintSummary(std::ostream &out, const LayerSummary &summary);

// The warning of a layer whose zone at or above MAC touches the grid's edge, without a
// full stop; empty when it does not.
std::string EdgeWarning(const LayerSummary &summary);

} // namespace talvex::site
