// The session bus is declared unreachable only where libdbus's own search could not find
// one, and the address given then connects nowhere.
#include "app/startuppreparation.h"
#include "tests/support/scratchfolder.h"

#include <QDBusConnection>
#include <QDBusError>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace talvex {
namespace {

using testing::ScratchFolder;
using testing::writeFile;
using Environment = std::map<std::string, std::string>;

// Serves the lookup from the map. A missing name gives nullptr, while a name present with "" gives
// an empty string, and the cases tell the two apart. The returned pointers stay valid because the
// map outlives the call.
std::optional<std::string> addressFor(const Environment &environment)
{
    return UnreachableSessionBusAddress([&environment](const char *name) -> const char * {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    });
}

void writeProgram(const std::string &path, mode_t mode)
{
    // A script that only exits with 1. With mode 0755 it is runnable; with 0644 it exists but
    // cannot be run, so a search that ignores the execute bit would wrongly count it.
    writeFile(path, "#!/bin/sh\nexit 1\n");
    ::chmod(path.c_str(), mode);
}

// A socket file where the user's bus leaves its own, in the runtime folder.
void makeSocketFile(const std::string &path)
{
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating zero that the zero-initialised address supplies,
    // hence strictly less.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size());
    // Binding creates the socket file; closing the descriptor leaves the file on disk.
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(descriptor);
}

TEST(StartupPreparationTest, TheSessionBusIsDeclaredUnreachableOnlyWhereNoSearchCouldFindIt)
{
    if (::access("/usr/bin/dbus-launch", X_OK) == 0)
        GTEST_SKIP() << "this machine has a dbus-launch of its own: every search could find a bus";

    ScratchFolder runtimeWithBus, emptyRuntime, launcherFolder, unusableLauncherFolder, emptyFolder;
    makeSocketFile(runtimeWithBus.file("bus"));
    writeProgram(launcherFolder.file("dbus-launch"), 0755);
    writeProgram(unusableLauncherFolder.file("dbus-launch"), 0644);
    const std::string display = ":99";
    // Neither folder holds a runnable dbus-launch; cases append the launcher folder or an empty
    // entry to it.
    const std::string searchPath = emptyFolder.path() + ":" + unusableLauncherFolder.path();

    // Expected whenever nothing can be found; /dev/null is not a socket, so connecting to it
    // fails, as the second test checks.
    const std::string refused = "unix:path=/dev/null";
    struct Case
    {
        const char *what;
        Environment environment;
        std::optional<std::string> expected;
        std::string workingFolder = {}; // where the test stands while asking; empty: where it is
    };
    const Case cases[] = {
        {"nothing to find",
         {{"DISPLAY", display}, {"XDG_RUNTIME_DIR", emptyRuntime.path()}, {"PATH", searchPath}},
         refused},
        {"an empty address counts as none",
         {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"DISPLAY", display}, {"PATH", searchPath}},
         refused},
        {"the address is given",
         {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"}, {"DISPLAY", display}, {"PATH", searchPath}},
         std::nullopt},
        {"no X display: libdbus gives up by itself", {{"PATH", searchPath}}, std::nullopt},
        {"the user's bus socket",
         {{"DISPLAY", display}, {"XDG_RUNTIME_DIR", runtimeWithBus.path()}, {"PATH", searchPath}},
         std::nullopt},
        {"a dbus-launch along PATH",
         {{"DISPLAY", display}, {"PATH", searchPath + ":" + launcherFolder.path()}},
         std::nullopt},
        {"a dbus-launch in the current folder (an empty PATH entry)",
         {{"DISPLAY", display}, {"PATH", searchPath + ":"}},
         std::nullopt,
         launcherFolder.path()},
    };
    // Every case either changes to its own folder or returns here, so one case's folder never
    // carries over to the next. The last line restores it for the tests that follow.
    const std::filesystem::path standing = std::filesystem::current_path();
    for (const Case &c : cases) {
        std::filesystem::current_path(c.workingFolder.empty() ? standing : std::filesystem::path(c.workingFolder));
        EXPECT_EQ(addressFor(c.environment), c.expected) << c.what;
    }
    std::filesystem::current_path(standing);
}

TEST(StartupPreparationTest, TheAddressGivenForAnUnreachableBusIsRefused)
{
    // Only DISPLAY and PATH are set, with PATH naming a folder that does not exist, so only a
    // system-wide dbus-launch could still be found.
    const std::optional<std::string> address = UnreachableSessionBusAddress([](const char *name) -> const char * {
        return std::string_view(name) == "DISPLAY" ? ":99"
               : std::string_view(name) == "PATH"  ? "/nonexistent"
                                                   : nullptr;
    });
    if (!address)
        GTEST_SKIP() << "this machine has a dbus-launch of its own";
    const QString name = QStringLiteral("unreachable-session-bus");
    // A named connection, so that disconnectFromBus can drop the failed connection from Qt's
    // registry afterwards.
    const QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(*address), name);
    EXPECT_FALSE(connection.isConnected());
    EXPECT_TRUE(connection.lastError().isValid());
    QDBusConnection::disconnectFromBus(name);
}

} // namespace
} // namespace talvex
