#pragma once

// Long work that keeps the window served. Two shapes cover every long task of the
// program: work done on the GUI thread in small steps (drawing into widgets, calls into
// objects that live on that thread), which lets the events through every few
// milliseconds with an EventSlice; and work that touches no GUI object (writing a file,
// evaluating a big map), which runs on a thread of its own while the GUI thread goes on
// serving events with runWhileServing.

#include <QElapsedTimer>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace talvex {

// Serves pending events about every `sliceMs` milliseconds while a loop runs on the GUI
// thread. serve() is cheap: the clock is read only every `callsPerClockCheck` calls, so it
// can be called once per row or per point without paying for the event loop each time.
class EventSlice
{
public:
    static constexpr int DefaultSliceMs = 20;

    explicit EventSlice(int sliceMs = DefaultSliceMs, int callsPerClockCheck = 1);

    // Lets the events through when the slice has run out.
    void serve();
    // Lets the events through now and starts a new slice.
    void serveNow();

private:
    QElapsedTimer m_timer;
    int m_sliceMs;
    int m_callsPerClockCheck;
    int m_countdown;
};

// Runs `work` on a thread of its own and serves the GUI thread's events until it ends.
// `work` must not touch widgets or other objects of the GUI thread. An exception thrown by
// the work is rethrown here, on the GUI thread.
void runWhileServingEvents(const std::function<void()> &work);

// The same for work with a result.
template <typename Work> auto runWhileServing(Work &&work) -> std::invoke_result_t<Work>
{
    using Result = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Result>) {
        runWhileServingEvents(std::forward<Work>(work));
    } else {
        std::optional<Result> result;
        runWhileServingEvents([&] { result.emplace(work()); });
        return std::move(*result);
    }
}

} // namespace talvex
