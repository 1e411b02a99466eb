#pragma once

// talvex-batch --chart FILE [--chart-size WxH]: the options and exit status of the chart,
// plain C++ so the tool lists them without loading the pictures' module.

#include "batchoutput/batchoutput.h"

namespace talvex::graph {

// The output's options and exit status, without its check and writer.
inline BatchOutput ChartBatchOptions()
{
    return describedOutput(
        {
            {"--chart", "FILE",
             "write the concentration chart as the graph window shows it,\n"
             "in the format of the file name's extension: .png or .bmp\n"
             "(pixels), .svg, .pdf, .wmf or .emf (vector graphics)"},
            {"--chart-size", "WxH",
             "the chart's size in pixels (default 1000x600; a pixel is\n"
             "1/96 inch in the vector formats); each side from 100 to\n"
             "16000, at most 128 million pixels in all"},
        },
        BatchPictureError, "pictures");
}

} // namespace talvex::graph
