#pragma once

// The options `talvex` answers without opening a window: --help and --version. They are
// handled before the toolkit starts, so they work without a display (packaging tools
// run them at build time to make the manual page).

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace talvex {

std::string ProgramUsage();

// If the arguments (without the program name) ask for help or the version, prints it and
// returns the exit status; otherwise returns nothing and the program starts as usual.
// Every other argument is left to the toolkit.
std::optional<int> RunInformationOption(const std::vector<std::string> &args, std::ostream &out);

} // namespace talvex
