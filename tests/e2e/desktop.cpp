/*
 * Runs a private Xvfb display with openbox on it, drives it through command-line X tools, and can
 * throttle a running process with stop and continue signals. startServer must succeed first
 * because it fills m_display and m_runtime, which startWindowManager, programEnvironment and every
 * tool call read. Each tool and screenshot process gets the test runner's environment with DISPLAY
 * pointed at that display. stop ends the window manager before the server and deletes the runtime
 * folder; the destructor calls it again. Slowdown runs a thread that alternates SIGSTOP and
 * SIGCONT under a mutex it shares with hold and release.
 */
#include "tests/e2e/desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <signal.h>
#include <sys/types.h>

namespace talvex::e2e {
namespace {

// Limit for Xvfb to start and for each tool to start and then to finish; screenshot waits this
// long too.
constexpr int ToolTimeoutMs = 20000;

QString findTool(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

} // namespace

// The condition is checked before the deadline, so one that already holds returns true at once,
// and a false result is followed by a 40 ms sleep, giving about 500 checks in the default 20 s
// plus the time each check takes.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QThread::msleep(40);
    }
    return true;
}

Desktop::~Desktop()
{
    stop();
}

bool Desktop::startServer(QString *whyNot)
{
    const QString server = findTool(QStringLiteral("Xvfb"));
    if (server.isEmpty()) {
        *whyNot = QStringLiteral("Xvfb is not installed (Debian package xvfb)");
        return false;
    }
    // The test process id in the name keeps two suites running at once from sharing a folder.
    m_runtime = QDir::tempPath() + QStringLiteral("/talvex-e2e-") + QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(m_runtime);
    // With -displayfd the server takes the first free display number and says which: it
    // never touches a display that is in use, the user's own included.
    m_server.setProgram(server);
    // Fd 1 is the server's standard output, so the display number it picks is read from there
    // below.
    m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                           QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp")});
    // Kept apart so the number on standard output is not mixed with messages, which stay available
    // as the failure reason.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start();
    if (!m_server.waitForStarted(ToolTimeoutMs)) {
        *whyNot = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        return false;
    }
    QByteArray number;
    // Output is gathered until a newline because the number can arrive in pieces; the loop also
    // ends if Xvfb exits, and the newline test below, not waitUntil's result, decides success.
    waitUntil(
        [&] {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
            return number.contains('\n') || m_server.state() != QProcess::Running;
        },
        std::chrono::seconds(30));
    if (!number.contains('\n')) {
        *whyNot = QStringLiteral("Xvfb could not open a display: ")
                  + QString::fromLocal8Bit(m_server.readAllStandardError()).trimmed();
        // Kills the server and removes the runtime folder; m_display stays unset.
        stop();
        return false;
    }
    // For example the output "1\n" becomes ":1".
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    return true;
}

bool Desktop::startWindowManager(QString *whyNot)
{
    // openbox is checked again in the loop so that any missing tool, this one included, is named
    // in the reason.
    const QString windowManager = findTool(QStringLiteral("openbox"));
    for (const char *tool : {"openbox", "xdotool", "xprop", "xwininfo", "wmctrl", "xclip", "import"}) {
        if (findTool(QString::fromLatin1(tool)).isEmpty()) {
            *whyNot =
                QString::fromLatin1(tool) + QStringLiteral(" is missing: run scripts/install-deps.sh --with-tests");
            return false;
        }
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    // Its own settings folder: openbox runs with its packaged defaults, not the user's.
    environment.insert(QStringLiteral("HOME"), m_runtime);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_runtime + QStringLiteral("/config"));
    m_windowManager.setProcessEnvironment(environment);
    m_windowManager.setProgram(windowManager);
    m_windowManager.setArguments({QStringLiteral("--sm-disable")});
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    m_windowManager.setStandardErrorFile(QProcess::nullDevice());
    m_windowManager.start();
    // Polls with the default 20 s limit, starting a new xprop each time; xprop prints a "window
    // id" once a window manager has set this property on the root window.
    const bool managing = waitUntil([this] {
        return tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
            .contains(QStringLiteral("window id"));
    });
    if (!managing)
        *whyNot = QStringLiteral("openbox did not take over the display");
    return managing;
}

