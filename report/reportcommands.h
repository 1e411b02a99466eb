#pragma once

// The main window's "Save report..." and "Print report...": the save dialog with its
// overwrite question, or the system's print dialog; then the work on a worker thread while
// the window is served, with a progress box when it takes a moment; a log line at the end.
// Errors leave the command with their reason for the application's error box.

#include "report/reportdata.h"

#include <QString>

#include <functional>

class QWidget;

namespace talvex {
class WindowWork;
}

namespace talvex::report {

class ReportCommands
{
public:
    // `work` is the window's record of its long work: a close waits for a report being
    // written or printed.
    ReportCommands(QWidget *window, WindowWork &work, std::function<void(const QString &)> logLine);

    // Both take a copy of the report: a Calculate while the work runs changes nothing in it.
    void saveReport(ReportData data);
    void printReport(ReportData data);

    // True while a report is being written or printed; a second command is then ignored.
    bool running() const { return m_running; }

private:
    void runWithProgress(const QString &label, const std::function<void(const std::function<void(int, int)> &)> &work);

    QWidget *m_window;
    WindowWork &m_work;
    std::function<void(const QString &)> m_logLine;
    bool m_running = false;
};

} // namespace talvex::report
