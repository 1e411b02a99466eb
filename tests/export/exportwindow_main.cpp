// Entry of the export's main-window suite: the program's own application object, so an
// error leaving the export reaches the general error box as in the program, and the
// child runs that end the process.
#include "app/talvexapplication.h"
#include "platform/dialogs/dialogs.h"
#include "tests/export/exportwindow_child.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    talvex::TalvexApplication app(argc, argv);
    talvex::dialogs::testing::enable();
    if (const int status = talvex::testing::runExportChild(argc, argv); status >= 0)
        return status;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
