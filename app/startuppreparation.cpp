#include "app/startuppreparation.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace talvex {

StartupPreparation::StartupPreparation()
{
    try {
        // FcInit loads the configuration once for the process; the toolkit's own call
        // then finds it loaded. Its failure is the toolkit's to meet, as without us.
        m_thread = std::thread([] { FcInit(); });
    } catch (const std::system_error &) {
    }
}

StartupPreparation::~StartupPreparation()
{
    waitUntilDone();
}

void StartupPreparation::waitUntilDone()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace talvex
