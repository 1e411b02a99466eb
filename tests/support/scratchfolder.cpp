/*
 * Gives a test a uniquely named folder under the system's temporary folder, made by mkdtemp, and
 * removes it with all its contents on destruction, first restoring the owner's rights on every
 * directory inside; also reads and writes whole files.
 */
#include "tests/support/scratchfolder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

namespace talvex::testing {

ScratchFolder::ScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "talvex-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so `pattern` holds the real name afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch folder in " + pattern);
    m_path = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // A test may have taken rights away inside; the owner gets them back to clean up.
    std::error_code ignored;
    // Errors are collected and ignored, so the destructor never throws; links are skipped, so
    // directories outside the folder keep their rights.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> ScratchFolder::names() const
{
    std::vector<std::string> found;
    // This overload throws when the folder cannot be read.
    for (const auto &entry : std::filesystem::directory_iterator(m_path))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

std::string fileContents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string &path, std::string_view bytes)
{
    // Creates or truncates the file; a failure is not reported.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace talvex::testing
