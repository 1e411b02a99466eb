#pragma once

// Runs work in a forked child held to an address-space bound, for tests that show a
// reader or writer stays within memory in proportion to its file. Under the
// sanitizers, whose shadow memory alone is larger, the bound is left off.

#include <cstddef>
#include <functional>

namespace talvex::testing {

// True when `work` returned true in a child that could use at most `megabytes` MiB of
// address space.
bool succeedsWithin(std::size_t megabytes, const std::function<bool()> &work);

} // namespace talvex::testing
