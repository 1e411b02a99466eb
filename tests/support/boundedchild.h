#pragma once

// Runs work in a forked child held to an address-space bound, for tests that show a
// reader or writer stays within memory in proportion to its file. Under the
// sanitizers, whose shadow memory alone is larger, the bound is left off.

#include <cstddef>
#include <functional>
#include <string>

namespace talvex::testing {

// Whether a process can be held to an address-space bound: AddressSanitizer reserves
// terabytes of address space for its shadow memory at start, so under it none can.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool AddressSpaceCanBeBounded = false;
#else
inline constexpr bool AddressSpaceCanBeBounded = true;
#endif

// "ulimit -v KIB; " to put before a shell command, or nothing where no bound can be set.
inline std::string addressSpaceBound(std::size_t kibibytes)
{
    return AddressSpaceCanBeBounded ? "ulimit -v " + std::to_string(kibibytes) + "; " : std::string();
}

// True when `work` returned true in a child that could use at most `megabytes` MiB of
// address space.
bool succeedsWithin(std::size_t megabytes, const std::function<bool()> &work);

} // namespace talvex::testing
