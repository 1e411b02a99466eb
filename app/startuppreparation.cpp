#include "app/startuppreparation.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <fontconfig/fontconfig.h>

#include <system_error>
#include <utility>

namespace talvex {
namespace {

// The thread that connects to the session bus; joined when the preparation ends.
std::thread &sessionBusThread()
{
    static std::thread thread;
    return thread;
}

// Called by the application object's constructor, once the toolkit can make connections;
// by the first one only, as the thread is joined once. Only the first connection does the
// work: the toolkit keeps it, whether it succeeded or not, for every later caller on any
// thread.
void connectSessionBus()
{
    static bool started = false;
    if (std::exchange(started, true))
        return;
    try {
        sessionBusThread() = std::thread([] { (void)QDBusConnection::sessionBus(); });
    } catch (const std::system_error &) {
    }
}

} // namespace

StartupPreparation::StartupPreparation()
{
    try {
        // FcInit loads the configuration once for the process; the toolkit's own call
        // then finds it loaded. Its failure is the toolkit's to meet, as without us.
        m_fonts = std::thread([] { FcInit(); });
    } catch (const std::system_error &) {
    }
    qAddPreRoutine(connectSessionBus);
}

StartupPreparation::~StartupPreparation()
{
    waitUntilFontsAreReady();
    if (sessionBusThread().joinable())
        sessionBusThread().join();
}

void StartupPreparation::waitUntilFontsAreReady()
{
    if (m_fonts.joinable())
        m_fonts.join();
}

} // namespace talvex
