// What a window shows during long work: the progress box appears only when the work takes
// a moment, keeps the window from taking other commands without blocking its close, and a
// close asked for meanwhile is carried out when the work ends, however it ends.
#include "platform/dialogs/dialogs.h"
#include "platform/longwork/longwork.h"
#include "platform/longwork/windowwork.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace talvex {
namespace {

using namespace std::chrono_literals;

// Fixture holding a shown window with one button and a WindowWork whose close action only counts
// calls in `closes`, so each test can check when, and how often, a held close is carried out.
class WindowWorkTest : public ::testing::Test
{
protected:
    WindowWorkTest()
    {
        button = new QPushButton(QStringLiteral("Go"), &window);
        window.show();
    }

    // Finds the progress box among the window's children; it is null when none exists, which the
    // last check of the first test accepts.
    QProgressDialog *box() const { return window.findChild<QProgressDialog *>(); }

    // Sleeps on a worker thread for `duration` while the window is served; `during`
    // runs on the GUI thread once, `at` into the work.
    void work(std::chrono::milliseconds duration, std::chrono::milliseconds at, const std::function<void()> &during)
    {
        // The timer is queued before the work starts, so it fires from inside the serving loop;
        // `at` has to be shorter than `duration` for the callback to see the work still running.
        QTimer::singleShot(static_cast<int>(at.count()), &window, during);
        runWhileServing([duration] { std::this_thread::sleep_for(duration); });
    }

    // Declared before windowWork, so the window already exists when windowWork is built with its
    // address, and it is destroyed after windowWork.
    QWidget window;
    QPushButton *button = nullptr;
    int closes = 0;
    WindowWork windowWork{&window, [this] { ++closes; }};
    // The flag handed to run(); the tests expect it to be true inside the work and false after it,
    // even when the work throws.
    bool busy = false;
};

TEST_F(WindowWorkTest, QuickWorkShowsNoBoxAndLongWorkSwitchesTheControlsOffUntilItEnds)
{
    // Starts at the opposite of the expected value, so a callback that never ran fails the check;
    // the next test's flags start the same way.
    bool shownEarly = true;
    {
        DelayedProgress progress(&window, QStringLiteral("Title"), QStringLiteral("Working..."));
        work(100ms, 50ms, [&] { shownEarly = box()->isVisible(); });
    }
    EXPECT_FALSE(shownEarly);

    bool shownLate = false;
    bool buttonOn = true;
    Qt::WindowModality modality = Qt::ApplicationModal;
    int value = -1;
    {
        DelayedProgress progress(&window, QStringLiteral("Title"), QStringLiteral("Working..."));
        // Progress is set before the box shows; the check of 250 expects 1 of 4 to read back as a
        // quarter of 1000.
        progress.setProgress(1, 4);
        // The sample is taken 150 ms past the show delay, while the work still has 150 ms left, so
        // the box has had time to appear and is still up.
        work(ProgressDelayMs * 1ms + 300ms, ProgressDelayMs * 1ms + 150ms, [&] {
            shownLate = box()->isVisible();
            buttonOn = button->isEnabled();
            modality = box()->windowModality();
            value = box()->value();
        });
    }
    EXPECT_TRUE(shownLate);
    EXPECT_FALSE(buttonOn) << "the window takes no other command while the box shows";
    EXPECT_EQ(modality, Qt::NonModal) << "a modal box would keep the window from hearing its close";
    EXPECT_EQ(value, 250);
    // Read after the DelayedProgress scope has ended: leaving the scope must switch the controls
    // back on.
    EXPECT_TRUE(button->isEnabled()) << "the controls come back";
    EXPECT_TRUE(box() == nullptr || !box()->isVisible());
}

TEST_F(WindowWorkTest, ACloseDuringTheWorkIsCarriedOutWhenItEndsEvenByAFailure)
{
    // With no work running, holdClose() returns false, which lets the caller close at once.
    EXPECT_FALSE(windowWork.holdClose()) << "nothing runs: the close goes ahead";
    // The same checks run for work that ends normally and for work that throws; `closes` is reset
    // each round.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing work" : "work that succeeds");
        closes = 0;
        QString label;
        try {
            windowWork.run(busy, [&] {
                DelayedProgress progress(&window, QStringLiteral("Title"), QStringLiteral("Working..."));
                // Only 20 ms in, yet the label check below expects the added line: asking to hold
                // the close must show the box at once.
                work(200ms, 20ms, [&] {
                    EXPECT_TRUE(windowWork.holdClose());
                    label = box()->labelText();
                });
                EXPECT_TRUE(busy);
                if (fails)
                    throw std::runtime_error("disk full");
            });
        } catch (const std::runtime_error &) {
            EXPECT_TRUE(fails);
        }
        // Both the busy flag and running() must be reset on the throwing path too.
        EXPECT_FALSE(busy);
        EXPECT_FALSE(windowWork.running());
        EXPECT_EQ(label, QStringLiteral("Working...\nThe window closes when this is done."))
            << "the box shows at once and says why the window stays";
        // The held close is posted rather than called inside run(): it happens on the next event
        // pass, and only once.
        EXPECT_EQ(closes, 0) << "the command finishes before the window closes";
        QApplication::processEvents();
        EXPECT_EQ(closes, 1);
        QApplication::processEvents();
        EXPECT_EQ(closes, 1) << "carried out once";
    }
}

