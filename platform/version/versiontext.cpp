#include "platform/version/versiontext.h"

namespace talvex {

std::string VersionText(std::string_view program, std::string_view version, std::string_view copyright)
{
    std::string text;
    text.append(program).append(" ").append(version).append("\n");
    text.append(copyright).append("\n");
    text += "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n";
    return text;
}

std::string_view BuildVersion()
{
    return TALVEX_BUILD_VERSION;
}

std::string_view BuildCopyright()
{
    return TALVEX_BUILD_COPYRIGHT;
}

} // namespace talvex
