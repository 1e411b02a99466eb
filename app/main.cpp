// The program entry: the title from the version block, the application object with
// its general error box, the main window and the message loop.
#include "app/mainunit1.h"
#include "app/talvexapplication.h"
#include "app/uiresources.h"

int main(int argc, char **argv)
{
    // The title exists before the application object and any window.
    talvex::VersionLine();

    talvex::TalvexApplication app(argc, argv);
    talvex::TForm1 form;
    form.show();
    return app.exec();
}
