#pragma once

// The file name an output was given, as the outputs written through the toolkit can use
// it. File names are bytes; the toolkit holds them as Unicode text, so a name that is not
// valid UTF-8 would reach the file system as another name. Such a name is refused.

#include <optional>
#include <string>
#include <string_view>

namespace talvex {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF).
bool isValidUtf8(std::string_view text);

// The message for a name the output cannot write under ("--map: ..."), or nothing.
std::optional<std::string> outputNameProblem(std::string_view flag, std::string_view name);

} // namespace talvex
