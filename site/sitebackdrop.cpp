/*
 * Warps any raster GDAL can open from a local file onto the grid's rectangle and turns its bands
 * into 0xAARRGGBB pixels to lay under the field. ReadBackdrop checks the extent, opens the file,
 * and builds gdalwarp options: MEM output, the grid's corners and size, bilinear resampling, an
 * added alpha band and byte values. It runs GDALWarp in memory, reads every band back, and
 * composes each pixel from a colour table, from RGB or RGBA, or from grey with or without alpha.
 * Every failure goes through Fail, so each message names the file.
 */
#include "site/sitebackdrop.h"

#include "site/sitefield.h"
#include "site/sitegdal.h"

#include <gdal_priv.h>
#include <gdal_utils.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>

namespace talvex::site {
namespace {

// Marked noreturn so the calls inside the catch block and after the checks need no return of their
// own.
[[noreturn]] void Fail(const std::string &path, const std::string &reason)
{
    throw SiteError("cannot lay " + path + " under the field: " + reason);
}

// %.17g gives enough digits for the double to read back unchanged, so the extent passed to
// gdalwarp keeps every bit of the grid's corners.
std::string Number(double value)
{
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.17g", value);
    return buffer.data();
}

} // namespace

Backdrop ReadBackdrop(const std::string &path, const std::string &systemWkt, double west, double south, double east,
                      double north, int width, int height)
{
    // The negated comparisons also refuse NaN corners, which compare false either way.
    if (width <= 0 || height <= 0 || !(east > west) || !(north > south))
        Fail(path, "the field has no extent");
    RegisterDrivers();
    std::optional<LocalDataset> source;
    try {
        // Built in place inside try so a LocalFileError can be retold through Fail with the file's
        // name.
        source.emplace(path, GDAL_OF_RASTER);
    } catch (const LocalFileError &error) {
        Fail(path, error.what());
    }
    if ((*source)->GetRasterCount() < 1)
        Fail(path, "it holds no raster");
    // With a site system the raster must say where it lies to be reprojected. With local metres no
    // -t_srs is passed, and the raster's own georeferencing is taken as the site's metres.
    const bool placed = !systemWkt.empty();
    if (placed && !(*source)->GetSpatialRef())
        Fail(path, "it says nothing of its coordinate system, and the site's sources lie in "
                   "a projected one");
    // Warped onto the grid's rectangle, with an alpha band that is clear where the raster
    // does not reach.
    std::vector<std::string> arguments = {"-of",
                                          "MEM",
                                          "-te",
                                          Number(west),
                                          Number(south),
                                          Number(east),
                                          Number(north),
                                          "-ts",
                                          std::to_string(width),
                                          std::to_string(height),
                                          "-r",
                                          "bilinear",
                                          "-dstalpha",
                                          "-ot",
                                          "Byte"};
    if (placed) {
        arguments.push_back("-t_srs");
        arguments.push_back(systemWkt);
    }
    // A band with a colour table is warped as colours, not as its indices.
    GDALRasterBand *first = (*source)->GetRasterBand(1);
    // Only a single-band raster is read through its colour table. A multi-band raster with a table
    // on its first band is read as grey or colours.
    const GDALColorTable *palette = (*source)->GetRasterCount() == 1 ? first->GetColorTable() : nullptr;
    if (palette) {
        // Nearest: indices do not mix.
        const auto resampling = std::find(arguments.begin(), arguments.end(), "-r");
        // Removing -r and its value leaves gdalwarp's default nearest-neighbour resampling, so
        // each pixel keeps a whole index of the table.
        arguments.erase(resampling, resampling + 2);
    }
    // GDALWarpAppOptionsNew wants a null-terminated array of char pointers. They point into
    // `arguments`, which is not changed after this.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::unique_ptr<GDALWarpAppOptions, void (*)(GDALWarpAppOptions *)> options(
        GDALWarpAppOptionsNew(argv.data(), nullptr), GDALWarpAppOptionsFree);
    if (!options)
        Fail(path, LastGdalError("GDAL refused the warp's options"));
    GDALDatasetH input = GDALDataset::ToHandle(&**source);
    int usageError = 0;
    // An empty destination name with the MEM format keeps the result in memory; exactly one input
    // dataset is passed.
    const Dataset warped(GDALDataset::FromHandle(GDALWarp("", nullptr, 1, &input, options.get(), &usageError)));
    if (!warped)
        Fail(path, LastGdalError("GDAL could not reproject it"));

    // -dstalpha always adds the alpha band last, so colours counts the bands before it: 1 grey, 2
    // grey and alpha, 3 RGB, 4 RGBA.
    const int bands = warped->GetRasterCount(); // the colour bands, then the alpha band
    // Counted in size_t so a large grid's width times height does not overflow int.
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::vector<GByte>> planes(static_cast<std::size_t>(bands), std::vector<GByte>(pixels));
    for (int b = 0; b < bands; ++b) {
        if (warped->GetRasterBand(b + 1)->RasterIO(
                GF_Read, 0, 0, width, height, planes[static_cast<std::size_t>(b)].data(), width, height, GDT_Byte, 0, 0)
            != CE_None)
            Fail(path, LastGdalError("GDAL could not read it"));
    }
    const int colours = bands - 1;
    const std::vector<GByte> &alpha = planes.back();
    Backdrop backdrop{width, height, std::vector<std::uint32_t>(pixels)};
    for (std::size_t i = 0; i < pixels; ++i) {
        // a starts from the warp's alpha, 0 where the raster does not reach. Each alpha the raster
        // brings scales it: 255 with a source alpha of 128 gives 255 * 128 / 255 = 128.
        int r = 0, g = 0, b = 0, a = alpha[i];
        if (palette) {
            // An index without an entry leaves the pixel black with the warp's alpha.
            const GDALColorEntry *entry = palette->GetColorEntry(planes[0][i]);
            if (entry) {
                r = entry->c1;
                g = entry->c2;
                b = entry->c3;
                // c4 is the entry's own alpha, scaled into the warp's the same way as an alpha
                // band.
                a = a * entry->c4 / 255;
            }
        } else if (colours >= 3) {
            r = planes[0][i];
            g = planes[1][i];
            b = planes[2][i];
            if (colours >= 4)
                a = a * planes[3][i] / 255;
        } else {
            // One band is grey. With a second band, it is that grey's alpha: 200 under a warp
            // alpha of 255 gives 200.
            r = g = b = planes[0][i];
            if (colours == 2)
                a = a * planes[1][i] / 255;
        }
        // Alpha in the top byte, then red, green and blue, as Backdrop's argb holds them.
        backdrop.argb[i] = static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16
                           | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
    }
    return backdrop;
}

} // namespace talvex::site
