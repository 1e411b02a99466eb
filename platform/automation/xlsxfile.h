#pragma once

// Writes one worksheet as an .xlsx workbook that spreadsheet programs open.

#include "platform/automation/worksheetdata.h"

#include <QString>

#include <charconv>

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

// The workbook writer is loaded with the module talvex-workbook on the first call; when
// it cannot be loaded, the reason (naming it) is returned.

// The number the file stores for a single: the double nearest to the single's shortest
// round-trip decimal.
inline double xlsxNumberOfSingle(float value)
{
    // Up to 9 significant digits; the double nearest to them prints back as the same
    // digits with the library's 16-digit format, since any decimal of at most 15
    // significant digits survives a round trip through a double.
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    double number = 0;
    std::from_chars(digits, written.ptr, number);
    return number;
}

} // namespace talvex::automation
