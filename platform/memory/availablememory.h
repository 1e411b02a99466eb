#pragma once

// How many more bytes this process may take before an allocation fails or the system has
// to end processes to give them: the smaller of what the system has available (free and
// reclaimable memory and free swap) and what the process's own limits on its address
// space and data leave. A calculation that needs more is refused with a message before it
// begins, instead of failing halfway or making the system stop it.

#include <cstdint>
#include <optional>

namespace talvex::memory {

// Nothing when neither the system nor the limits say.
std::optional<std::uint64_t> availableBytes();

} // namespace talvex::memory
