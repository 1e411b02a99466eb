/*
 * Runs a built batch program as a child process without a display, and turns a worked example's
 * argument texts into a Qt list. The child gets a copy of the system environment with the display
 * variables dropped. The caller's removals are applied before its settings, so a variable named in
 * both ends up set.
 */
#include "tests/support/batchprogram.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace talvex::testing {

QStringList BatchArguments(const WorkedExample &example)
{
    QStringList arguments;
    for (const std::string &argument : BatchArgumentTexts(example))
        arguments << QString::fromStdString(argument);
    return arguments;
}

QStringList LocaleVariables()
{
    return {QStringLiteral("LC_ALL"), QStringLiteral("LANG"), QStringLiteral("LC_NUMERIC"), QStringLiteral("LC_PAPER"),
            QStringLiteral("LANGUAGE")};
}

BatchProgramRun RunBatchProgram(const QString &program, const QStringList &arguments, const BatchEnvironment &changes)
{
    QProcess process;
    // The tool needs no display and sets up what it needs itself.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(name));
    for (const QString &name : changes.removed)
        environment.remove(name);
    for (const auto &[name, value] : changes.set)
        environment.insert(name, value);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // The wait is 300000 ms, five minutes. On timeout the process is killed and reaped, and a
    // default run is returned, whose status is -1.
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // A crash reports -1 rather than whatever exitCode holds.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

} // namespace talvex::testing
