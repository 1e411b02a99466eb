#pragma once

// The one format the spreadsheet server saves its workbooks in, as a row like the other
// format tables' rows, so its save dialog types no extension either.

#include "platform/formats/fileformats.h"

#include <array>
#include <string>

namespace talvex::formats {

struct WorkbookFormatInfo
{
    const char *name; // as the save dialog names it
    std::array<const char *, 1> extensions;
};

inline constexpr WorkbookFormatInfo WorkbookFormat = {"Excel workbook", {".xlsx"}};

// "Excel workbook (*.xlsx)".
inline std::string workbookFileFilter()
{
    return FileFilter(WorkbookFormat.name, WorkbookFormat.extensions);
}

} // namespace talvex::formats
