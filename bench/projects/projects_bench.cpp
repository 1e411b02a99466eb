// How long the project commands take as the project file grows: every store call reads
// and parses the whole file, and every save replaces it atomically (written, flushed to
// disk, renamed), so these are the figures a user with many projects feels.
#include "platform/profile/inifile.h"
#include "platform/registry/registry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char *const ValueNames[] = {"val_MAC", "val_H",  "val_D", "val_dT", "val_M",
                                  "val_W0",  "val_Xf", "val_A", "val_F",  "val_U"};

class Scratch
{
public:
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "talvex-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_dir = pattern;
    }
    ~Scratch() { fs::remove_all(m_dir); }
    std::string file(const char *name) const { return (m_dir / name).string(); }
    const fs::path &dir() const { return m_dir; }

private:
    fs::path m_dir;
};

// A project file with `count` projects of ten values, as the program writes them.
void writeProjects(const std::string &path, int count)
{
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < count; ++i) {
        out << "[Project " << i << "]\r\n";
        for (const char *name : ValueNames)
            out << name << "=12.345\r\n";
    }
}

std::vector<std::pair<std::string, std::string>> tenValues()
{
    std::vector<std::pair<std::string, std::string>> values;
    for (const char *name : ValueNames)
        values.emplace_back(name, "67.89");
    return values;
}

// The save dialog: the existence test, then one atomic write of ten values.
void BM_SaveProject(benchmark::State &state)
{
    Scratch scratch;
    const std::string path = scratch.file("talvex.PRJ");
    writeProjects(path, static_cast<int>(state.range(0)));
    talvex::profile::IniFile file(path);
    const auto values = tenValues();
    for (auto _ : state) {
        benchmark::DoNotOptimize(file.sectionExists("Project 0"));
        file.writeStrings("Project 0", values);
    }
}
BENCHMARK(BM_SaveProject)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

// The open dialog's list.
void BM_ListProjects(benchmark::State &state)
{
    Scratch scratch;
    const std::string path = scratch.file("talvex.PRJ");
    writeProjects(path, static_cast<int>(state.range(0)));
    const talvex::profile::IniFile file(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(file.readSections());
}
BENCHMARK(BM_ListProjects)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

// A load: the existence test and the ten value reads, the last project of the file.
void BM_LoadProject(benchmark::State &state)
{
    Scratch scratch;
    const std::string path = scratch.file("talvex.PRJ");
    const int count = static_cast<int>(state.range(0));
    writeProjects(path, count);
    const talvex::profile::IniFile file(path);
    const std::string section = "Project " + std::to_string(count - 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(file.sectionExists(section));
        for (const char *name : ValueNames)
            benchmark::DoNotOptimize(file.readString(section, name, "0"));
    }
}
BENCHMARK(BM_LoadProject)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

// The restore's registry read: open the key, size query, data query, close.
void BM_RegistryReadLastProject(benchmark::State &state)
{
    using namespace talvex::registry;
    Scratch scratch;
    ::setenv("XDG_CONFIG_HOME", scratch.dir().c_str(), 1);
    Key key = 0;
    if (createKey(CurrentUser, "Software\\Morvanek", 0, 0, ReadAccess | WriteAccess, &key, nullptr) != Success)
        std::abort();
    const std::string name = "Project 999";
    setValue(key, "talvex.prj", 0, TypeText, reinterpret_cast<const std::uint8_t *>(name.c_str()),
             static_cast<std::uint32_t>(name.size() + 1));
    closeKey(key);
    for (auto _ : state) {
        Key open = 0;
        openKey(CurrentUser, "Software\\Morvanek", 0, ReadAccess, &open);
        std::uint32_t size = 0;
        queryValue(open, "talvex.prj", nullptr, nullptr, nullptr, &size);
        std::string text(size, '\0');
        queryValue(open, "talvex.prj", nullptr, nullptr, reinterpret_cast<std::uint8_t *>(text.data()), &size);
        closeKey(open);
        benchmark::DoNotOptimize(text);
    }
    ::unsetenv("XDG_CONFIG_HOME");
}
BENCHMARK(BM_RegistryReadLastProject)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
