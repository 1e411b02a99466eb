#pragma once

// The text both programs print for --version, in the form packaging tools read (the
// first line names the program and its version; the man pages take the rest as their
// copyright section).

#include <string>
#include <string_view>

namespace talvex {

std::string VersionText(std::string_view program, std::string_view version, std::string_view copyright);

// The version and copyright of this build, from the project's version values.
std::string_view BuildVersion();
std::string_view BuildCopyright();

} // namespace talvex
