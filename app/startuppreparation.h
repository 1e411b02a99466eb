#pragma once

// Start-up work done on other threads while the main thread reads the title and
// connects to the display:
// - fontconfig reads its configuration (some forty files) and its font caches, which the
//   toolkit's font database would otherwise do on the main thread when the window lays
//   out its first text;
// - the session bus is connected as soon as the application object exists. The toolkit
//   connects to it anyway while the window is being built (for accessibility and a
//   desktop-wide menu bar), and its first widget waits for the answer. Where no session
//   bus runs, finding that out means starting a helper program, which costs the start
//   several milliseconds on the main thread.

#include <thread>

namespace talvex {

class StartupPreparation
{
public:
    // Starts reading the font configuration at once, and arranges for the session bus to
    // be connected when the application object is created: make it before that object.
    // Without a thread to be had, the toolkit does both itself when it first needs them,
    // as it always can.
    StartupPreparation();
    ~StartupPreparation();
    StartupPreparation(const StartupPreparation &) = delete;
    StartupPreparation &operator=(const StartupPreparation &) = delete;

    // Waits until the font configuration is read. Call before building a window: two
    // threads that both find the configuration unread would both read it.
    void waitUntilFontsAreReady();

private:
    std::thread m_fonts;
};

} // namespace talvex
