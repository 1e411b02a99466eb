#pragma once

// The sources of a site, read through GDAL/OGR from any vector format engineers keep point
// data in: GeoJSON, GeoPackage, Shapefile, KML, and CSV with columns x, y (local metres)
// or lon, lat (WGS84 degrees).
//
// Each row (feature) of the file's layer "sources", or else of its first layer, is one
// source, with the attributes name,
// substance, MAC, H, D, dT, M, W0, A, F and, optionally, Xf (names in any case). The stack
// values are checked as site/sourcecheck.h says: each must be a number and not 0, and a
// height, diameter, exit velocity, MAC or mass flow not negative; numbers take '.' or ','
// as the decimal separator (a CSV separated by semicolons may hold "30,5"). A point
// geometry gives the position, and every position ends in ground metres: in longitude and
// latitude (GeoJSON and KML always are) every source is placed in the UTM zone of the
// sources' centre (mean latitude, circular mean of the longitudes), as the zones place
// theirs; a projected system is kept where its plane is ground metres at every source, and
// one in feet or of another scale (web Mercator) is placed in the UTM zone the same way;
// without a system the coordinates are local metres (a local plane in feet is taken to
// metres). Without a geometry the columns x, y or lon, lat give it. Sources spread wider
// than one UTM zone holds true are refused.

#include "site/sitefield.h"

#include <string>
#include <vector>

namespace talvex::site {

// What is wrong with one row: its number (1 for the first source of the file), the
// attribute ("H"; "position" for the geometry or coordinates) and the reason.
struct RowProblem
{
    std::size_t row = 0;
    std::string attribute;
    std::string reason;
};

// A file whose rows are not all valid: every problem, in the file's order. what() names
// what the rows are ("sources", "control points") and lists them, one line each:
// "row 3, H: is not a number (\"abc\")".
class SiteFileError : public SiteError
{
public:
    SiteFileError(std::string path, std::vector<RowProblem> problems, const std::string &rows = "sources");
    const std::vector<RowProblem> &problems() const { return m_problems; }

private:
    std::vector<RowProblem> m_problems;
};

struct SiteSources
{
    std::vector<Source> sources;
    // The projected coordinate system the positions are in, as WKT; empty for local metres.
    std::string systemWkt;
    // Its name ("WGS 84 / UTM zone 33N"), or "local metres".
    std::string systemName;
    // The layer read when the file holds others and none is named "sources" (`layer
    // "stacks", the first of 2 (none is named "sources")`); empty otherwise.
    std::string layerNote = {};
};

// Reads every source of the file. Throws SiteError when the file cannot be opened or
// lacks a required attribute, and SiteFileError listing every bad row; returns only when
// every source is valid.
SiteSources ReadSiteSources(const std::string &path);

} // namespace talvex::site
