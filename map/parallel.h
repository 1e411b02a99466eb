#pragma once

// Spreading independent pieces of map work over the processor's cores.

#include <functional>

namespace talvex::map {

// The threads the map work may use: the processor's hardware threads, at least one.
int WorkerThreads();

// Runs work(i) for every i in [0, count) on up to `threads` threads (the calling thread
// among them), each taking the next piece as it becomes free, and returns when all are
// done. The pieces must not depend on each other.
void ParallelFor(int count, int threads, const std::function<void(int)> &work);

} // namespace talvex::map