void Desktop::stop()
{
    // Processes that are not running are skipped; the others get SIGTERM and, after 5 s without
    // exiting, SIGKILL.
    for (QProcess *process : {&m_windowManager, &m_server}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    if (!m_runtime.isEmpty())
        QDir(m_runtime).removeRecursively();
    // Clearing the path makes a later call, such as the destructor's after a failed startServer,
    // skip the removal.
    m_runtime.clear();
}

QProcessEnvironment Desktop::programEnvironment(const QString &home) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These would otherwise be inherited from the test runner's own session.
    for (const char *name : {"WAYLAND_DISPLAY", "BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                             "QT_QPA_PLATFORMTHEME", "LANGUAGE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // A desktop without a browser or mail program: the links have nothing to hand over to.
    environment.insert(QStringLiteral("PATH"), home + QStringLiteral("/bin"));
    // No print server: the graph window opens without its printing controls.
    environment.insert(QStringLiteral("CUPS_SERVER"), QStringLiteral("/nonexistent/talvex-e2e-cups.sock"));
    // Creates the folders the variables above point to; the runtime folder is limited to its
    // owner, as the XDG base directory rules require.
    QDir(home).mkpath(QStringLiteral(".config"));
    QDir(home).mkpath(QStringLiteral("bin"));
    QDir(home).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return environment;
}

QString Desktop::tool(const QString &program, const QStringList &arguments, bool *ok) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // If the tool never starts, waitForFinished is not called and ok comes out false.
    const bool finished = process.waitForStarted(ToolTimeoutMs) && process.waitForFinished(ToolTimeoutMs);
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // Whatever output there is comes back even on failure or timeout, so callers that pass no ok
    // get an empty or partial string.
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QString Desktop::xdotool(const QStringList &arguments, bool *ok) const
{
    return tool(QStringLiteral("xdotool"), arguments, ok);
}

QStringList Desktop::windowsOf(qint64 pid) const
{
    // ".*" matches every name, and --all makes a window match only if it meets every criterion;
    // empty output gives an empty list.
    return xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), QStringLiteral(".*")})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString Desktop::windowName(const QString &window) const
{
    return xdotool({QStringLiteral("getwindowname"), window});
}

QRect Desktop::geometry(const QString &window) const
{
    // xwininfo's absolute position is the client area's (xdotool's counts the frame twice
    // under a reparenting window manager).
    QRect rect;
    // Each field is the text after the first colon, e.g. "  Width: 640" sets width 640; fields not
    // found keep QRect's zero defaults.
    const QStringList lines =
        tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString value = line.section(QLatin1Char(':'), 1).trimmed();
        if (line.contains(QStringLiteral("Absolute upper-left X:")))
            rect.moveLeft(value.toInt());
        else if (line.contains(QStringLiteral("Absolute upper-left Y:")))
            rect.moveTop(value.toInt());
        else if (line.trimmed().startsWith(QStringLiteral("Width:")))
            rect.setWidth(value.toInt());
        else if (line.trimmed().startsWith(QStringLiteral("Height:")))
            rect.setHeight(value.toInt());
    }
    return rect;
}

QString Desktop::property(const QString &window, const QString &name) const
{
    const QString line = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, name});
    // xprop prints "NAME(TYPE) = value", so a string property comes back with its quotes; output
    // without " = " gives an empty string.
    const qsizetype equals = line.indexOf(QStringLiteral(" = "));
    return equals < 0 ? QString() : line.mid(equals + 3);
}

bool Desktop::isIconic(const QString &window) const
{
    // xprop prints the state by name, e.g. "window state: Iconic".
    return tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")})
        .contains(QStringLiteral("Iconic"));
}

