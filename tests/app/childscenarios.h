#pragma once

// Scenarios that end the process, run in a child copy of the test program.

#include <QString>
#include <QStringList>

namespace talvex::testing {

inline constexpr char ChildScenarioOption[] = "--talvex-child-scenario=";

// Runs the scenario named on the command line; returns -1 when there is none (the
// normal test run), otherwise the exit status to end with (if the scenario returns).
int runChildScenario(int argc, char **argv);

struct ChildResult
{
    bool started = false;
    bool crashed = false;
    int exitCode = -1;
};

// Starts this test program again with the scenario and waits for it.
ChildResult runChild(const QString &scenario);

} // namespace talvex::testing
