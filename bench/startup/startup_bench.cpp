// Start-up as the user meets it, each program timed as a whole process from outside:
// - talvex-batch on the first worked example (no output option) and with --version,
//   against a program that starts and ends at once;
// - the window from the start of the program until its main window is mapped, against a
//   bare Qt Widgets window of the same size, and against that window with one label
//   (needs an X display: the script scripts/startup-bench.sh gives it a virtual one with a
//   window manager).
// Each iteration runs the program and its yardstick in turn, so the ratio holds when the
// machine's speed drifts; the counters give the medians of both and of the ratio.
#include "tests/support/scratchfolder.h"
#include "tests/support/workedexamples.h"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using Arguments = std::vector<std::string>;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// Starts the program with its output thrown away; returns its process id, or -1.
pid_t start(const Arguments &arguments, char **environment = environ)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The wall time of the program from its start to its end, in seconds; nullopt when it
// cannot be started or does not end with status 0.
std::optional<double> runToEnd(const Arguments &arguments)
{
    const Clock::time_point started = Clock::now();
    const pid_t pid = start(arguments);
    if (pid < 0)
        return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = secondsSince(started);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return seconds;
}

Arguments firstExampleArguments()
{
    const auto texts = talvex::testing::InputTexts(talvex::testing::FirstExample);
    const char *names[] = {"MAC", "H", "D", "dT", "M", "W0", "Xf", "A", "F", "U"};
    Arguments arguments{TALVEX_BATCH_EXE};
    for (std::size_t i = 0; i < texts.size(); ++i)
        arguments.push_back(std::string(names[i]) + "=" + texts[i]);
    return arguments;
}

// The times of a program and its yardstick, run in turn: the iteration's time is the
// program's, and the counters give the medians of both and of their ratio.
class PairedTimes
{
public:
    void add(benchmark::State &state, double program, double yardstick)
    {
        state.SetIterationTime(program);
        m_program.push_back(program);
        m_yardstick.push_back(yardstick);
        m_ratios.push_back(program / yardstick);
    }
    void report(benchmark::State &state) const
    {
        state.counters["median_ms"] = median(m_program) * 1e3;
        state.counters["yardstick_median_ms"] = median(m_yardstick) * 1e3;
        state.counters["ratio_median"] = median(m_ratios);
    }

private:
    std::vector<double> m_program, m_yardstick, m_ratios;
};

void compareWholeProcesses(benchmark::State &state, const Arguments &program, const Arguments &yardstick)
{
    PairedTimes times;
    for (auto _ : state) {
        const std::optional<double> a = runToEnd(program);
        const std::optional<double> b = runToEnd(yardstick);
        if (!a || !b) {
            state.SkipWithError("a program failed to run");
            return;
        }
        times.add(state, *a, *b);
    }
    times.report(state);
}

void BM_BatchFirstExampleVsTrivial(benchmark::State &state)
{
    compareWholeProcesses(state, firstExampleArguments(), {TALVEX_TRIVIAL_EXE});
}
BENCHMARK(BM_BatchFirstExampleVsTrivial)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_BatchVersionVsTrivial(benchmark::State &state)
{
    compareWholeProcesses(state, {TALVEX_BATCH_EXE, "--version"}, {TALVEX_TRIVIAL_EXE});
}
BENCHMARK(BM_BatchVersionVsTrivial)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// ---- The window ---------------------------------------------------------------------

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Watches the display for the first top-level window of a process to be mapped: every
// window created on the root is watched for its own map (with a window manager it is
// mapped inside the manager's frame), and the process is known by the _NET_WM_PID the
// toolkit sets on its windows.
class MapWatcher
{
public:
    MapWatcher()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        Reply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name), nullptr));
        if (atom)
            m_pidAtom = atom->atom;
        xcb_flush(m_connection);
    }
    ~MapWatcher() { xcb_disconnect(m_connection); }
    MapWatcher(const MapWatcher &) = delete;
    MapWatcher &operator=(const MapWatcher &) = delete;

    bool usable() const { return !xcb_connection_has_error(m_connection) && m_pidAtom != XCB_NONE; }

    // Waits until a window of `pid` is mapped; its size goes to `width` and `height`.
    // False when none is mapped within `timeout`.
    bool waitForMap(pid_t pid, std::chrono::milliseconds timeout, int &width, int &height)
    {
        const Clock::time_point deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            std::unique_ptr<xcb_generic_event_t, FreeDeleter> event(xcb_poll_for_event(m_connection));
            if (!event) {
                if (xcb_connection_has_error(m_connection))
                    return false;
                pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
                poll(&descriptor, 1, 5);
                continue;
            }
            const uint8_t type = event->response_type & 0x7f;
            xcb_window_t window = XCB_NONE;
            if (type == XCB_CREATE_NOTIFY) {
                const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event.get());
                if (created->override_redirect)
                    continue;
                const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(m_connection, created->window, XCB_CW_EVENT_MASK, &mask);
                // Mapped before the watch began?
                Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
                    m_connection, xcb_get_window_attributes(m_connection, created->window), nullptr));
                if (!attributes || attributes->map_state == XCB_MAP_STATE_UNMAPPED)
                    continue;
                window = created->window;
            } else if (type == XCB_MAP_NOTIFY) {
                const auto *mapped = reinterpret_cast<xcb_map_notify_event_t *>(event.get());
                if (mapped->override_redirect)
                    continue;
                window = mapped->window;
            } else {
                continue;
            }
            if (processOf(window) == pid) {
                Reply<xcb_get_geometry_reply_t> geometry(
                    xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
                width = geometry ? geometry->width : 0;
                height = geometry ? geometry->height : 0;
                return true;
            }
        }
        return false;
    }

    // Throws away the events of the windows of processes that have ended.
    void drain()
    {
        while (std::unique_ptr<xcb_generic_event_t, FreeDeleter>(xcb_poll_for_event(m_connection))) {
        }
    }

