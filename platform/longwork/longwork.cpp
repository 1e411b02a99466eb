/*
 * EventSlice reads its clock only when a countdown of calls runs out; runWhileServingEvents runs
 * the work on a worker thread under a local event loop, then rethrows its exception.
 */
#include "platform/longwork/longwork.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <thread>

namespace talvex {

EventSlice::EventSlice(int sliceMs, int callsPerClockCheck)
    : m_sliceMs(sliceMs)
    , m_callsPerClockCheck(callsPerClockCheck > 0 ? callsPerClockCheck : 1)
    , m_countdown(m_callsPerClockCheck)
{
    m_timer.start();
}

void EventSlice::serve()
{
    if (--m_countdown > 0)
        return;
    m_countdown = m_callsPerClockCheck;
    if (m_timer.elapsed() >= m_sliceMs)
        serveNow();
}

void EventSlice::serveNow()
{
    QCoreApplication::processEvents();
    m_timer.restart();
}

void runWhileServingEvents(const std::function<void()> &work)
{
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued, so it arrives once the loop runs even if the work is quicker.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The join comes after the loop has quit, so `failure` is fully written before it is read.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace talvex
