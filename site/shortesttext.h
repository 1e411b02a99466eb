#pragma once

// Numbers in the site's files: the shortest text that reads back to the same value, with
// '.' whatever the locale ("0.5", not "0.50000000000000000"). A float is written as the
// float it is ("4.2017083"), not as the double it widens to.

#include <array>
#include <charconv>
#include <string>

namespace talvex::site {

template <typename Number> std::string ShortestText(Number value)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

} // namespace talvex::site
