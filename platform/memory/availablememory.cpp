#include "platform/memory/availablememory.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace talvex::memory {

namespace {

// A value of /proc/meminfo in bytes ("MemAvailable:   123456 kB").
std::optional<std::uint64_t> memInfoValue(const std::string &text, const std::string &key)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + ':', 0) != 0)
            continue;
        std::uint64_t kibibytes = 0;
        if (std::sscanf(line.c_str() + key.size() + 1, "%" SCNu64, &kibibytes) != 1)
            return std::nullopt;
        return kibibytes * 1024;
    }
    return std::nullopt;
}

// The process's size so far in bytes, field by field of /proc/self/statm (in pages):
// 0 the whole address space, 5 the data and stack.
std::optional<std::uint64_t> ownSize(int field)
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t value = 0;
    for (int k = 0; k <= field; ++k) {
        if (!(statm >> value))
            return std::nullopt;
    }
    return value * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// What a limit leaves beside what the process already holds against it.
void lower(std::optional<std::uint64_t> &available, int resource, int ownField)
{
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    const std::uint64_t used = ownSize(ownField).value_or(0);
    const std::uint64_t left = limit.rlim_cur > used ? limit.rlim_cur - used : 0;
    available = std::min(available.value_or(left), left);
}

} // namespace

std::optional<std::uint64_t> availableBytes()
{
    std::optional<std::uint64_t> available;
    std::ifstream meminfo("/proc/meminfo");
    std::ostringstream text;
    text << meminfo.rdbuf();
    if (const std::optional<std::uint64_t> memory = memInfoValue(text.str(), "MemAvailable"))
        available = *memory + memInfoValue(text.str(), "SwapFree").value_or(0);
    lower(available, RLIMIT_AS, 0);
    lower(available, RLIMIT_DATA, 5);
    return available;
}

} // namespace talvex::memory
