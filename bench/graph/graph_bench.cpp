// Speed of the graph window: the concentration map for the worked examples and a long
// profile (alone and inside the window, where events are served in time slices), the
// lateral concentration beside a plain loop over the same formula, the chart with a
// profile of a million points, and talvex-batch writing the map of a very strict MAC.
#include "graph/concentrationchart.h"
#include "graph/graphunit.h"
#include "map/mappicture.h"
#include "map/parallel.h"
#include "tests/support/batchprogram.h"
#include "tests/support/workedexamples.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

using namespace talvex;

// The worked examples, and the first one with a MAC ten times lower: a long, wide zone.
CalculationData Example(int which)
{
    switch (which) {
    case 1:
        return Calculated(testing::FirstExample);
    case 2:
        return Calculated(testing::SecondExample);
    case 3:
        return Calculated(testing::ThirdExample);
    default: {
        testing::WorkedExample e = testing::FirstExample;
        e.mac = 0.005f;
        return Calculated(e);
    }
    }
}

map::MapGeometry GeometryOf(const CalculationData &data)
{
    const int n = static_cast<int>(data.profile.size());
    return {n, map::LateralHalfWidth(data.profile, data.source.MAC, data.source.U).halfWidth};
}

void SetMapCounters(benchmark::State &state, const map::MapGeometry &g)
{
    const double points = double(g.profileLength - 1) * g.halfWidth;
    state.counters["width"] = g.width();
    state.counters["height"] = g.height();
    state.counters["lateral_per_s"] = benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate);
}

// Search, map, crosses, scales and legend, without a window, on every core.
void BM_MapDrawing(benchmark::State &state)
{
    const CalculationData data = Example(static_cast<int>(state.range(0)));
    const map::MapGeometry geometry = GeometryOf(data);
    QImage picture(geometry.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        const map::MapPicture map(data, GeometryOf(data));
        map.render(picture, QPoint(0, 0), map::WorkerThreads());
        benchmark::DoNotOptimize(picture.constBits());
    }
    SetMapCounters(state, geometry);
}
BENCHMARK(BM_MapDrawing)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->ArgName("example")->Unit(benchmark::kMillisecond);

// "Plot now!" in a shown window: the same work plus progress, event serving and preview.
void BM_WindowPlotNow(benchmark::State &state)
{
    const CalculationData data = Example(static_cast<int>(state.range(0)));
    TForm8 form(nullptr, data, [](const QString &) {});
    form.show();
    (void)QTest::qWaitForWindowExposed(&form);
    auto *plotNow = form.findChild<QPushButton *>(QStringLiteral("Button4"));
    for (auto _ : state)
        plotNow->click();
    SetMapCounters(state, GeometryOf(data));
}
BENCHMARK(BM_WindowPlotNow)->Arg(1)->Arg(4)->ArgName("example")->Unit(benchmark::kMillisecond);

// The map's inner loop alone: LateralConcentrationAt over every point of the first
// example's map, with the class of each value.
void BM_LateralConcentrationAt(benchmark::State &state)
{
    const CalculationData data = Example(1);
    const map::MapGeometry g = GeometryOf(data);
    const double per100 = map::MacPer100(data.source.MAC);
    WorkingValues working;
    for (auto _ : state) {
        int sum = 0;
        for (int y = 1; y <= g.halfWidth; ++y)
            for (int i = 1; i < g.profileLength; ++i)
                sum += map::ColourClass(
                    LateralConcentrationAt(float(y), float(i), data.profile[std::size_t(i)], data.source.U, working),
                    per100);
        benchmark::DoNotOptimize(sum);
    }
    SetMapCounters(state, g);
}
BENCHMARK(BM_LateralConcentrationAt)->Unit(benchmark::kMillisecond);

