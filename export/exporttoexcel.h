#pragma once

// The export of inputs, results and the concentration table to a new spreadsheet
// workbook through the automation layer ("Excel.Application"), one cell at a time.
// The spreadsheet server then asks the user whether and where to save the workbook.

#include "calc/mathunit.h"

#include <QString>

#include <functional>
#include <stdexcept>

class QWidget;

namespace talvex {

// What the export needs from the main window. The export runs on the GUI thread and
// lets events through while it writes the table, so the window stays usable.
struct ExportHost
{
    QWidget *window = nullptr; // parent of the confirmation and the export's messages
    QString applicationTitle;  // caption of the plain messages
    QString versionLine;       // the program title written into the first cell
    std::function<void(const QString &)> logLine;
    std::function<void(bool)> setCloseAllowed;
    // Disables (false) and enables (true) the commands that would start a second
    // export, a Calculate or a project load while an export runs.
    std::function<void(bool)> setCommandsEnabled;
    std::function<void()> markExcelStartFailed;
};

// An automation error the export does not handle itself; it leaves the export (after
// the spreadsheet's visibility has been put back) for the application's error box.
class AutomationError : public std::runtime_error
{
public:
    explicit AutomationError(const QString &message);
};

// The export command: asks for confirmation and exports on Yes. Any other answer
// contacts no server, logs nothing and changes no flag.
void ConfirmAndExportToExcel(const ExportHost &host, const CalculationData &data);

// The export itself. It reads a copy of `data` taken when it starts, so nothing done in
// the window while it runs changes what it writes. Throws AutomationError (or whatever
// a host callback throws) for the errors it leaves to the application; the wait cursor,
// the close permission and the commands are restored before it does. While one export
// runs (it serves events), a second one asked for does nothing.
void ExportToExcel(const ExportHost &host, const CalculationData &data);

} // namespace talvex
