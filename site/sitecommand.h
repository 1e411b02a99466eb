#pragma once

// talvex-batch --site: a site of many stacks from the command line. Reads the sources,
// computes the summed field at the worst wind, prints the largest values with each
// source's contribution, and writes the field, the isolines, the picture and the report.

#include <iosfwd>
#include <string>
#include <vector>

namespace talvex::site {

// Runs the command on the arguments (without the program name; "--site FILE" among them).
// Returns the exit status of talvex-batch.
int RunSiteCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

// The help text of the site command (part of talvex-batch --help).
std::string SiteUsage();

} // namespace talvex::site
