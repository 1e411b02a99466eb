/*
 * Forwards the write to the talvex-workbook module and returns a module-loading failure as the
 * reason text.
 */
#include "platform/automation/xlsxfile.h"

#include "platform/automation/xlsxfilemodule.h"

namespace talvex::automation {

QString writeXlsxFile(const WorksheetData &sheet, const QString &sheetName, const QString &path)
{
    try {
        return modules::ModuleTable<WorkbookModule>(WorkbookModuleName, WorkbookModuleEntry)
            .write(sheet, sheetName, path);
    } catch (const modules::ModuleError &error) {
        return QString::fromStdString(error.what());
    }
}

} // namespace talvex::automation