bool Desktop::waitForFocus(const QString &window) const
{
    // The comparison is textual, so `window` must be in xdotool's decimal form, as windowsOf
    // returns it; the 100 ms pause follows even after a timeout.
    const bool focused = waitUntil([&] { return xdotool({QStringLiteral("getactivewindow")}) == window; });
    QThread::msleep(100); // the program has taken the focus event in
    return focused;
}

void Desktop::requestClose(const QString &window) const
{
    // _NET_CLOSE_WINDOW to the window manager, which sends the window its close request.
    tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window});
}

void Desktop::key(const QString &keys) const
{
    // Modifiers held at the time are released while the keys are sent.
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

void Desktop::type(const QString &text) const
{
    // 30 ms between characters.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

void Desktop::moveTo(QPoint p) const
{
    // A synchronous move waits for the pointer to move, so it must not be asked to go
    // where it already is.
    const QString here = xdotool({QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    // The trailing newline in each pattern keeps X=10 from matching X=100; the Y line ends with
    // one because the shell output has more lines after it.
    if (here.contains(QStringLiteral("X=%1\n").arg(p.x())) && here.contains(QStringLiteral("Y=%1\n").arg(p.y())))
        return;
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(p.x()), QString::number(p.y())});
}

void Desktop::click(QPoint p, int button) const
{
    moveTo(p);
    // Clicks where the pointer is, which moveTo has just put at p.
    xdotool({QStringLiteral("click"), QString::number(button)});
}

void Desktop::press(QPoint p, int button) const
{
    moveTo(p);
    xdotool({QStringLiteral("mousedown"), QString::number(button)});
}

void Desktop::release(QPoint p, int button) const
{
    moveTo(p);
    xdotool({QStringLiteral("mouseup"), QString::number(button)});
}

QString Desktop::clipboard() const
{
    return tool(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
}

QImage Desktop::screenshot(const QString &window) const
{
    // import writes the PNG to standard output; if it fails or times out the data is empty and a
    // null image is returned.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("import"), {QStringLiteral("-window"), window, QStringLiteral("png:-")});
    process.waitForFinished(ToolTimeoutMs);
    return QImage::fromData(process.readAllStandardOutput(), "PNG");
}

Slowdown::Slowdown(qint64 pid)
    : m_pid(pid)
{
    using namespace std::chrono_literals;
    // The lock is let go only while waiting, so hold() always finds the program stopped
    // or stops it itself, and it is never continued while held.
    m_thread = std::thread([this] {
        const auto stopping = [this] { return m_stop; };
        std::unique_lock lock(m_mutex);
        // One cycle: stopped for 95 ms, then still stopped for as long as m_held is set, then
        // continued for 5 ms.
        while (!m_stop) {
            ::kill(static_cast<pid_t>(m_pid), SIGSTOP);
            // True only when m_stop is set, so a release during these 95 ms does not shorten them.
            if (m_wake.wait_for(lock, 95ms, stopping))
                break;
            // Returns at once when the program is not held.
            m_wake.wait(lock, [this] { return m_stop || !m_held; });
            if (m_stop)
                break;
            ::kill(static_cast<pid_t>(m_pid), SIGCONT);
            // The result is not needed: the loop condition checks m_stop again.
            m_wake.wait_for(lock, 5ms, stopping);
        }
        ::kill(static_cast<pid_t>(m_pid), SIGCONT);
    });
}

// The flag is set under the lock so the thread sees it when its wait ends; after the join the
// thread has sent its last SIGCONT.
Slowdown::~Slowdown()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void Slowdown::hold()
{
    const std::lock_guard lock(m_mutex);
    // A signal sent while the program is already stopped changes nothing; sent during the 5 ms
    // run, it stops the program early, and the thread's next stopped phase then waits for release.
    m_held = true;
    ::kill(static_cast<pid_t>(m_pid), SIGSTOP);
}

void Slowdown::release()
{
    {
        const std::lock_guard lock(m_mutex);
        // The thread continues the program after its current 95 ms phase, or at once if it is
        // already waiting on m_held.
        m_held = false;
    }
    m_wake.notify_all();
}

} // namespace talvex::e2e
