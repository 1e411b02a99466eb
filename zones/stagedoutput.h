#pragma once

// For GDAL, which writes to a path itself: the path is a file in a private folder
// (mode 0700) created beside the target, so nobody can plant a link there or read the
// half-written file; commit() flushes it to disk and renames it over the target. The
// folder and whatever GDAL left in it go when the object does, so a failed write
// leaves the old file as it was.

#include <string>

namespace talvex::zones {

class StagedOutput
{
public:
    // Throws ZoneError when no folder can be made beside the target.
    explicit StagedOutput(const std::string &target);
    ~StagedOutput();
    StagedOutput(const StagedOutput &) = delete;
    StagedOutput &operator=(const StagedOutput &) = delete;

    const std::string &path() const { return m_path; }     // same name as the target
    const std::string &folder() const { return m_folder; } // for GDAL's own helper files
    // Throws ZoneError with the reason when the file cannot be put in place.
    void commit();

private:
    std::string m_target;
    std::string m_folder;
    std::string m_path;
};

} // namespace talvex::zones