private:
    pid_t processOf(xcb_window_t window)
    {
        Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!property || xcb_get_property_value_length(property.get()) != 4)
            return -1;
        return static_cast<pid_t>(*static_cast<const uint32_t *>(xcb_get_property_value(property.get())));
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_pidAtom = XCB_NONE;
};

// The environment of a shown program: the display of this benchmark, the X11 platform of
// the toolkit, and a home and settings of its own, so that no setting of the user's
// changes what the window does at start-up.
class WindowEnvironment
{
public:
    WindowEnvironment()
    {
        for (char **entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (text.rfind("HOME=", 0) != 0 && text.rfind("XDG_", 0) != 0 && text.rfind("QT_QPA_PLATFORM=", 0) != 0)
                m_texts.push_back(text);
        }
        m_texts.push_back("HOME=" + m_home.path());
        m_texts.push_back("XDG_CONFIG_HOME=" + m_home.file("config"));
        m_texts.push_back("XDG_RUNTIME_DIR=" + m_home.path());
        m_texts.push_back("QT_QPA_PLATFORM=xcb");
        for (std::string &text : m_texts)
            m_pointers.push_back(text.data());
        m_pointers.push_back(nullptr);
    }
    char **get() { return m_pointers.data(); }

private:
    talvex::testing::ScratchFolder m_home;
    std::vector<std::string> m_texts;
    std::vector<char *> m_pointers;
};

// Starts the program and returns the seconds until its window is mapped; the program is
// then ended.
std::optional<double> startUntilMapped(MapWatcher &watcher, WindowEnvironment &environment, const Arguments &arguments,
                                       int &width, int &height)
{
    watcher.drain();
    const Clock::time_point started = Clock::now();
    const pid_t pid = start(arguments, environment.get());
    if (pid < 0)
        return std::nullopt;
    const bool mapped = watcher.waitForMap(pid, std::chrono::seconds(30), width, height);
    const double seconds = secondsSince(started);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!mapped)
        return std::nullopt;
    return seconds;
}

// `label`: the bare window shows one line of text, which starts the toolkit's font
// system as any window with text must (the main window's labels, menus and fields).
void compareWindows(benchmark::State &state, bool label)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display: run scripts/startup-bench.sh");
        return;
    }
    MapWatcher watcher;
    if (!watcher.usable()) {
        state.SkipWithError("cannot watch the X display");
        return;
    }
    WindowEnvironment environment;
    PairedTimes times;
    int width = 0, height = 0;
    for (auto _ : state) {
        const std::optional<double> a = startUntilMapped(watcher, environment, {TALVEX_WINDOW_EXE}, width, height);
        Arguments bare{TALVEX_BARE_WINDOW_EXE, std::to_string(width), std::to_string(height)};
        if (label)
            bare.push_back("Input values");
        int bareWidth = 0, bareHeight = 0;
        const std::optional<double> b =
            a ? startUntilMapped(watcher, environment, bare, bareWidth, bareHeight) : std::nullopt;
        if (!a || !b) {
            state.SkipWithError("a window was not mapped within 30 s");
            return;
        }
        times.add(state, *a, *b);
    }
    times.report(state);
    state.counters["width"] = width;
    state.counters["height"] = height;
}

void BM_WindowToMappedVsBareWindow(benchmark::State &state)
{
    compareWindows(state, false);
}
BENCHMARK(BM_WindowToMappedVsBareWindow)->UseManualTime()->Iterations(25)->Unit(benchmark::kMillisecond);

void BM_WindowToMappedVsBareWindowWithALabel(benchmark::State &state)
{
    compareWindows(state, true);
}
BENCHMARK(BM_WindowToMappedVsBareWindowWithALabel)->UseManualTime()->Iterations(25)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
