#pragma once

// A private X display with a real window manager for the end-to-end suite: Xvfb on a
// display number it picks itself (never the user's DISPLAY), openbox on it, and the
// command-line tools that drive it as a user does: xdotool for keys and the mouse, xprop
// and xwininfo for what a window asks of the window manager and where it is, wmctrl for
// what a task bar asks of it, xclip for the clipboard, ImageMagick's import for
// screenshots.

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace talvex::e2e {

class Desktop
{
public:
    Desktop() = default;
    ~Desktop();
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    // Starts the X server and the window manager. False with the reason when no X server
    // can start here (the only case in which the suite is skipped).
    bool startServer(QString *whyNot);
    // Starts openbox and waits until it manages the screen; false with the reason.
    bool startWindowManager(QString *whyNot);
    void stop();

    QString display() const { return m_display; }

    // The environment of a program shown on this display: a throwaway home and settings,
    // the X11 platform of the toolkit, and '.' as the decimal separator.
    QProcessEnvironment programEnvironment(const QString &home) const;

    // Runs a tool on this display; its standard output, trimmed. `ok` tells whether it
    // ran and exited with 0.
    QString tool(const QString &program, const QStringList &arguments, bool *ok = nullptr) const;
    QString xdotool(const QStringList &arguments, bool *ok = nullptr) const;

    // The visible top-level windows of a process, in the order xdotool lists them.
    QStringList windowsOf(qint64 pid) const;
    QString windowName(const QString &window) const;
    // The window's client area on the screen.
    QRect geometry(const QString &window) const;
    // The value of a window property as xprop prints it ("" when it is not set).
    QString property(const QString &window, const QString &name) const;
    bool isIconic(const QString &window) const;
    // Waits until the window manager has given `window` the keyboard focus.
    bool waitForFocus(const QString &window) const;

    // Asks the window manager to close `window`, as a task bar's "Close" does: it reaches a
    // window that cannot take the focus, such as one below a modal window.
    void requestClose(const QString &window) const;

    void key(const QString &keys) const;  // e.g. "Return", "alt+F4"
    void type(const QString &text) const; // types characters
    void moveTo(QPoint screenPoint) const;
    void click(QPoint screenPoint, int button = 1) const;
    void press(QPoint screenPoint, int button = 1) const;
    void release(QPoint screenPoint, int button = 1) const;

    QString clipboard() const;
    QImage screenshot(const QString &window) const;

private:
    QProcess m_server;
    QProcess m_windowManager;
    QString m_display;
    QString m_runtime; // XDG_RUNTIME_DIR and config of the window manager
};

// Slows a running program down as a heavily loaded machine would, so that its long work
// lasts long enough to be watched: while an instance lives, the program runs 5 ms of
// every 100 ms and stands still for the rest (it is stopped and continued by signals).
// hold() keeps it still until release(), for instance while a request is sent to it.
class Slowdown
{
public:
    explicit Slowdown(qint64 pid);
    ~Slowdown(); // the program runs at full speed again
    Slowdown(const Slowdown &) = delete;
    Slowdown &operator=(const Slowdown &) = delete;

    void hold();    // the program is stopped when this returns
    void release(); // back to 5 ms of every 100

private:
    qint64 m_pid;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_held = false;
    std::thread m_thread;
};

// Polls `condition` every few milliseconds until it holds or `timeout` has passed.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace talvex::e2e
