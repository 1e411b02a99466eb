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
    talvex::EventSlice slice(30, 8);
    QElapsedTimer clock;
    clock.start();
    int servedEarly = -1;
    while (clock.elapsed() < 150) {
        slice.serve();
        if (servedEarly < 0 && clock.elapsed() < 25)
            continue;
        if (servedEarly < 0)
            servedEarly = probe.fired;
    }
    // Nothing got through in the first slice; the timer fired in the later ones.
    EXPECT_EQ(servedEarly, 0);
    EXPECT_GE(probe.fired, 2);
}

} // namespace
