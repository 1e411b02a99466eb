/*
 * Mounts a tmpfs of the requested size over a ScratchFolder's path; when mount fails the folder
 * stays plain and m_mounted false. fill() uses up the space with a hidden filler that names()
 * hides, and limited() wraps commands in a file-size limit when there is no mount. The destructor
 * unmounts before the folder's own destructor removes it.
 */
#include "tests/support/smalldisk.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace talvex::testing {

namespace {

constexpr char FillerName[] = ".filler";
constexpr std::size_t FileSizeLimit = 512; // bytes, where the disk could not be mounted

} // namespace

SmallDisk::SmallDisk(std::size_t bytes)
{
    // bytes = 8192 gives "size=8192,mode=0755".
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    m_mounted = ::mount("tmpfs", m_folder.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH unmounts even while files are still open; it runs before m_folder's destructor,
    // which then removes the plain folder beneath.
    if (m_mounted)
        ::umount2(m_folder.path().c_str(), MNT_DETACH);
}

std::vector<std::string> SmallDisk::names() const
{
    std::vector<std::string> found = m_folder.names();
    found.erase(std::remove(found.begin(), found.end(), FillerName), found.end());
    return found;
}

void SmallDisk::fill()
{
    if (!m_mounted)
        return;
    const int fd = ::open(file(FillerName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::vector<char> block(4096, 'x');
    // Whole blocks while they fit, then single bytes up to the last one.
    for (std::size_t size = block.size(); size > 0; size /= 2) {
        while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
        }
    }
    ::close(fd);
}

std::vector<std::string> SmallDisk::limited(const std::vector<std::string> &command) const
{
    if (m_mounted)
        return command;
    // For sh -c the limit 512 becomes $0 and the command $@, so {"cp", "a", "b"} runs as prlimit
    // --fsize=512 -- cp a b; the ignored XFSZ stays ignored across exec, so the write fails
    // instead of the program.
    std::vector<std::string> words = {"/bin/sh", "-c", "trap '' XFSZ; exec prlimit --fsize=\"$0\" -- \"$@\"",
                                      std::to_string(FileSizeLimit)};
    words.insert(words.end(), command.begin(), command.end());
    return words;
}

std::string SmallDisk::fullReason() const
{
    return m_mounted ? "the disk is full" : "the file is too large";
}

} // namespace talvex::testing
