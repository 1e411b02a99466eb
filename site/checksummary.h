#pragma once

// The control points and the protection zone as the batch tool prints them: per layer the
// worst point and every point that fails its criterion; the rhumb table and the largest
// value on the required zone's boundary.

#include "site/controlpoints.h"
#include "site/protectionzone.h"

#include <ostream>
#include <string>

namespace talvex::site {

// A text from a file as part of one line: control characters, quotes and backslashes
// written as escapes ("\x0a", "\"", "\\"), so it cannot forge lines of the output.
std::string EscapedText(const std::string &text);
// A name from a file in quotes, escaped as above.
std::string PrintableName(const std::string &name);

void PrintControlPoints(std::ostream &out, const ControlPointResult &points);

void PrintProtectionZone(std::ostream &out, const ProtectionZoneResult &zone);

} // namespace talvex::site
