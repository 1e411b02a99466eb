// The window loads at start-up only what it needs to show itself: the large libraries that
// one command alone uses come with that command's module, on its first use.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// What the dynamic linker lists for the program.
std::string linkedLibraries(const std::string &program)
{
    std::string text;
    const std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(("ldd '" + program + "'").c_str(), "r"), pclose);
    if (!pipe)
        return text;
    std::array<char, 4096> buffer;
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
        text.append(buffer.data(), n);
    return text;
}

TEST(ProgramLinksTest, TheWindowLinksNoLibraryOfASingleCommand)
{
    const std::string libraries = linkedLibraries(TALVEX_EXE);
    ASSERT_NE(libraries.find("libQt6Widgets.so"), std::string::npos) << libraries;
    for (const char *library : {"libgdal.so", "libxlsxwriter.so", "libuemf.so", "libQt6Svg.so"})
        EXPECT_EQ(libraries.find(library), std::string::npos) << library << " is linked:\n" << libraries;
}

} // namespace
