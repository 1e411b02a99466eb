#pragma once

// Running a program or a shell command line as a test's subject or as an independent
// reader (ogrinfo, a script), with what it printed on both streams together.

#include <string>
#include <vector>

namespace talvex::testing {

struct CommandRun
{
    int status = -1;    // the exit status; -1 when the command did not exit normally
    std::string output; // standard output and standard error together
};

// Runs a line of the shell (with its redirections, limits and variables).
CommandRun runShell(const std::string &commandLine);

// Runs a program with these arguments, each passed as it is (quoted for the shell).
CommandRun runCommand(const std::vector<std::string> &words);

// The word quoted for the shell, so it reaches the program unchanged.
std::string shellQuoted(const std::string &word);

} // namespace talvex::testing
