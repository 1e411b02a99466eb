#include "platform/longwork/longwork.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A timer that should fire while the work runs: only served events let it.
struct TimerProbe
{
    QTimer timer;
    int fired = 0;
    TimerProbe()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++fired; });
        timer.start(5);
    }
};

TEST(LongWork, WorkOnAThreadReturnsItsResultWhileEventsAreServed)
{
    TimerProbe probe;
    const int result = talvex::runWhileServing([] {
        std::this_thread::sleep_for(120ms);
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_GE(probe.fired, 3);
}

TEST(LongWork, AFailureOfTheWorkReachesTheCaller)
{
    EXPECT_THROW(talvex::runWhileServing([]() -> int { throw std::runtime_error("disk full"); }), std::runtime_error);
}

TEST(LongWork, ASliceServesEventsOnlyWhenItHasRunOut)
{
    TimerProbe probe;
    // Within a slice far longer than the loop, the due timer never gets through, however
    // long the machine pauses this process.
    talvex::EventSlice longSlice(60'000, 8);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60)
        longSlice.serve();
    EXPECT_EQ(probe.fired, 0);

    // Once slices run out, the timer fires; the loop waits for it as long as it takes.
    talvex::EventSlice shortSlice(1, 8);
    clock.restart();
    while (probe.fired < 2 && clock.elapsed() < 10'000)
        shortSlice.serve();
    EXPECT_GE(probe.fired, 2);
}

} // namespace
