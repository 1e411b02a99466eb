#pragma once

// The border between the program and the module talvex-workbook, which writes workbooks
// through libxlsxwriter.

#include "platform/automation/worksheetdata.h"
#include "platform/modules/modules.h"

#include <QString>

namespace talvex::automation {

inline constexpr char WorkbookModuleName[] = "talvex-workbook";
inline constexpr char WorkbookModuleEntry[] = "talvex_workbook_module";

struct WorkbookModule
{
    static constexpr int InterfaceVersion = 1;
    int interfaceVersion;
    // writeXlsxFile's work.
    QString (*write)(const WorksheetData &sheet, const QString &sheetName, const QString &path);
};

} // namespace talvex::automation

extern "C" TALVEX_MODULE_ENTRY const talvex::automation::WorkbookModule *talvex_workbook_module();
