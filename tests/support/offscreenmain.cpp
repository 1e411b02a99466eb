// The one entry of the suites and benchmarks that build widgets or pictures: the
// offscreen platform unless the caller chose another, one application object for the
// whole run, the dialog test hooks on (so no modal box ever waits for a person), a
// suite's child run when this process is one, then the tests or the benchmarks.
//
// tests/support/CMakeLists.txt builds it once for each kind of run: GoogleTest or Google
// Benchmark (TALVEX_BENCHMARK_RUNNER), under a plain QApplication or the program's own
// application object (TALVEX_PROGRAM_APPLICATION), whose general error box catches what
// leaves a handler exactly as in the program.
#include "platform/dialogs/dialogs.h"
#include "tests/support/childrun.h"

#include <QApplication>
#include <QString>

#if defined(TALVEX_PROGRAM_APPLICATION)
#include "app/talvexapplication.h"
#endif

#if defined(TALVEX_BENCHMARK_RUNNER)
#include <benchmark/benchmark.h>

#include <cstdio>
#else
#include <gtest/gtest.h>
#endif

namespace talvex::testing {
namespace {

ChildRunFunction &childRun()
{
    static ChildRunFunction run = nullptr;
    return run;
}

#if defined(TALVEX_PROGRAM_APPLICATION)
using Application = TalvexApplication;
#else
using Application = QApplication;
#endif

#if defined(TALVEX_BENCHMARK_RUNNER)
// The offscreen platform warns on every fixed-size window; the figures matter here.
void quietOffscreenWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtWarningMsg || !message.contains(QStringLiteral("propagateSizeHints")))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

int runAll(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
#else
int runAll(int &argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
#endif

// The suite's child run, or -1 when there is none.
int runChildIfAsked(int argc, char **argv)
{
    return childRun() ? childRun()(argc, argv) : -1;
}

} // namespace

ChildRun::ChildRun(ChildRunFunction run)
{
    childRun() = run;
}

} // namespace talvex::testing

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#if defined(TALVEX_BENCHMARK_RUNNER)
    qInstallMessageHandler(talvex::testing::quietOffscreenWarnings);
#endif
    talvex::testing::Application app(argc, argv);
    talvex::dialogs::testing::enable();
    if (const int status = talvex::testing::runChildIfAsked(argc, argv); status >= 0)
        return status;
    return talvex::testing::runAll(argc, argv);
}
