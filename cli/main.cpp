#include "batchoutput/batchstatus.h"
#include "calc/numbertext.h"
#include "cli/availableoutputs.h"
#include "cli/batch.h"

#include <algorithm>
#include <clocale>
#include <iostream>
#include <new>
#include <unistd.h>

int main(int argc, char **argv)
{
    // Numbers are read and printed with the user's decimal separator, like the windows do.
    // The tool is also built without Qt, so the C library names it.
    std::setlocale(LC_NUMERIC, "");
    const char *point = std::localeconv()->decimal_point;
    const char separator = talvex::DecimalSeparatorFrom(point ? point : "");
    std::setlocale(LC_NUMERIC, "C");

    std::vector<std::string> args(argv + 1, argv + argc);
    // What asks for more memory than there is ends with a status of the table, never with
    // an abort; the commands name what was too large where they know it.
    try {
        const std::vector<talvex::BatchCommand> commands = talvex::availableBatchCommands();
        for (const talvex::BatchCommand &command : commands) {
            if (std::find(args.begin(), args.end(), command.flag) != args.end())
                return talvex::StandardOutputWritten(std::cout, std::cerr, command.run(args, std::cout, std::cerr));
        }
        const int status = talvex::RunBatch(args, separator, std::cout, std::cerr, talvex::availableBatchOutputs(),
                                            isatty(STDERR_FILENO) == 1);
        const auto asked = [&args](const char *flag) {
            return std::find(args.begin(), args.end(), flag) != args.end();
        };
        if (status == talvex::BatchOk && (asked("--help") || asked("-h"))) {
            for (const talvex::BatchCommand &command : commands)
                std::cout << '\n' << command.help();
        }
        return talvex::StandardOutputWritten(std::cout, std::cerr, status);
    } catch (const std::bad_alloc &) {
        std::cout.flush();
        std::cerr << "talvex-batch: not enough memory for what the input asks\n";
        return talvex::BatchOutOfMemory;
    }
}