TEST_F(WindowWorkTest, NestedWorkClosesOnlyAfterTheLast)
{
    bool outer = false;
    bool inner = false;
    windowWork.run(outer, [&] {
        windowWork.run(inner, [&] { EXPECT_TRUE(windowWork.holdClose()); });
        // An event pass while the outer work still runs must not carry out the close held by the
        // inner work.
        QApplication::processEvents();
        EXPECT_EQ(closes, 0);
    });
    QApplication::processEvents();
    EXPECT_EQ(closes, 1);
}

TEST_F(WindowWorkTest, ACloseOfTheWindowBelowAWorkingModalWindowClosesBothWhenTheWorkEnds)
{
    QDialog modal(&window);
    // The modal dialog has its own WindowWork, whose close action rejects the dialog.
    WindowWork modalWork(&modal, [&modal] { modal.reject(); });
    modal.setModal(true);
    modal.show();
    // ASSERT stops the test here, because every later check depends on the dialog being the active
    // modal widget.
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);
    EXPECT_FALSE(WindowWork::holdBlockedClose(&window)) << "no work: the modal window keeps the window as it is";

    bool modalBusy = false;
    bool held = false;
    QString label;
    modalWork.run(modalBusy, [&] {
        DelayedProgress progress(&modal, QStringLiteral("Title"), QStringLiteral("Working..."));
        work(200ms, 20ms, [&] {
            // Asked twice, joined with &&: a second request while a close is already held must
            // also return true.
            held = WindowWork::holdBlockedClose(&window) && WindowWork::holdBlockedClose(&window);
            label = modal.findChild<QProgressDialog *>()->labelText();
        });
    });
    EXPECT_TRUE(held);
    EXPECT_EQ(label, QStringLiteral("Working...\nThe window closes when this is done."));
    // Nothing closes until the modal's run() has returned and events are processed; then one pass
    // closes the modal dialog and the next pass closes the window.
    EXPECT_TRUE(modal.isVisible() && window.isVisible()) << "nothing closes before the work's command has ended";
    QApplication::processEvents();
    EXPECT_FALSE(modal.isVisible()) << "the modal window goes first";
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible()) << "then the window below it";
    // `closes` counts only the fixture's own WindowWork, which never ran here, so the window
    // closed by another path.
    EXPECT_EQ(closes, 0) << "the window's own work had nothing to do with it";
}

TEST_F(WindowWorkTest, CancelIsSeenByTheWork)
{
    // The fourth argument gives the box a cancel button.
    DelayedProgress progress(&window, QStringLiteral("Title"), QStringLiteral("Working..."), QStringLiteral("Cancel"));
    progress.announceClose(); // shows the box now
    ASSERT_TRUE(box()->isVisible());
    EXPECT_FALSE(progress.cancelled());
    // The cancel button is found as the box's first QPushButton child; clicking it must make
    // cancelled() return true.
    box()->findChild<QPushButton *>()->click();
    EXPECT_TRUE(progress.cancelled());
}

TEST(ConfirmReplace, NamesTheFileAndReplacesOnlyOnYes)
{
    // In test mode, answers are queued and each dialog is recorded instead of shown.
    dialogs::testing::enable();
    // Only Yes replaces; both No and a closed dialog keep the file.
    const struct
    {
        dialogs::Answer answer;
        bool replace;
    } cases[] = {{dialogs::Answer::Yes, true}, {dialogs::Answer::No, false}, {dialogs::Answer::Closed, false}};
    for (const auto &c : cases) {
        // Reset for each case, so shown() holds this case's dialog alone.
        dialogs::testing::reset();
        dialogs::testing::queueAnswer(c.answer);
        EXPECT_EQ(confirmReplace(nullptr, QStringLiteral("/data/zones.gpkg")), c.replace);
        ASSERT_EQ(dialogs::testing::shown().size(), 1u);
        // The path appears with native separators, and the two lines are joined by CR LF.
        EXPECT_EQ(dialogs::testing::shown()[0].text,
                  QDir::toNativeSeparators(QStringLiteral("/data/zones.gpkg"))
                      + QStringLiteral(" already exists.\r\nDo you want to replace it?"));
    }
    // Reset once more, so no queued answer or recorded dialog is left for a later test.
    dialogs::testing::reset();
}

} // namespace
} // namespace talvex
