// Test entry of the main-window suites. Like the shared widget-test entry, but with the
// program's own application object, so exceptions leaving a handler reach the general
// error box exactly as in the program. It also serves the child runs that end the
// process (see childscenarios.h).
#include "app/talvexapplication.h"
#include "platform/dialogs/dialogs.h"
#include "tests/app/childscenarios.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    talvex::TalvexApplication app(argc, argv);
    talvex::dialogs::testing::enable();
    if (const int status = talvex::testing::runChildScenario(argc, argv); status >= 0)
        return status;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
