#pragma once

// Driving a modal dialog the program opens: the test queues what to do with it before the
// command that shows it.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace talvex::testing {

// Runs `drive` on the modal dialog once it is shown; a dialog the driving leaves open is
// closed, so a failing test never hangs.
template <typename Dialog> void WhenShown(std::function<void(Dialog &)> drive)
{
    QTimer::singleShot(0, [drive] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog of the expected kind";
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        drive(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog stayed open";
            dialog->reject();
        }
    });
}

} // namespace talvex::testing
