#pragma once

// What a window shows while long work runs, in one place for every command: the busy
// pointer, a progress box that appears only when the work takes a moment, the question
// before an existing file is replaced, and the window's close request, which waits for
// the work and is then carried out.
//
// The progress box is not modal in the toolkit's sense: a window blocked by a modal box
// never hears the window manager's close request. Instead, while the box shows, the
// window's own controls are switched off, so the window takes no other command but
// still hears a close.

#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QProgressDialog;
class QTimer;
class QWidget;

namespace talvex {

// The pointer shows that the program is busy (and still answering) while an instance lives.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// The one timing of every progress box: it appears after ProgressDelayMs, so quick work
// shows none, and its bar moves every ProgressTickMs.
inline constexpr int ProgressDelayMs = 400;
inline constexpr int ProgressTickMs = 50;

// Asks before a file is replaced: "<file> already exists." and "Do you want to replace
// it?" in the confirmation box. True only on Yes.
bool confirmReplace(QWidget *parent, const QString &path);

class DelayedProgress;

// The long work of one window. Each command runs its work through run(); the window's
// close handling asks holdClose() first, and a close held back is carried out by
// `closeAgain` once the last piece of work has ended, however it ended.
//
// A window below a modal one (the main window under the graph window) never hears its
// close request from the toolkit. While the modal window works, such a request is held
// as that window's own close, and once the modal window has gone the window below closes
// as its request would have closed it.
class WindowWork
{
public:
    WindowWork(QWidget *window, std::function<void()> closeAgain);
    // The record of `window`, or null when it keeps none.
    static WindowWork *of(const QWidget *window);
    ~WindowWork();
    WindowWork(const WindowWork &) = delete;
    WindowWork &operator=(const WindowWork &) = delete;

    bool running() const { return m_running > 0; }

    // For the window's close handling: true while work runs, and the close is then
    // remembered (the progress box, if any, appears at once and says so).
    bool holdClose();
    bool closeHeld() const { return m_closeHeld; }

    // The close request of `blocked`, a window that the modal window shown now blocks:
    // when that modal window's work runs, its close is held as by holdClose(), and
    // `blocked` is closed (QWidget::close) once the modal window has gone. False, and
    // nothing held, when no work of the modal window runs.
    static bool holdBlockedClose(QWidget *blocked);

    // Runs `work` with `busyFlag` set (the command's own "already running" mark) and the
    // window counted busy.
    template <typename Work> void run(bool &busyFlag, Work &&work)
    {
        const Scope scope(*this, busyFlag);
        work();
    }

private:
    friend class DelayedProgress;
    class Scope
    {
    public:
        Scope(WindowWork &work, bool &flag);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        WindowWork &m_work;
        bool &m_flag;
    };

    QPointer<QWidget> m_window;
    std::function<void()> m_closeAgain;
    int m_running = 0;
    bool m_closeHeld = false;
    DelayedProgress *m_progress = nullptr; // the box of the work running now, if any
};

// The progress box of one piece of long work, owned by the code that waits for the work.
// The work reports through setProgress() and reads cancelled() from any thread; the box
// appears after ProgressDelayMs, and meanwhile the window's controls are switched off.
// Until the first progress is reported the bar only shows that work goes on.
class DelayedProgress
{
public:
    // An empty `cancelText` gives a box without a Cancel button.
    DelayedProgress(QWidget *window, const QString &title, const QString &label, const QString &cancelText = {});
    ~DelayedProgress();
    DelayedProgress(const DelayedProgress &) = delete;
    DelayedProgress &operator=(const DelayedProgress &) = delete;

    // Thread-safe.
    void setProgress(qint64 done, qint64 total);
    bool cancelled() const { return m_cancelled.load(); }

    // Shows the box now, adding a line that the window closes when the work is done.
    void announceClose();

private:
    void show();
    void showValue();
    void switchControls(bool enabled);

    QPointer<QWidget> m_window;
    WindowWork *m_work;
    std::unique_ptr<QProgressDialog> m_box;
    std::unique_ptr<QTimer> m_delay;
    std::unique_ptr<QTimer> m_tick;
    QString m_label;
    std::atomic<int> m_permille{-1}; // -1 until the work reports
    std::atomic<bool> m_cancelled{false};
    std::vector<QPointer<QWidget>> m_switchedOff;
};

} // namespace talvex
