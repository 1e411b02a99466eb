#pragma once

// Running the built talvex-batch as a user would, for the suites of the outputs it writes
// (pictures, report, zones): without a display or any toolkit setting of the test's own.

#include "tests/support/workedexamples.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace talvex::testing {

// The ten NAME=VALUE arguments of a worked example.
QStringList BatchArguments(const WorkedExample &example);

struct BatchProgramRun
{
    int status = -1; // the exit status; -1 when the program crashed or did not end in time
    QString out;
    QString err;
};

// What a run changes in the test's environment besides leaving out the display and the
// toolkit's platform: the variables removed, then those set.
struct BatchEnvironment
{
    QStringList removed;
    QList<std::pair<QString, QString>> set;
};

// The locale's variables, for a run in the C locale unless BatchEnvironment::set names
// another.
QStringList LocaleVariables();

// Runs the program at `program` with `arguments`, waiting at most five minutes.
BatchProgramRun RunBatchProgram(const QString &program, const QStringList &arguments,
                                const BatchEnvironment &changes = {});

} // namespace talvex::testing
