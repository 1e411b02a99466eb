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
//
// Before any of that, where the session bus can certainly not be found, the search for it
// is spared altogether (UnreachableSessionBusAddress).

#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace talvex {

// Where no session bus can be found, the address that tells libdbus so at once; nullopt
// where one may be found, or where libdbus would give up without a search anyway.
// `environment` reads a variable of the environment (null when unset).
//
// Without an address in DBUS_SESSION_BUS_ADDRESS, libdbus takes the user's bus socket
// ($XDG_RUNTIME_DIR/bus) and otherwise, on an X display, "autolaunches": it forks the whole
// process to run dbus-launch, from /usr/bin and then along PATH. Where neither the socket
// nor a dbus-launch exists that search cannot succeed, but the fork still copies the page
// tables of a process with the toolkit loaded, and every thread of the process waits while
// it does (the window's start loses some ten milliseconds to it on a virtual display). An
// address that refuses at once gives the toolkit the answer the search would have given,
// no session bus, without the fork; the programs the window starts (the browser for a
// link) inherit it and find no bus either, as they would not have.
std::optional<std::string> UnreachableSessionBusAddress(const std::function<const char *(const char *)> &environment);

class StartupPreparation
{
public:
    // Spares the search for a session bus that cannot be found (the environment is set
    // here, so make the preparation before any other thread), starts reading the font
    // configuration at once, and arranges for the session bus to be connected when the
    // application object is created: make it before that object.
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
