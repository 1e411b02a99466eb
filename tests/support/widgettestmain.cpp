// Test entry for suites that build real widgets: one QApplication for the whole run,
// the offscreen platform unless the caller chose another, and the dialog test hooks on,
// so no modal box ever blocks a test.
#include "platform/dialogs/dialogs.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    talvex::dialogs::testing::enable();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
