#include "tests/support/batchprogram.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace talvex::testing {

QStringList BatchArguments(const WorkedExample &example)
{
    const std::array<std::string, InputFieldCount> texts = InputTexts(example);
    QStringList arguments;
    for (std::size_t i = 0; i < InputFieldCount; ++i)
        arguments << QString::fromLatin1(InputFieldNames[i]) + QLatin1Char('=') + QString::fromStdString(texts[i]);
    return arguments;
}

BatchProgramRun RunBatchProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // The tool needs no display and sets up what it needs itself.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(name));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

} // namespace talvex::testing
