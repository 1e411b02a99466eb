// talvex-batch --cases with 10,000 generated cases, timed as a whole process from outside
// (start, reading the file, calculating, writing the rows), against the sum of the same
// cases' calculation times in this process divided by the cores the tool uses. The
// counters give the median of the process, that yardstick and their ratio. The yardstick
// is taken both ways a case can watch for floating-point faults: once at its end, as the
// tool does, and after every step, the plain form that gives the same rows (see BatchCases
// in the tool's suite); the `_each_step` counters compare with the latter. On a machine
// busy with other work the process does not get every core, so the counters also compare
// the CPU time the process used with the sum itself: that ratio shows the tool's own
// overhead whatever else runs.
#include "batchoutput/batchoutput.h"
#include "calc/inputvalidation.h"
#include "cli/batch.h"
#include "tests/support/scratchfolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using Texts = std::array<std::string, talvex::InputFieldCount>;

constexpr int CaseCount = 10'000;

// Variations of the first worked example: every case rises above MAC and falls below it
// again within a few kilometres, as a sweep of real stacks does.
std::vector<Texts> generatedCases()
{
    std::vector<Texts> cases;
    for (int i = 0; i < CaseCount; ++i) {
        cases.push_back({std::to_string(0.03 + 0.00002 * (i % 1000)), std::to_string(40 + i % 21), "2",
                         std::to_string(80 + i % 41), std::to_string(15 + i % 11), "10", "1", "200", "1",
                         std::to_string(2 + 0.1 * (i % 21))});
    }
    return cases;
}

std::string casesCsv(const std::vector<Texts> &cases)
{
    std::string csv = "name";
    for (const char *name : talvex::InputFieldNames)
        csv += std::string(",") + name;
    csv += '\n';
    for (std::size_t i = 0; i < cases.size(); ++i) {
        csv += "case " + std::to_string(i);
        for (const std::string &text : cases[i])
            csv += ',' + text;
        csv += '\n';
    }
    return csv;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

struct ToolTimes
{
    double wall = -1; // negative when the tool failed
    double cpu = 0;   // user and system time of all its threads
};

double seconds(const timeval &time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

// The wall and CPU time of the tool on the cases file, in seconds.
ToolTimes runTool(const std::string &casesPath, const std::string &resultsPath)
{
    std::vector<std::string> words = {TALVEX_BATCH_EXE, "--cases", casesPath, "--results", resultsPath};
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const Clock::time_point started = Clock::now();
    pid_t pid = -1;
    const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned)
        return {};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return {wall, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// A stream that drops the log lines, as the tool does for each case.
class DiscardBuffer : public std::streambuf
{
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char *, std::streamsize count) override { return count; }
};

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The sum of the cases' calculation times in this process, one after the other, in
// seconds of this thread's CPU time: what they take on a core of their own, however busy
// the machine is.
double calculationTimeSum(const std::vector<Texts> &cases, talvex::FaultChecks checks)
{
    DiscardBuffer discard;
    std::ostream log(&discard);
    std::ostringstream messages;
    const double started = threadCpuSeconds();
    for (const Texts &texts : cases) {
        talvex::BatchCalculation calculation;
        calculation.inputTexts = texts;
        benchmark::DoNotOptimize(talvex::calculateCase(calculation, log, messages, checks));
        benchmark::DoNotOptimize(calculation.data.profile.data());
    }
    return threadCpuSeconds() - started;
}

void BM_TenThousandCasesVsCalculationPerCore(benchmark::State &state)
{
    const std::vector<Texts> cases = generatedCases();
    const talvex::testing::ScratchFolder scratch;
    const std::string casesPath = scratch.file("cases.csv");
    talvex::testing::writeFile(casesPath, casesCsv(cases));
    const double cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<double> process, perCore, ratios, cpuRatios, perCoreEachStep, ratiosEachStep;
    for (auto _ : state) {
        const ToolTimes tool = runTool(casesPath, scratch.file("results.csv"));
        if (tool.wall < 0) {
            state.SkipWithError("talvex-batch --cases failed");
            return;
        }
        const double sum = calculationTimeSum(cases, talvex::FaultChecks::OnceAtEnd);
        const double sumEachStep = calculationTimeSum(cases, talvex::FaultChecks::EachStep);
        state.SetIterationTime(tool.wall);
        process.push_back(tool.wall);
        perCore.push_back(sum / cores);
        ratios.push_back(tool.wall / (sum / cores));
        cpuRatios.push_back(tool.cpu / sum);
        perCoreEachStep.push_back(sumEachStep / cores);
        ratiosEachStep.push_back(tool.wall / (sumEachStep / cores));
    }
    state.counters["cases"] = CaseCount;
    state.counters["cores"] = cores;
    state.counters["process_median_ms"] = median(process) * 1e3;
    state.counters["calc_sum_per_core_median_ms"] = median(perCore) * 1e3;
    state.counters["ratio_median"] = median(ratios);
    state.counters["cpu_ratio_median"] = median(cpuRatios);
    state.counters["calc_sum_per_core_each_step_median_ms"] = median(perCoreEachStep) * 1e3;
    state.counters["ratio_each_step_median"] = median(ratiosEachStep);
}
BENCHMARK(BM_TenThousandCasesVsCalculationPerCore)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
