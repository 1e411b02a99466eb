#include "graph/chartbatchoutput.h"

#include "graph/chartpictures.h"
#include "graph/concentrationchart.h"

#include <QSize>
#include <QString>

#include <charconv>
#include <exception>

namespace talvex {
namespace {

constexpr QSize DefaultChartSize(1000, 600);
constexpr int SmallestSide = 100;
constexpr int LargestSide = 16'000;

std::optional<QSize> ParseSize(const std::string &text)
{
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return std::nullopt;
    const auto side = [](const char *first, const char *last) -> std::optional<int> {
        int value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || end != last || value < SmallestSide || value > LargestSide)
            return std::nullopt;
        return value;
    };
    const std::optional<int> width = side(text.data(), text.data() + x);
    const std::optional<int> height = side(text.data() + x + 1, text.data() + text.size());
    if (!width || !height)
        return std::nullopt;
    return QSize(*width, *height);
}

std::optional<std::string> CheckOptions(const BatchOptionValues &values)
{
    const std::string &file = values.at("--chart");
    if (!ChartFormatOfFileName(QString::fromStdString(file)))
        return "--chart: the file name must end in .png, .bmp, .svg, .pdf, .wmf or .emf, not '" + file + "'";
    if (const auto size = values.find("--chart-size"); size != values.end() && !ParseSize(size->second))
        return "--chart-size needs WIDTHxHEIGHT in pixels, each from " + std::to_string(SmallestSide) + " to "
               + std::to_string(LargestSide) + ", not '" + size->second + "'";
    return std::nullopt;
}

std::optional<std::string> WriteChart(const BatchCalculation &calculation, const BatchOptionValues &values,
                                      std::ostream &)
{
    const QString path = QString::fromStdString(values.at("--chart"));
    const auto size = values.find("--chart-size");
    const QSize chartSize = size != values.end() ? *ParseSize(size->second) : DefaultChartSize;
    try {
        const std::unique_ptr<QCustomPlot> chart = MakeConcentrationChart(calculation.data, chartSize);
        SaveChartPicture(*chart, path, *ChartFormatOfFileName(path));
    } catch (const std::exception &error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

} // namespace

BatchOutput ChartBatchOutput()
{
    BatchOutput output;
    output.options = {
        {"--chart", "FILE",
         "write the concentration chart as the graph window shows it,\n"
         "in the format of the file name's extension: .png or .bmp\n"
         "(pixels), .svg, .pdf, .wmf or .emf (vector graphics)"},
        {"--chart-size", "WxH",
         "the chart's size in pixels (default 1000x600; a pixel is\n1/96 inch in the vector formats)"},
    };
    output.failureStatus = 6;
    output.failureMeaning = "a picture could not be written";
    output.check = CheckOptions;
    output.write = WriteChart;
    return output;
}

} // namespace talvex
