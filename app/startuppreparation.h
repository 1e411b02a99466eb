#pragma once

// Start-up work that needs neither the display nor the application object, done on a
// second core while the main thread connects to the display: fontconfig reads its
// configuration (some forty files) and its font caches, which the toolkit's font database
// would otherwise do on the main thread when the window lays out its first text.

#include <thread>

namespace talvex {

class StartupPreparation
{
public:
    // Starts at once; without a thread to be had, the toolkit reads the configuration
    // itself when it first needs it, as it always can.
    StartupPreparation();
    ~StartupPreparation();
    StartupPreparation(const StartupPreparation &) = delete;
    StartupPreparation &operator=(const StartupPreparation &) = delete;

    // Waits until the preparation is done. Call before building a window: two threads
    // that both find the configuration unread would both read it.
    void waitUntilDone();

private:
    std::thread m_thread;
};

} // namespace talvex
