#pragma once

// A folder on a disk that runs full, for tests of what a write does when the space ends:
// a tmpfs of its own mounted on a scratch folder (the tests run as root here and in CI).
// Where mounting is not allowed, the folder is a plain one and programs run through
// limited() get a file-size limit instead, so their writes fail the same way (with
// "the file is too large" rather than "the disk is full").

#include "tests/support/scratchfolder.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace talvex::testing {

class SmallDisk
{
public:
    // A file system of `bytes` (rounded up to whole pages).
    explicit SmallDisk(std::size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    std::string path() const { return m_folder.path(); }
    std::string file(std::string_view name) const { return m_folder.file(name); }
    // Every name in the folder but the filler, sorted.
    std::vector<std::string> names() const;

    // Fills the disk to its last byte with a filler file (nothing to do without a mount:
    // the limit of limited() stands for the full disk).
    void fill();

    // The words that run `command` (a program and its arguments) so that it cannot write
    // beyond the disk's space: as given when the disk is mounted, else with any file it
    // writes limited to a few hundred bytes (and the signal for that ignored, so the write
    // fails instead of the program).
    std::vector<std::string> limited(const std::vector<std::string> &command) const;

    // The reason a write that ran out of space gives: "the disk is full", or with the
    // file-size limit "the file is too large".
    std::string fullReason() const;

private:
    ScratchFolder m_folder;
    bool m_mounted = false;
};

} // namespace talvex::testing
