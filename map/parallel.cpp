/*
 * Runs independent indexed pieces on threads that each claim the next index from one shared atomic
 * counter, the calling thread among them; the first exception stops new pieces and is rethrown
 * after every helper has joined.
 */
#include "map/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace talvex::map {

int WorkerThreads()
{
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void ParallelFor(int count, int threads, const std::function<void(int)> &work)
{
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    const auto drain = [&] {
        for (int i = next++; i < count && !failed; i = next++) {
            try {
                work(i);
            } catch (...) {
                if (!failed.exchange(true))
                    failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    // One helper fewer than `threads`, since the caller drains too: count 10 and threads 4 start 3
    // helpers, while count 0 or threads 1 start none.
    const int helperCount = std::min(threads, count) - 1;
    for (int i = 0; i < helperCount; ++i) {
        try {
            helpers.emplace_back(drain);
        } catch (const std::system_error &) {
            break; // no more threads to be had: the others take the work
        }
    }
    drain();
    for (std::thread &helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace talvex::map
