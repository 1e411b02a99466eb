#include "app/talvexapplication.h"

#include "app/applicationstyle.h"
#include "app/uiresources.h"
#include "platform/dialogs/dialogs.h"
#include "resources/desktopidentity.h"

#include <stdexcept>

namespace talvex {
namespace {

QString &applicationTitle()
{
    static QString title;
    return title;
}

} // namespace

TalvexApplication::TalvexApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // The style the toolkit chose is wrapped, not made a second time.
    setStyle(new ApplicationStyle(style()));
    // Every window shows the program's icon, and desktops match the windows to the
    // installed menu entry by its name.
    setWindowIcon(ApplicationIcon());
    setDesktopFileName(DesktopFileName());
}

bool TalvexApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
    }
    return false;
}

void SetApplicationTitle(const QString &title)
{
    applicationTitle() = title;
}

QString ApplicationTitle()
{
    // Before the main window has set it, the title is still the program's own.
    return applicationTitle().isNull() ? VersionLine() : applicationTitle();
}

QString ErrorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

void ShowGeneralError(const QString &message)
{
    dialogs::error(nullptr, ApplicationTitle(), ErrorBoxText(message));
}

void ShowException(std::exception_ptr exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception &error) {
        ShowGeneralError(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowGeneralError(QStringLiteral("An unexpected error occurred"));
    }
}

} // namespace talvex
