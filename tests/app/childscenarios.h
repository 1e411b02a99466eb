#pragma once

// Scenarios that end the process, run in a child copy of the test program (the scenario
// named on the command line runs instead of the tests, see tests/support/childrun.h).

#include <QString>
#include <QStringList>

namespace talvex::testing {

inline constexpr char ChildScenarioOption[] = "--talvex-child-scenario=";

struct ChildResult
{
    bool started = false;
    bool crashed = false;
    int exitCode = -1;
};

// Starts this test program again with the scenario and waits for it.
ChildResult runChild(const QString &scenario);

} // namespace talvex::testing
