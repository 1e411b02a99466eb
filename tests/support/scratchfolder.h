#pragma once

// A folder of its own for a test or a benchmark, removed with everything in it when done,
// and whole-file reads and writes for checking what the program wrote there.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace talvex::testing {

class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    std::string path() const { return m_path.string(); }
    std::string file(std::string_view name) const { return (m_path / name).string(); }
    // Every name in the folder, hidden ones too, sorted.
    std::vector<std::string> names() const;

private:
    std::filesystem::path m_path;
};

// The file's bytes; empty when it cannot be read.
std::string fileContents(const std::string &path);
void writeFile(const std::string &path, std::string_view bytes);

} // namespace talvex::testing
