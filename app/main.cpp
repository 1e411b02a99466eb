// The program entry: --help and --version without a window; otherwise the title from the
// version block, the application object with its general error box, the main window and
// the message loop. The second core prepares what the window needs while this thread
// connects to the display.
#include "app/commandline.h"
#include "app/mainunit1.h"
#include "app/pictures.h"
#include "app/startuppreparation.h"
#include "app/talvexapplication.h"
#include "app/uiresources.h"
#include "resources/desktopidentity.h"

#include <iostream>

int main(int argc, char **argv)
{
    if (const auto status = talvex::RunInformationOption({argv + 1, argv + argc}, std::cout))
        return *status;

    talvex::StartupPreparation preparation;
    talvex::StartDecodingApplicationIcon();

    // The title exists before the application object and any window.
    talvex::VersionLine();

    talvex::TalvexApplication app(argc, argv);
    talvex::StartDrawingPictures();
    preparation.waitUntilFontsAreReady();
    talvex::TForm1 form;
    form.show();
    return app.exec();
}
