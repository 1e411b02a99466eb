#pragma once

// A raster laid under a site's field (a site plan, an orthophoto): any raster GDAL reads
// from a local file, reprojected onto the rectangle of the grid in the site's system.

#include <cstdint>
#include <string>
#include <vector>

namespace talvex::site {

struct Backdrop
{
    int width = 0;
    int height = 0;
    // Row by row from the north-west corner, 0xAARRGGBB; transparent where the raster does
    // not reach.
    std::vector<std::uint32_t> argb;
};

// Reads the raster of the local file `path` (opened as every input is:
// gdalsupport/localfile.h) onto the rectangle from `west`, `south` to `east`, `north` of
// the site's system (`systemWkt`; empty: local metres, where the raster's own
// georeferencing is taken to be those metres) at `width` × `height` pixels, north up.
// Grey, grey with alpha, RGB and RGBA rasters and a band with a colour table are read.
// Throws SiteError naming the file and the reason.
Backdrop ReadBackdrop(const std::string &path, const std::string &systemWkt, double west, double south, double east,
                      double north, int width, int height);

} // namespace talvex::site
