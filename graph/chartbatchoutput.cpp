/*
 * Builds the batch tool's --chart output by adding a check and a writer to the options that
 * ChartBatchOptions describes. The check accepts the file name only with a picture extension, and
 * --chart-size only when parseSize accepts it. The writer draws the chart off screen at that size
 * and saves it. It dereferences the parsed size and format without testing them, so it relies on
 * the check having accepted the same values.
 */
#include "graph/chartbatchoutput.h"

#include "batchoutput/outputname.h"
#include "graph/chartbatchoptions.h"
#include "graph/chartpictures.h"
#include "graph/concentrationchart.h"
#include "map/mapgeometry.h"

#include <QSize>
#include <QString>

#include <charconv>
#include <cstdint>
#include <exception>

namespace talvex::graph {
namespace {

// Used when --chart-size is not given.
constexpr QSize DefaultChartSize(1000, 600);
constexpr int SmallestSide = 100;
// The chart is bounded as every picture of the program is (see the map's geometry).
constexpr int LargestSide = map::ViewerSideLimit;
// Compared as 64-bit, so a width times height beyond int's range cannot overflow.
constexpr std::int64_t LargestArea = map::ViewerPixelLimit;

std::optional<QSize> parseSize(const std::string &text)
{
    // The first 'x' or 'X' splits the text: "1000x600" splits at 4 into "1000" and "600", while
    // "1000x600x2" fails because "600x2" is not all digits.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return std::nullopt;
    const auto side = [](const char *first, const char *last) -> std::optional<int> {
        int value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        // from_chars must take the whole side, so an empty side, "600px", "+600" or " 600" fail,
        // and so does a number too large for int.
        if (error != std::errc() || end != last || value < SmallestSide || value > LargestSide)
            return std::nullopt;
        return value;
    };
    const std::optional<int> width = side(text.data(), text.data() + x);
    const std::optional<int> height = side(text.data() + x + 1, text.data() + text.size());
    // Both sides can be in range and their product still too large.
    if (!width || !height || std::int64_t{*width} * *height > LargestArea)
        return std::nullopt;
    return QSize(*width, *height);
}

std::optional<std::string> checkOptions(const BatchOptionValues &values)
{
    const std::string &file = values.at("--chart");
    if (std::optional<std::string> problem = outputNameProblem("--chart", file))
        return problem;
    if (!formats::PictureFormatOfPath(file))
        return "--chart: the file name must end in .png, .bmp, .svg, .pdf, .wmf or .emf, not '" + file + "'";
    if (const auto size = values.find("--chart-size"); size != values.end() && !parseSize(size->second))
        return "--chart-size needs WIDTHxHEIGHT in pixels, each from " + std::to_string(SmallestSide) + " to "
               + std::to_string(LargestSide) + " and at most " + std::to_string(LargestArea / 1'000'000)
               + " million in all, not '" + size->second + "'";
    return std::nullopt;
}

std::optional<std::string> writeChart(const BatchCalculation &calculation, const BatchOptionValues &values,
                                      std::ostream &)
{
    const QString path = QString::fromStdString(values.at("--chart"));
    const auto size = values.find("--chart-size");
    const QSize chartSize = size != values.end() ? *parseSize(size->second) : DefaultChartSize;
    try {
        const std::unique_ptr<QCustomPlot> chart = MakeConcentrationChart(calculation.data, chartSize);
        SaveChartPicture(*chart, path, *formats::PictureFormatOfPath(values.at("--chart")));
    } catch (const std::exception &error) {
        // Any failure while drawing or saving is returned as the reason instead of thrown.
        return std::string(error.what());
    }
    return std::nullopt;
}

} // namespace

BatchOutput ChartBatchOutput()
{
    BatchOutput output = ChartBatchOptions();
    output.check = checkOptions;
    output.write = writeChart;
    return output;
}

} // namespace talvex::graph
