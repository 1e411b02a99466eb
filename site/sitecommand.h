#pragma once

// talvex-batch --site: a site of many stacks from the command line. Reads the sources,
// computes the summed field at the worst wind, prints the largest values with each
// source's contribution, and writes the field, the isolines, the picture and the report.

#include "site/sitefield.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace talvex::site {

// How the field is computed: on this machine's cores unless a program that spreads the work
// over processes gives its own way. It returns the fields as ComputeSiteField does, reporting
// through the progress it is given, or nothing when this process only helped another one
// compute them (the command then prints and writes nothing more and returns 0).
using FieldComputer = std::function<std::optional<std::vector<LayerField>>(
    const Site &, const std::vector<Layer> &, const WindSet &, const Grid &, const SiteProgress &)>;

// Runs the command on the arguments (without the program name; "--site FILE" among them).
// Returns the exit status of talvex-batch; messages begin with `program`.
int RunSiteCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
                   const FieldComputer &compute = {}, const std::string &program = "talvex-batch");

// The help text of the site command (part of talvex-batch --help).
std::string SiteUsage();

} // namespace talvex::site
