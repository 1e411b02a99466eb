#include "app/startuppreparation.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <fontconfig/fontconfig.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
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

bool isSet(const char *value)
{
    return value != nullptr && *value != '\0';
}

bool exists(const std::string &path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

// Whether libdbus could start a dbus-launch: its own folder first, then the folders of
// PATH as execvp searches them (an empty entry is the current folder; without PATH, the
// system's default path).
bool dbusLaunchCanBeStarted(const char *path)
{
    constexpr const char *Program = "dbus-launch";
    if (::access("/usr/bin/dbus-launch", X_OK) == 0)
        return true;
    std::string_view folders = isSet(path) ? path : "/bin:/usr/bin";
    while (true) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        const std::string candidate = folder.empty() ? Program : std::string(folder) + '/' + Program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        if (colon == std::string_view::npos)
            return false;
        folders.remove_prefix(colon + 1);
    }
}

} // namespace

std::optional<std::string> UnreachableSessionBusAddress(const std::function<const char *(const char *)> &environment)
{
    if (isSet(environment("DBUS_SESSION_BUS_ADDRESS")))
        return std::nullopt; // the address is known: libdbus takes it
    if (!isSet(environment("DISPLAY")))
        return std::nullopt; // libdbus does not autolaunch without an X display
    if (const char *runtime = environment("XDG_RUNTIME_DIR"); isSet(runtime) && exists(std::string(runtime) + "/bus"))
        return std::nullopt; // the user's bus (whatever the file is, libdbus is left to judge it)
    if (dbusLaunchCanBeStarted(environment("PATH")))
        return std::nullopt;
    // A path that is no socket: the connection is refused at once.
    return std::string("unix:path=/dev/null");
}

StartupPreparation::StartupPreparation()
{
    // Before any thread that may read the environment is started.
    if (const auto address = UnreachableSessionBusAddress([](const char *name) { return std::getenv(name); }))
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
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
