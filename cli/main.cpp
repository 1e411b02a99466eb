#include "calc/numbertext.h"
#include "cli/availableoutputs.h"
#include "cli/batch.h"

#include <clocale>
#include <iostream>

int main(int argc, char **argv)
{
    // Numbers are read and printed with the user's decimal separator, like the windows do.
    // The tool is also built without Qt, so the C library names it.
    std::setlocale(LC_NUMERIC, "");
    const char *point = std::localeconv()->decimal_point;
    const char separator = talvex::DecimalSeparatorFrom(point ? point : "");
    std::setlocale(LC_NUMERIC, "C");

    std::vector<std::string> args(argv + 1, argv + argc);
    return talvex::RunBatch(args, separator, std::cout, std::cerr, talvex::availableBatchOutputs());
}