// The same formula written out in a plain loop, in long double, without the stored
// working values or the classes: the floor for the evaluation itself, for the maps that
// BM_MapDrawing draws.
void BM_PlainLateralLoop(benchmark::State &state)
{
    const CalculationData data = Example(static_cast<int>(state.range(0)));
    const map::MapGeometry g = GeometryOf(data);
    const long double u = data.source.U;
    for (auto _ : state) {
        float sum = 0;
        for (int y = 1; y <= g.halfWidth; ++y) {
            for (int i = 1; i < g.profileLength; ++i) {
                const long double q = static_cast<long double>(y) / i;
                const long double q2 = q * q;
                const long double s2 = 1 / ((1 + 28.2L * (u * u) * (q2 * q2)) * (1 + 8.4L * u * q2));
                sum += static_cast<float>(s2 * data.profile[std::size_t(i)]);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    SetMapCounters(state, g);
}
BENCHMARK(BM_PlainLateralLoop)->Arg(1)->Arg(4)->ArgName("example")->Unit(benchmark::kMillisecond);

// A profile of a million points, shaped like a real one.
CalculationData MillionPoints()
{
    CalculationData data = Example(1);
    const std::size_t n = 1'000'000;
    data.profile.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / 300000.0;
        data.profile[i] = static_cast<float>(data.results.Cm * t * std::exp(1 - t));
    }
    return data;
}

void BM_ChartFillMillionPoints(benchmark::State &state)
{
    const CalculationData data = MillionPoints();
    const NumberSeparators separators = SystemNumberSeparators();
    for (auto _ : state) {
        QCustomPlot chart;
        SetupConcentrationChart(chart, separators);
        FillConcentrationChart(chart, data);
        benchmark::DoNotOptimize(chart.graph(0)->dataCount());
    }
}
BENCHMARK(BM_ChartFillMillionPoints)->Unit(benchmark::kMillisecond);

// Filling plus the first full drawing of a 1000 x 600 chart, and a redraw after that
// (what a zoom or a window repaint costs).
void BM_ChartFirstPaintMillionPoints(benchmark::State &state)
{
    const CalculationData data = MillionPoints();
    const NumberSeparators separators = SystemNumberSeparators();
    for (auto _ : state) {
        QCustomPlot chart;
        chart.resize(1000, 600);
        SetupConcentrationChart(chart, separators);
        FillConcentrationChart(chart, data);
        chart.replot(QCustomPlot::rpImmediateRefresh);
        benchmark::DoNotOptimize(chart.toPixmap().cacheKey());
    }
}
BENCHMARK(BM_ChartFirstPaintMillionPoints)->Unit(benchmark::kMillisecond);

void BM_ChartReplotMillionPoints(benchmark::State &state)
{
    const CalculationData data = MillionPoints();
    QCustomPlot chart;
    chart.resize(1000, 600);
    SetupConcentrationChart(chart, SystemNumberSeparators());
    FillConcentrationChart(chart, data);
    for (auto _ : state)
        chart.replot(QCustomPlot::rpImmediateRefresh);
}
BENCHMARK(BM_ChartReplotMillionPoints)->Unit(benchmark::kMillisecond);

// The long case: the first example with MAC 0.0005 (a 47,500 x 8,930 pixel map at one
// metre per pixel), written by the batch tool as a user's script runs it:
// talvex-batch ... --map long.png. Wall time of the whole program, its peak memory (the
// child's largest resident set) and the size of the file.
void BM_BatchLongCaseMap(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.png"));
    testing::WorkedExample e = testing::FirstExample;
    e.mac = 0.0005f;
    QStringList arguments = testing::BatchArguments(e);
    arguments << QStringLiteral("--map") << path;

    std::vector<std::string> texts{TALVEX_BATCH_EXE};
    for (const QString &argument : arguments)
        texts.push_back(argument.toStdString());
    std::vector<char *> argv;
    for (std::string &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    long peakKiB = 0;
    for (auto _ : state) {
        pid_t child = 0;
        if (posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("talvex-batch could not be started");
            break;
        }
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("talvex-batch failed");
            break;
        }
        peakKiB = std::max(peakKiB, usage.ru_maxrss);
    }
    posix_spawn_file_actions_destroy(&quiet);
    state.counters["peak_MB"] = double(peakKiB) / 1024.0;
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_BatchLongCaseMap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
