// The site's field view on a large grid (2000 x 2000 receptors at 2 m, six stacks of the
// benchmark site): how long the window's event loop is held at a time while the view paints
// the whole grid, zooms in step by step to four pixels per receptor and is dragged around,
// and how long until every tile in view is painted with its isolines. Beside it, one tile
// painted by the view's painter against the plain per-pixel loop it must equal, at a zoomed
// out, a one-to-one and a zoomed in scale, and the isolines traced on the worker thread.
//
// Figures: longest_block_ms (the longest the event loop waited for one turn, wall time) and
// longest_block_cpu_ms (the GUI thread's own time in its longest turn), until_painted_ms,
// set_site_ms; pixels per second for the tiles.

#include "site/siteoutputs.h"
#include "siteview/fieldtiles.h"
#include "siteview/sitefieldcanvas.h"
#include "siteview/sitefieldview.h"
#include "tests/support/benchmarksite.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>

namespace {

using namespace talvex;

std::shared_ptr<const site::CalculatedSite> LargeSite()
{
    static const std::shared_ptr<const site::CalculatedSite> calculated = [] {
        auto made = std::make_shared<site::CalculatedSite>();
        site::PreparedSite &prepared = made->prepared;
        site::Site all = testing::BenchmarkSite();
        all.sources.resize(6);
        prepared.site = all;
        prepared.layers = site::LayersOf(prepared.site);
        prepared.wind = {site::DirectionsEvery(45), {3.0f}};
        prepared.grid = {-2000, -2000, 2, 2000, 2000};
        made->fields = site::ComputeSiteField(prepared.site, prepared.layers, prepared.wind, prepared.grid);
        for (std::size_t k = 0; k < prepared.layers.size(); ++k)
            made->summaries.push_back(
                site::SummaryOf(prepared.site, prepared.layers[k], made->fields[k], prepared.wind, prepared.grid));
        made->levels = site::DefaultLevels();
        made->systemName = "local metres";
        return made;
    }();
    return calculated;
}

// Serves the events until the view is painted, timing each turn of the loop; `start` runs
// first and counts as a turn of its own.
struct Turns
{
    double longestMs = 0;
    double longestCpuMs = 0; // the GUI thread's own time in that turn: what a loaded machine does not stretch
    double totalMs = 0;
};

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
Turns ServeUntilPainted(siteview::SiteFieldCanvas *field, const std::function<void()> &start)
{
    QElapsedTimer clock;
    clock.start();
    start();
    Turns turns;
    turns.longestMs = clock.nsecsElapsed() / 1e6;
    while (!field->isComplete() && clock.elapsed() < 120'000) {
        const qint64 before = clock.nsecsElapsed();
        const double cpuBefore = ThreadCpuMs();
        QCoreApplication::processEvents();
        const double turn = (clock.nsecsElapsed() - before) / 1e6;
        turns.longestMs = std::max(turns.longestMs, turn);
        turns.longestCpuMs = std::max(turns.longestCpuMs, ThreadCpuMs() - cpuBefore);
        if (turn < 0.2)
            QThread::usleep(500); // nothing to do yet: leave the cores to the isolines' thread
    }
    turns.totalMs = clock.nsecsElapsed() / 1e6;
    return turns;
}

void BM_ViewFirstPaint(benchmark::State &state)
{
    const auto site = LargeSite();
    Turns worst;
    double setSiteMs = 0;
    for (auto _ : state) {
        siteview::SiteFieldView view;
        view.resize(1200, 800);
        view.show();
        QCoreApplication::processEvents();
        const Turns turns = ServeUntilPainted(view.field(), [&] {
            QElapsedTimer clock;
            clock.start();
            view.setSite(site);
            setSiteMs = std::max(setSiteMs, clock.nsecsElapsed() / 1e6);
        });
        worst.longestMs = std::max(worst.longestMs, turns.longestMs);
        worst.longestCpuMs = std::max(worst.longestCpuMs, turns.longestCpuMs);
        worst.totalMs = std::max(worst.totalMs, turns.totalMs);
    }
    state.counters["receptors"] = static_cast<double>(site->prepared.grid.receptors());
    state.counters["set_site_ms"] = setSiteMs;
    state.counters["longest_block_ms"] = worst.longestMs;
    state.counters["longest_block_cpu_ms"] = worst.longestCpuMs;
    state.counters["until_painted_ms"] = worst.totalMs;
}
BENCHMARK(BM_ViewFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_ViewZoomAndDrag(benchmark::State &state)
{
    const auto site = LargeSite();
    double longest = 0;
    double longestCpu = 0;
    double slowestStep = 0;
    for (auto _ : state) {
        siteview::SiteFieldView view;
        view.resize(1200, 800);
        view.show();
        siteview::SiteFieldCanvas *field = view.field();
        QWidget *viewport = field->viewport();
        ServeUntilPainted(field, [&] { view.setSite(site); });
        const QPointF middle = QRectF(viewport->rect()).center();
        const auto record = [&](const Turns &turns) {
            longest = std::max(longest, turns.longestMs);
            longestCpu = std::max(longestCpu, turns.longestCpuMs);
            slowestStep = std::max(slowestStep, turns.totalMs);
        };
        while (field->scale() < 4) {
            record(ServeUntilPainted(field, [&] {
                QWheelEvent wheel(middle, viewport->mapToGlobal(middle), {}, QPoint(0, 120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(viewport, &wheel);
            }));
        }
        // Drag the ground around: each move a new strip of tiles.
        for (const QPoint by : {QPoint(-300, 0), QPoint(0, -300), QPoint(300, 200), QPoint(-250, 250)}) {
            record(ServeUntilPainted(field, [&] {
                const QPointF from = middle;
                const QPointF to = middle + QPointF(by);
                QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &press);
                QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                                 Qt::NoModifier);
                QApplication::sendEvent(viewport, &move);
                QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &release);
            }));
        }
    }
    state.counters["longest_block_ms"] = longest;
    state.counters["longest_block_cpu_ms"] = longestCpu;
    state.counters["slowest_step_until_painted_ms"] = slowestStep;
}
BENCHMARK(BM_ViewZoomAndDrag)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One 256 x 256 tile in the middle of the grid at 1/4, 1 and 4 pixels per receptor (the
// argument in quarters): the view's painter, which reads each receptor once.
siteview::FieldLayerView TileField(double scale)
{
    const auto &site = *LargeSite();
    return {&site.prepared.grid, &site.fields.front().value, site.prepared.layers.front().mac / 100, scale};
}

QPoint MiddleTile(double scale)
{
    const QSize canvas = siteview::CanvasSize(LargeSite()->prepared.grid, scale);
    return QPoint(canvas.width() / 2, canvas.height() / 2);
}

void BM_TilePainter(benchmark::State &state)
{
    const double scale = state.range(0) / 4.0;
    const siteview::FieldLayerView field = TileField(scale);
    QImage tile(256, 256, QImage::Format_RGB32);
    for (auto _ : state) {
        siteview::PaintFieldTile(tile, MiddleTile(scale), field);
        benchmark::DoNotOptimize(tile.bits());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_TilePainter)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// The same tile pixel by pixel, each evaluated alone (FieldPixel), which the painter equals.
void BM_TilePlainLoop(benchmark::State &state)
{
    const double scale = state.range(0) / 4.0;
    const siteview::FieldLayerView field = TileField(scale);
    const QPoint origin = MiddleTile(scale);
    QImage tile(256, 256, QImage::Format_RGB32);
    for (auto _ : state) {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                tile.setPixel(x, y, siteview::FieldPixel(origin.x() + x, origin.y() + y, field));
        benchmark::DoNotOptimize(tile.bits());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_TilePlainLoop)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// What the view's worker thread does for a layer before the isolines appear.
void BM_IsolinesTraced(benchmark::State &state)
{
    const auto &site = *LargeSite();
    std::size_t pieces = 0;
    for (auto _ : state) {
        const auto isolines = site::TraceIsolines(site::ShareOfMac(site.prepared.layers.front(), site.fields.front()),
                                                  site.prepared.grid, site.levels);
        pieces = siteview::CutIsolines(isolines).size();
    }
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_IsolinesTraced)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
