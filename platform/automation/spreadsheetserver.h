#pragma once

// The spreadsheet server that comes with the program. It answers the automation calls
// a client uses to fill a new workbook cell by cell and keeps its workbooks in memory.
// Closing a workbook with unsaved changes asks the user whether to save it and, on yes,
// for a file name; the workbook is then written as an .xlsx file.
//
// Members (names in any case):
//   application: Visible (read, write), Workbooks (read), Cells(row, column) (read; the
//                cell of the active workbook's active sheet), ActiveWorkbook (read), Quit
//   Workbooks:   Add (makes a new workbook the active one and returns it), Count (read)
//   workbook:    Close, Name (read), Saved (read)
//   cell:        Value (read, write: text, 32-bit integer, single, boolean or empty)

#include "platform/automation/dispatch.h"

#include <QLatin1String>

namespace talvex::automation {

inline constexpr QLatin1String SpreadsheetServerProgId("Excel.Application");

// Starts a new, hidden instance with no workbook open.
Status createSpreadsheetServer(DispatchPtr &object);

} // namespace talvex::automation
