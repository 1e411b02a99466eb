/*
 * Writes a file by staging it in a new private folder that mkdtemp creates beside the target, then
 * moving it into place. The caller writes to path(). commit() syncs the file, renames it over the
 * target, and syncs the parent folder. The destructor removes the folder and whatever is left in
 * it, whether or not commit ran.
 */
#include "zones/stagedoutput.h"

#include "zones/zonegeometry.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdlib.h>
#include <unistd.h>
#include <vector>

namespace talvex::zones {

namespace {

// Gives the reason text that follows "Cannot write file <path>: ". Codes not listed here fall back
// to strerror's text.
std::string SystemReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return "access denied";
    case ENOENT:
    case ENOTDIR:
        return "the folder does not exist";
    case ENOSPC:
    case EDQUOT:
        return "the disk is full";
    case EISDIR:
        return "it is a folder";
    default:
        return std::strerror(error);
    }
}

// Best effort: a path that cannot be opened is skipped, and fsync's result is ignored.
void SyncPath(const std::string &path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

StagedOutput::StagedOutput(const std::string &target)
    : m_target(target)
{
    const std::filesystem::path targetPath(target);
    const std::filesystem::path parent = targetPath.has_parent_path() ? targetPath.parent_path() : ".";
    std::string name = targetPath.filename().string();
    // The folder sits beside the target, so the later rename stays on one filesystem. For the
    // target "out/z.kml", the pattern is "out/.z.kml.XXXXXX".
    std::string pattern = (parent / ("." + name + ".XXXXXX")).string();
    // mkdtemp rewrites the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw ZoneError("Cannot write file " + target + ": " + SystemReason(errno));
    m_folder = buffer.data();
    m_path = m_folder + "/" + name;
}

StagedOutput::~StagedOutput()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void StagedOutput::commit()
{
    // Flushes the contents before the rename makes them visible under the target's name.
    SyncPath(m_path, O_RDONLY);
    if (std::rename(m_path.c_str(), m_target.c_str()) != 0)
        throw ZoneError("Cannot write file " + m_target + ": " + SystemReason(errno));
    const std::filesystem::path parent = std::filesystem::path(m_target).has_parent_path()
                                             ? std::filesystem::path(m_target).parent_path()
                                             : std::filesystem::path(".");
    // Syncing the folder makes the rename itself durable.
    SyncPath(parent.string(), O_RDONLY | O_DIRECTORY);
}

} // namespace talvex::zones
