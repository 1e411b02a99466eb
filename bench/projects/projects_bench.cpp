// How long the project commands take as the project file and the registry store grow:
// every command reads its file once, and every save replaces it atomically (written,
// flushed to disk, renamed), so these are the figures a user with many projects feels.
// The start-up restore cases also report the peak memory of a process that does nothing
// but that restore.
#include "platform/registry/registry.h"
#include "projectformat/projectformat.h"
#include "tests/support/scratchfolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using talvex::ProjectFile;
using talvex::ProjectTexts;

namespace {

using Scratch = talvex::testing::ScratchFolder;

// A project file with `count` projects of ten values, as the program writes them.
void writeProjects(const std::string &path, int count)
{
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < count; ++i) {
        out << "[Project " << i << "]\r\n";
        for (const char *name : talvex::ProjectValueNames)
            out << name << "=12.345\r\n";
    }
}

ProjectFile readProjects(const std::string &path)
{
    talvex::atomicfile::FileError error;
    ProjectFile file = ProjectFile::read(path, error);
    if (error)
        std::abort();
    return file;
}

// The save dialog: the existence test, then one atomic write of ten values.
void BM_SaveProject(benchmark::State &state)
{
    Scratch scratch;
    const std::string path = scratch.file("talvex.PRJ");
    writeProjects(path, static_cast<int>(state.range(0)));
    ProjectTexts texts;
    texts.fill("67.89");
    for (auto _ : state) {
        benchmark::DoNotOptimize(readProjects(path).holds("Project 0"));
        talvex::SaveProject(path, "Project 0", texts);
    }
}
BENCHMARK(BM_SaveProject)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The open dialog's list, without the widget (bench_open_project has it).
void BM_ListProjects(benchmark::State &state)
{
    Scratch scratch;
    const std::string path = scratch.file("talvex.PRJ");
    writeProjects(path, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto names = readProjects(path).names();
        if (names.size() != static_cast<std::size_t>(state.range(0)))
            std::abort();
    }
}
BENCHMARK(BM_ListProjects)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A load: the existence test and the ten values of the file's last project.
void BM_LoadProject(benchmark::State &state)
{
    Scratch scratch;
    const std::string path = scratch.file("talvex.PRJ");
    const int count = static_cast<int>(state.range(0));
    writeProjects(path, count);
    const std::string section = "Project " + std::to_string(count - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(readProjects(path).project(section));
}
BENCHMARK(BM_LoadProject)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// --- The registry at start-up ------------------------------------------------------

constexpr char Header[] = "Windows Registry Editor Version 5.00\r\n\r\n";
constexpr char Remembered[] = "[HKEY_CURRENT_USER\\Software\\Morvanek]\r\n\"talvex.prj\"=\"Project 999\"\r\n\r\n";

// 16,000 keys beside the one the restore reads (about 650 KB).
std::string manyKeys()
{
    std::string text = Header;
    for (int i = 0; i < 16000; ++i)
        text += "[HKEY_CURRENT_USER\\Software\\Vendor " + std::to_string(i % 40) + "\\Product " + std::to_string(i)
                + "]\r\n\"v\"=\"x\"\r\n\r\n";
    return text + Remembered;
}

// One key 200,000 levels deep beside it (about 400 KB).
std::string deepKey()
{
    std::string text = Header;
    text += "[HKEY_CURRENT_USER";
    for (int level = 0; level < 200000; ++level)
        text += "\\k";
    return text + "]\r\n\"v\"=\"x\"\r\n\r\n" + Remembered;
}

// The restore's registry read, as TRegistry makes it: open the key, ask the value's size,
// read it, close.
std::string readLastProject()
{
    using namespace talvex::registry;
    Key key = 0;
    if (openKey(CurrentUser, "Software\\Morvanek", 0, ReadAccess, &key) != Success)
        std::abort();
    std::uint32_t size = 0;
    queryValue(key, "talvex.prj", nullptr, nullptr, nullptr, &size);
    std::string text(size, '\0');
    queryValue(key, "talvex.prj", nullptr, nullptr, reinterpret_cast<std::uint8_t *>(text.data()), &size);
    closeKey(key);
    return text;
}

// Peak memory, in MB, of a fresh process that does one restore from the store at hand.
double restorePeakMegabytes()
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        std::abort();
    const pid_t child = ::fork();
    if (child == 0) {
        readLastProject();
        rusage usage = {};
        ::getrusage(RUSAGE_SELF, &usage);
        const long kilobytes = usage.ru_maxrss;
        [[maybe_unused]] const auto written = ::write(pipe[1], &kilobytes, sizeof kilobytes);
        ::_exit(0);
    }
    long kilobytes = 0;
    [[maybe_unused]] const auto got = ::read(pipe[0], &kilobytes, sizeof kilobytes);
    ::waitpid(child, nullptr, 0);
    ::close(pipe[0]);
    ::close(pipe[1]);
    return static_cast<double>(kilobytes) / 1024.0;
}

void restoreFrom(benchmark::State &state, const std::string &store)
{
    Scratch scratch;
    ::setenv("XDG_CONFIG_HOME", scratch.path().c_str(), 1);
    fs::create_directories(scratch.file("talvex"));
    std::ofstream(scratch.file("talvex/registry.reg"), std::ios::binary) << store;
    for (auto _ : state) {
        if (readLastProject() != std::string("Project 999\0", 12))
            std::abort();
    }
    state.counters["file_KB"] = static_cast<double>(store.size()) / 1024.0;
    state.counters["peak_MB"] = restorePeakMegabytes();
    ::unsetenv("XDG_CONFIG_HOME");
}

void BM_RestoreSmallRegistry(benchmark::State &state)
{
    restoreFrom(state, std::string(Header) + Remembered);
}
BENCHMARK(BM_RestoreSmallRegistry)->Unit(benchmark::kMicrosecond);

void BM_Restore16000Keys(benchmark::State &state)
{
    restoreFrom(state, manyKeys());
}
BENCHMARK(BM_Restore16000Keys)->Unit(benchmark::kMillisecond);

void BM_RestoreKey200000LevelsDeep(benchmark::State &state)
{
    restoreFrom(state, deepKey());
}
BENCHMARK(BM_RestoreKey200000LevelsDeep)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
