// Entry for benchmarks that build widgets or pictures: one QApplication, the offscreen
// platform unless the caller chose another, and the dialog hooks on, so a box that a
// measured command would show is answered instead of waiting for a person.
#include "platform/dialogs/dialogs.h"

#include <QApplication>

#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    talvex::dialogs::testing::enable();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
