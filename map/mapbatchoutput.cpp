/*
 * Checks and writes the batch tool's --map output. checkOptions rejects a bad file name or scale,
 * and writeMap depends on that check having passed, since it dereferences FormatOfFileName and
 * parseScale without testing them. writeMap finds the lateral half-width and picks the scale:
 * either the user's, refused if the picture passes the viewer bounds, or else the finest that
 * fits. It then checks the format's size limit and writes the file. Problems come back as message
 * strings, while notices about a cut or coarser map go to err.
 */
#include "map/mapbatchoutput.h"

#include "batchoutput/outputname.h"
#include "map/mapbatchoptions.h"
#include "map/mapfiles.h"
#include "map/mappicture.h"
#include "map/parallel.h"

#include <QString>

#include <charconv>
#include <stdexcept>

namespace talvex::map {
namespace {

constexpr int LargestScale = HalfWidthLimit;

// from_chars skips no whitespace and takes no plus sign, and last != end rejects trailing text, so
// " 2", "+2" and "2x" all fail. A minus sign or an out-of-range number fails through the range
// test or the error code.
std::optional<int> parseScale(const std::string &text)
{
    int value = 0;
    const char *end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || last != end || value < 1 || value > LargestScale)
        return std::nullopt;
    return value;
}

std::string sizeText(const MapGeometry &geometry)
{
    return std::to_string(geometry.width()) + " x " + std::to_string(geometry.height()) + " pixels";
}

// A name or scale that passes here is what lets writeMap dereference the format and the scale
// unchecked.
std::optional<std::string> checkOptions(const BatchOptionValues &values)
{
    const std::string &file = values.at("--map");
    if (std::optional<std::string> problem = outputNameProblem("--map", file))
        return problem;
    if (!FormatOfFileName(QString::fromStdString(file)))
        return "--map: the file name must end in .png or .bmp, not '" + file + "'";
    if (const auto scale = values.find("--map-scale"); scale != values.end() && !parseScale(scale->second))
        return "--map-scale needs a whole number of metres per pixel from 1 to " + std::to_string(LargestScale)
               + ", not '" + scale->second + "'";
    return std::nullopt;
}

std::optional<std::string> writeMap(const BatchCalculation &calculation, const BatchOptionValues &values,
                                    std::ostream &err)
{
    const CalculationData &data = calculation.data;
    const QString path = QString::fromStdString(values.at("--map"));
    const MapFileFormat format = *FormatOfFileName(path);
    // The half-width is searched on the calculation's own profile. When the search reaches
    // HalfWidthLimit, the map is still written, cut there, with only a notice.
    const HalfWidthSearch search = LateralHalfWidth(data.profile, data.source.MAC, data.source.U);
    if (search.cut)
        err << "talvex-batch: the zone above MAC reaches beyond " << HalfWidthLimit
            << " m to each side of the axis; the map is cut there\n";

    const int n = static_cast<int>(data.profile.size());
    // Starts at 1 m per pixel; the scale is replaced below.
    MapGeometry geometry{n, search.halfWidth, 1};
    if (const auto scale = values.find("--map-scale"); scale != values.end()) {
        geometry.metresPerPixel = *parseScale(scale->second);
        // A picture past the bound would take hours to draw and no viewer would open it.
        if (!FitsViewers(geometry))
            return "the map at " + std::to_string(geometry.metresPerPixel) + " m per pixel would be "
                   + sizeText(geometry) + ", more than the largest picture written (" + std::to_string(ViewerSideLimit)
                   + " pixels wide or high, " + std::to_string(ViewerPixelLimit / 1'000'000)
                   + " million in all); the finest scale allowed for this map is --map-scale "
                   + std::to_string(DefaultMetresPerPixel(n, search.halfWidth));
    } else {
        geometry.metresPerPixel = DefaultMetresPerPixel(n, search.halfWidth);
        // For example, a profile of 100,000 entries is 100,030 pixels wide at 1 m. The width first
        // fits at 7 m per pixel (14,316 pixels), so the notice reports both sizes.
        if (geometry.metresPerPixel > 1)
            err << "talvex-batch: the map at 1 m per pixel would be " << sizeText(MapGeometry{n, search.halfWidth, 1})
                << ", more than most viewers open; it is written at " << geometry.metresPerPixel << " m per pixel ("
                << sizeText(geometry) << ")\n";
    }
    // Checked here so the tool returns this advice rather than WriteMapFile's exception.
    if (!FitsFormat(geometry, format))
        return "the map at " + std::to_string(geometry.metresPerPixel) + " m per pixel is " + sizeText(geometry)
               + ", too large for a BMP file; write a .png or choose a larger --map-scale";
    try {
        // With no progress callback the write is never cancelled. Any exception, including an
        // encoder's, becomes the returned problem.
        WriteMapFile(MapPicture(data, geometry), path, format, {}, WorkerThreads());
    } catch (const std::exception &error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

} // namespace

BatchOutput MapBatchOutput()
{
    // The descriptions are shared with the option listing; only the check and the writer are added
    // here.
    BatchOutput output = MapBatchOptions();
    output.check = checkOptions;
    output.write = writeMap;
    return output;
}

} // namespace talvex::map
