// How long the project commands take as the project file and the registry store grow:
// every command reads its file once, and every save replaces it atomically (written,
// flushed to disk, renamed), so these are the figures a user with many projects feels.
// The registry cases also report the peak memory of a process that does nothing but one
// restore (or one save of the project opened last): the whole process, and what the work
// added to it.
#include "platform/atomicfile/atomicfile.h"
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

// One key so deep that its file reaches the 64 MiB bound: about 33.5 million levels.
std::string deepestKey()
{
    const std::size_t bound = talvex::atomicfile::StoreSizeLimit;
    const std::string tail = "]\r\n\"v\"=\"x\"\r\n\r\n" + std::string(Remembered);
    std::string text = Header;
    text.reserve(bound);
    text += "[HKEY_CURRENT_USER";
    while (text.size() + 2 + tail.size() <= bound)
        text += "\\k";
    return text + tail;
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

// The save of the project opened last, as the open dialog makes it: create (open) the
// key, write the value, close.
void rememberProject(const std::string &name)
{
    using namespace talvex::registry;
    Key key = 0;
    if (createKey(CurrentUser, "Software\\Morvanek", 0, OptionNonVolatile, ReadAccess | WriteAccess, &key, nullptr)
            != Success
        || setValue(key, "talvex.prj", 0, TypeText, reinterpret_cast<const std::uint8_t *>(name.c_str()),
                    static_cast<std::uint32_t>(name.size() + 1))
               != Success)
        std::abort();
    closeKey(key);
}

struct Peak
{
    double totalMegabytes = 0; // the whole process at its peak
    double addedMegabytes = 0; // above what it held before the work
};

long maxResidentKilobytes()
{
    rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Peak memory of a fresh process that does nothing but `work` once.
template <typename Work> Peak peakOf(const Work &work)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        std::abort();
    const pid_t child = ::fork();
    if (child == 0) {
        const long before = maxResidentKilobytes();
        work();
        const long figures[2] = {maxResidentKilobytes(), before};
        [[maybe_unused]] const auto written = ::write(pipe[1], figures, sizeof figures);
        ::_exit(0);
    }
    long figures[2] = {};
    [[maybe_unused]] const auto got = ::read(pipe[0], figures, sizeof figures);
    ::waitpid(child, nullptr, 0);
    ::close(pipe[0]);
    ::close(pipe[1]);
    return {static_cast<double>(figures[0]) / 1024.0, static_cast<double>(figures[0] - figures[1]) / 1024.0};
}

// A store file in a scratch configuration folder, for as long as the object lives.
class StoreFile
{
public:
    explicit StoreFile(const std::string &store)
        : m_size(store.size())
    {
        ::setenv("XDG_CONFIG_HOME", m_scratch.path().c_str(), 1);
        fs::create_directories(m_scratch.file("talvex"));
        std::ofstream(m_scratch.file("talvex/registry.reg"), std::ios::binary) << store;
    }
    ~StoreFile() { ::unsetenv("XDG_CONFIG_HOME"); }

    void report(benchmark::State &state, const Peak &peak) const
    {
        state.counters["file_KB"] = static_cast<double>(m_size) / 1024.0;
        state.counters["peak_MB"] = peak.totalMegabytes;
        state.counters["added_MB"] = peak.addedMegabytes;
    }

private:
    Scratch m_scratch;
    std::size_t m_size;
};

void restoreFrom(benchmark::State &state, const std::string &store)
{
    const StoreFile file(store);
    for (auto _ : state) {
        if (readLastProject() != std::string("Project 999\0", 12))
            std::abort();
    }
    file.report(state, peakOf([] { readLastProject(); }));
}

void rememberIn(benchmark::State &state, const std::string &store)
{
    const StoreFile file(store);
    int round = 0;
    for (auto _ : state)
        rememberProject("Project " + std::to_string(100 + round++ % 900));
    file.report(state, peakOf([] { rememberProject("Project 998"); }));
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

// A hostile store at the size bound: start-up reads it, and remembering a project
// rewrites it whole.
void BM_RestoreKeyAtTheSizeBound(benchmark::State &state)
{
    restoreFrom(state, deepestKey());
}
BENCHMARK(BM_RestoreKeyAtTheSizeBound)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RememberSmallRegistry(benchmark::State &state)
{
    rememberIn(state, std::string(Header) + Remembered);
}
BENCHMARK(BM_RememberSmallRegistry)->Unit(benchmark::kMillisecond);

void BM_RememberBesideKeyAtTheSizeBound(benchmark::State &state)
{
    rememberIn(state, deepestKey());
}
BENCHMARK(BM_RememberBesideKeyAtTheSizeBound)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
