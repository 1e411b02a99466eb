#pragma once

// Running the built talvex-batch as a user would, for the suites of the outputs it writes
// (pictures, report, zones): without a display or any toolkit setting of the test's own.

#include "tests/support/workedexamples.h"

#include <QString>
#include <QStringList>

namespace talvex::testing {

// The ten NAME=VALUE arguments of a worked example.
QStringList BatchArguments(const WorkedExample &example);

struct BatchProgramRun
{
    int status = -1; // the exit status; -1 when the program crashed or did not end in time
    QString out;
    QString err;
};

// Runs the program at `program` with `arguments`, waiting at most five minutes.
BatchProgramRun RunBatchProgram(const QString &program, const QStringList &arguments);

} // namespace talvex::testing
