/*
 * Runs shell command lines through popen with standard error joined to standard output, and builds
 * such lines from word lists by single-quoting each word.
 */
#include "tests/support/shellcommand.h"

#include <cstdio>
#include <sys/wait.h>

namespace talvex::testing {

CommandRun runShell(const std::string &commandLine)
{
    CommandRun run;
    FILE *pipe = ::popen((commandLine + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    // Reads to the end of output in 4096-byte pieces.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    // A command ended by a signal leaves the status at -1.
    if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

std::string shellQuoted(const std::string &word)
{
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

CommandRun runCommand(const std::vector<std::string> &words)
{
    std::string commandLine;
    for (const std::string &word : words)
        commandLine += (commandLine.empty() ? "" : " ") + shellQuoted(word);
    return runShell(commandLine);
}

} // namespace talvex::testing
