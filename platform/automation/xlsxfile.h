#pragma once

// Writes one worksheet as an .xlsx workbook that spreadsheet programs open.

#include "platform/automation/worksheetdata.h"

#include <QString>

namespace talvex::automation {

// Writes `sheet` under the name `sheetName` to `path`, replacing the file only once the
// new one is complete: the workbook is written under a temporary name in the same folder,
// flushed to disk and renamed. Returns an empty text on success, otherwise the reason,
// and then leaves any earlier file at `path` untouched and no temporary file behind.
//
// Texts are written as text, 32-bit integers as whole numbers, booleans as booleans and
// singles as the shortest decimal that reads back as the same single: a single has no
// more digits than that, and the digits of its widening to double (0.3f is
// 0.300000011920929...) are noise the user never typed and would only see in the cell.
QString writeXlsxFile(const WorksheetData &sheet, const QString &sheetName, const QString &path);

// The number the file stores for a single: the double nearest to the single's shortest
// round-trip decimal.
double xlsxNumberOfSingle(float value);

} // namespace talvex::automation
