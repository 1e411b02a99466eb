#pragma once

namespace talvex::testing {

inline constexpr char ExportChildOption[] = "--talvex-export-child";

// In a child run (the option on the command line): an export through the main window
// finds no spreadsheet server, then the Close button is clicked. Prints each box shown
// and returns 1 if the process is still alive afterwards; -1 in a normal test run.
int runExportChild(int argc, char **argv);

} // namespace talvex::testing
