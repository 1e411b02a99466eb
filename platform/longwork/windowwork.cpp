#include "platform/longwork/windowwork.h"

#include "platform/dialogs/dialogs.h"
#include "platform/windowhints/windowhints.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace talvex {
namespace {

constexpr int ProgressSteps = 1000;
constexpr char WorkProperty[] = "talvexWindowWork";

// Esc and the window manager's close on the box itself cancel the work where it can be
// cancelled, and are ignored where it cannot: the box never goes while the work goes on.
class ProgressBox : public QProgressDialog
{
public:
    ProgressBox(const QString &label, const QString &cancelText, QWidget *parent)
        : QProgressDialog(label, cancelText, 0, 0, parent)
        , m_cancellable(!cancelText.isEmpty())
    {
        if (!m_cancellable)
            setCancelButton(nullptr);
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        reject();
    }
    void reject() override
    {
        if (m_cancellable)
            cancel();
    }

private:
    bool m_cancellable;
};

// Closes `blocked` once the modal window it watches has gone; one per blocked window.
class CloseWhenModalGoes : public QObject
{
public:
    static constexpr char Name[] = "talvexCloseWhenModalGoes";

    CloseWhenModalGoes(QWidget *blocked, QWidget *modal)
        : QObject(blocked)
        , m_blocked(blocked)
    {
        setObjectName(QLatin1StringView(Name));
        modal->installEventFilter(this);
        connect(modal, &QObject::destroyed, this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Gone, not minimised: a minimised window is hidden but still counts as visible.
        if (event->type() == QEvent::Hide && !static_cast<QWidget *>(watched)->isVisible()) {
            watched->removeEventFilter(this);
            // Posted, so that the modal window has finished going first.
            QTimer::singleShot(0, m_blocked, [blocked = m_blocked] {
                if (blocked)
                    blocked->close();
            });
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_blocked;
};

} // namespace

BusyCursor::BusyCursor()
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}

bool confirmReplace(QWidget *parent, const QString &path)
{
    const QString question =
        QStringLiteral("%1 already exists.\r\nDo you want to replace it?").arg(QDir::toNativeSeparators(path));
    return dialogs::confirm(parent, question) == dialogs::Answer::Yes;
}

// ---- WindowWork ---------------------------------------------------------------------

WindowWork::WindowWork(QWidget *window, std::function<void()> closeAgain)
    : m_window(window)
    , m_closeAgain(std::move(closeAgain))
{
    window->setProperty(WorkProperty, QVariant::fromValue(static_cast<void *>(this)));
    HearBlockedCloseRequests(&WindowWork::holdBlockedClose);
}

WindowWork::~WindowWork()
{
    if (m_window)
        m_window->setProperty(WorkProperty, QVariant());
}

WindowWork *WindowWork::of(const QWidget *window)
{
    return window ? static_cast<WindowWork *>(window->property(WorkProperty).value<void *>()) : nullptr;
}

bool WindowWork::holdClose()
{
    if (m_running == 0)
        return false;
    m_closeHeld = true;
    if (m_progress)
        m_progress->announceClose();
    return true;
}

bool WindowWork::holdBlockedClose(QWidget *blocked)
{
    QWidget *modal = QApplication::activeModalWidget();
    WindowWork *work = of(modal);
    if (!blocked || modal == blocked || !work || !work->holdClose())
        return false;
    if (!blocked->findChild<QObject *>(QLatin1StringView(CloseWhenModalGoes::Name), Qt::FindDirectChildrenOnly))
        new CloseWhenModalGoes(blocked, modal);
    return true;
}

WindowWork::Scope::Scope(WindowWork &work, bool &flag)
    : m_work(work)
    , m_flag(flag)
{
    m_flag = true;
    ++m_work.m_running;
}

WindowWork::Scope::~Scope()
{
    m_flag = false;
    if (--m_work.m_running > 0 || !m_work.m_closeHeld)
        return;
    m_work.m_closeHeld = false;
    // Posted: the command that ran the work finishes first, then the window closes.
    if (m_work.m_window)
        QTimer::singleShot(0, m_work.m_window.data(), m_work.m_closeAgain);
}

// ---- DelayedProgress ----------------------------------------------------------------

DelayedProgress::DelayedProgress(QWidget *window, const QString &title, const QString &label, const QString &cancelText)
    : m_window(window)
    , m_work(WindowWork::of(window))
    , m_box(std::make_unique<ProgressBox>(label, cancelText, window))
    , m_delay(std::make_unique<QTimer>())
    , m_tick(std::make_unique<QTimer>())
    , m_label(label)
{
    m_box->setWindowTitle(title);
    // Not modal: a window blocked by a modal box never hears its close request. The
    // window's controls are switched off instead while the box shows.
    m_box->setWindowModality(Qt::NonModal);
    m_box->setAutoClose(false);
    m_box->setAutoReset(false);
    // The box's own timer would show it on the first value set: it is shown here, once.
    m_box->setMinimumDuration(std::numeric_limits<int>::max());
    m_box->hide();
    QObject::connect(m_box.get(), &QProgressDialog::canceled, m_box.get(), [this] { m_cancelled = true; });

    m_delay->setSingleShot(true);
    QObject::connect(m_delay.get(), &QTimer::timeout, m_box.get(), [this] { show(); });
    m_delay->start(ProgressDelayMs);
    QObject::connect(m_tick.get(), &QTimer::timeout, m_box.get(), [this] {
        if (m_box->wasCanceled())
            m_cancelled = true;
        else if (m_box->isVisible())
            showValue();
    });
    m_tick->start(ProgressTickMs);

    if (m_work) {
        m_work->m_progress = this;
        if (m_work->closeHeld())
            announceClose();
    }
}

DelayedProgress::~DelayedProgress()
{
    if (m_work && m_work->m_progress == this)
        m_work->m_progress = nullptr;
    m_delay->stop();
    m_tick->stop();
    m_box->hide();
    switchControls(true);
}

void DelayedProgress::setProgress(qint64 done, qint64 total)
{
    if (total > 0)
        m_permille.store(static_cast<int>(std::clamp<qint64>(done, 0, total) * ProgressSteps / total));
}

void DelayedProgress::announceClose()
{
    m_box->setLabelText(m_label + QStringLiteral("\nThe window closes when this is done."));
    show();
}

void DelayedProgress::show()
{
    m_delay->stop();
    if (m_box->isVisible())
        return;
    switchControls(false);
    showValue();
    m_box->show();
}

void DelayedProgress::showValue()
{
    const int permille = m_permille.load();
    if (permille < 0)
        return; // the bar of unknown length moves by itself
    if (m_box->maximum() != ProgressSteps)
        m_box->setRange(0, ProgressSteps);
    m_box->setValue(permille);
}

void DelayedProgress::switchControls(bool enabled)
{
    if (!enabled) {
        if (!m_window)
            return;
        // The window's own controls; windows of their own (the box among them) stay.
        const QList<QWidget *> children = m_window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *child : children) {
            if (!child->isWindow() && child->isEnabled()) {
                child->setEnabled(false);
                m_switchedOff.emplace_back(child);
            }
        }
        return;
    }
    for (const QPointer<QWidget> &child : m_switchedOff) {
        if (child)
            child->setEnabled(true);
    }
    m_switchedOff.clear();
}

} // namespace talvex
