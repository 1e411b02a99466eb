#pragma once

// The further outputs (pictures, report, zones) this build of talvex-batch offers, by
// their options; each is loaded from its module when asked for. A build without the Qt
// parts offers none.

#include "batchoutput/batchoutput.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace talvex {

std::vector<BatchOutput> availableBatchOutputs();

// A command of its own (talvex-batch --site ...): the flag that selects it, its part of
// --help, and its entry, which takes every argument and returns the exit status.
struct BatchCommand
{
    std::string flag;
    std::function<std::string()> help; // asked only for --help
    std::function<int(const std::vector<std::string> &args, std::ostream &out, std::ostream &err)> run;
};

std::vector<BatchCommand> availableBatchCommands();

} // namespace talvex
