// The summed field of the fixed benchmark site (twenty stacks within two kilometres, a
// 201 x 201 grid at 20 m, 360 directions, two speeds): the library's tiles on every core
// against the plain loop that evaluates every contribution once on one thread; and the
// example site under docs/ from its file to its field.
//
// Both print the evaluations per second (receptors x sources x directions x speeds over
// the time); the library's run also prints the largest deviation from the plain loop
// (relative, within 1e-6 by its proof) and the process's peak resident memory.

#include "site/sitedocument.h"
#include "site/sitefield.h"
#include "site/sitesettings.h"
#include "tests/support/benchmarksite.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using namespace talvex;

struct BenchInputs
{
    site::Site site = testing::BenchmarkSite();
    site::WindSet wind = testing::BenchmarkWind();
    site::Grid grid = testing::BenchmarkGrid();
    std::vector<site::Layer> layers = site::LayersOf(site);
    double evaluations() const
    {
        return static_cast<double>(grid.receptors()) * static_cast<double>(site.sources.size())
               * static_cast<double>(wind.directions.size()) * static_cast<double>(wind.speeds.size());
    }
};

const BenchInputs &Inputs()
{
    static const BenchInputs inputs;
    return inputs;
}

// The plain loop's field, kept from its benchmark (which runs first) for the comparison.
std::optional<std::vector<site::LayerField>> &PlainFieldKept()
{
    static std::optional<std::vector<site::LayerField>> field;
    return field;
}

const std::vector<site::LayerField> &PlainField()
{
    auto &kept = PlainFieldKept();
    if (!kept)
        kept = site::NaiveSiteField(Inputs().site, Inputs().layers, Inputs().wind, Inputs().grid);
    return *kept;
}

double PeakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_SitePlainLoop(benchmark::State &state)
{
    const BenchInputs &in = Inputs();
    for (auto _ : state) {
        PlainFieldKept() = site::NaiveSiteField(in.site, in.layers, in.wind, in.grid);
        benchmark::DoNotOptimize(PlainFieldKept()->front().value.data());
    }
    state.counters["evaluations_per_s"] =
        benchmark::Counter(in.evaluations() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SitePlainLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SiteField(benchmark::State &state)
{
    const BenchInputs &in = Inputs();
    const int threads = static_cast<int>(state.range(0));
    std::vector<site::LayerField> field;
    for (auto _ : state) {
        field = site::ComputeSiteField(in.site, in.layers, in.wind, in.grid, threads);
        benchmark::DoNotOptimize(field.front().value.data());
    }
    state.counters["evaluations_per_s"] =
        benchmark::Counter(in.evaluations() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["evaluations_per_s_per_core"] = benchmark::Counter(
        in.evaluations() * static_cast<double>(state.iterations()) / threads, benchmark::Counter::kIsRate);
    double deviation = 0;
    const auto &plain = PlainField();
    for (std::size_t k = 0; k < field.front().value.size(); ++k) {
        const double expected = plain.front().value[k];
        const double difference = std::fabs(field.front().value[k] - expected);
        if (difference > 1e-12)
            deviation = std::max(deviation, difference / std::fabs(expected));
    }
    state.counters["largest_relative_deviation"] = deviation;
    state.counters["peak_resident_MB"] = PeakResidentMegabytes();
}
BENCHMARK(BM_SiteField)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The example site under docs/ as a new user first calculates it: read with its stored
// settings, prepared, and its field computed on every core, as talvex-batch --site does.
void BM_ExampleSite(benchmark::State &state)
{
    const std::string path = std::string(TALVEX_DOCS_DIR) + "/example-site.gpkg";
    std::size_t receptors = 0;
    for (auto _ : state) {
        site::SiteDocument document = site::ReadSiteDocument(path);
        const site::PreparedSite prepared = site::PrepareSite(std::move(document.sources), document.settings);
        const auto field = site::ComputeSiteField(prepared.site, prepared.layers, prepared.wind, prepared.grid);
        benchmark::DoNotOptimize(field.front().value.data());
        receptors = prepared.grid.receptors();
    }
    state.counters["receptors"] = static_cast<double>(receptors);
}
BENCHMARK(BM_ExampleSite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
