#pragma once

// talvex-batch --map FILE [--map-scale K]: the options and exit status of the map, plain
// C++ so the tool lists them without loading the pictures' module.

#include "batchoutput/batchoutput.h"

namespace talvex::map {

// The output's options and exit status, without its check and writer.
inline BatchOutput MapBatchOptions()
{
    return describedOutput(
        {
            {"--map", "FILE",
             "write the concentration map as a picture, PNG or BMP by\n"
             "the file name's extension (.png, .bmp): one pixel a metre,\n"
             "or, where that picture would be wider or higher than 16000\n"
             "pixels or larger than 128 million, the first whole number\n"
             "of metres per pixel that fits (the legend then says so)"},
            {"--map-scale", "K",
             "draw the map at K metres per pixel (a whole number, 1 or more);\n"
             "a scale whose picture would pass the bounds above is refused"},
        },
        BatchPictureError, "pictures");
}

} // namespace talvex::map
