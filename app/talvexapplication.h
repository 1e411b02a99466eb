#pragma once

// The application object and its general error box.
//
// Errors that no handler catches (floating-point faults of the calculation, file and
// automation errors) end the handler they occurred in and are shown here, in one box
// captioned with the application title; the program then carries on.

#include <QApplication>
#include <QString>

#include <exception>

namespace talvex {

class TalvexApplication : public QApplication
{
    Q_OBJECT

public:
    TalvexApplication(int &argc, char **argv);

    // Delivers the event; an exception leaving its handler is shown in the general
    // error box and the event counts as not handled.
    bool notify(QObject *receiver, QEvent *event) override;
};

// The application title (the main window sets it to VersionLine at start-up); the
// general error box is captioned with it.
void SetApplicationTitle(const QString &title);
QString ApplicationTitle();

// The text of the general error box: the message with a full stop added when its last
// character sorts after '.', so "Floating point overflow" reads
// "Floating point overflow." while "Done!" and "Stopped." stay as they are.
QString ErrorBoxText(const QString &message);

// Shows the general error box for a message (error icon, OK, application-modal).
void ShowGeneralError(const QString &message);

// Shows the general error box for a caught exception.
void ShowException(std::exception_ptr exception);

} // namespace talvex
