// The summed field of the fixed benchmark site (twenty stacks within two kilometres, a
// 201 x 201 grid at 20 m, 360 directions, two speeds): the library's tiles on every core
// against the plain loop that evaluates every contribution once on one thread; and the
// example site under docs/ from its file to its field.
//
// Both print the evaluations per second (receptors x sources x directions x speeds over
// the time); the library's run also prints the largest deviation from the plain loop
// (relative, within 1e-6 by its proof) and the process's peak resident memory.
//
// The city (2,000 stacks of three substances over 20 x 20 km, a 201 x 201 grid at 100 m,
// 360 directions, each layer at its method speeds): the library on the whole grid against
// the plain loop on a fixed sample (every 7th column of every 7th row, 841 receptors), both
// reporting the receptors they evaluated, so their times compare per receptor.
//
// The example site's checks: its six control points, and its protection zone (class 3, 8
// rhumbs, 89 points on the boundary), each timed on its own after the field.

#include "site/checkfiles.h"
#include "site/checkinputs.h"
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

// The library's field of a site on state.range(0) threads, timed.
template <class Inputs> std::vector<site::LayerField> TimedField(benchmark::State &state, const Inputs &in)
{
    std::vector<site::LayerField> field;
    for (auto _ : state) {
        field = site::ComputeSiteField(in.site, in.layers, in.wind, in.grid, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(field.front().value.data());
    }
    return field;
}

void BM_SiteField(benchmark::State &state)
{
    const BenchInputs &in = Inputs();
    const int threads = static_cast<int>(state.range(0));
    const std::vector<site::LayerField> field = TimedField(state, in);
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

// The example site calculated once, with its outline and points.
struct ExampleChecks
{
    site::SiteDocument document = site::ReadSiteDocument(std::string(TALVEX_DOCS_DIR) + "/example-site.gpkg");
    site::PreparedSite prepared = site::PrepareSite(document.sources, document.settings);
    std::vector<site::LayerField> field =
        site::ComputeSiteField(prepared.site, prepared.layers, prepared.wind, prepared.grid);
    std::vector<site::ControlPoint> points =
        site::ReadControlPoints(std::string(TALVEX_DOCS_DIR) + "/example-site-points.csv", document.systemWkt);
    site::Polygon outline =
        site::ReadPlantOutline(std::string(TALVEX_DOCS_DIR) + "/example-site-outline.geojson", document.systemWkt);
};

const ExampleChecks &Checks()
{
    static const ExampleChecks checks;
    return checks;
}

// Every point for every layer by the field's definition, on every core.
void BM_ExampleControlPoints(benchmark::State &state)
{
    const ExampleChecks &in = Checks();
    for (auto _ : state) {
        const auto result =
            site::EvaluateControlPoints(in.prepared.site, in.prepared.layers, in.prepared.wind, in.points);
        benchmark::DoNotOptimize(result.values.data());
    }
    state.counters["points"] = static_cast<double>(in.points.size());
}
BENCHMARK(BM_ExampleControlPoints)->Unit(benchmark::kMillisecond)->UseRealTime();

// The zones traced, the rhumbs placed and the boundary's points evaluated.
void BM_ExampleProtectionZone(benchmark::State &state)
{
    const ExampleChecks &in = Checks();
    site::ProtectionZoneSettings settings;
    settings.zoneClass = 3;
    std::size_t boundary = 0;
    for (auto _ : state) {
        const auto zone = site::ComputeProtectionZone(in.prepared.site, in.prepared.layers, in.prepared.wind,
                                                      in.prepared.grid, in.field, in.outline, settings);
        boundary = zone.boundary.points.size();
        benchmark::DoNotOptimize(zone.rhumbs.data());
    }
    state.counters["boundary_points"] = static_cast<double>(boundary);
}
BENCHMARK(BM_ExampleProtectionZone)->Unit(benchmark::kMillisecond)->UseRealTime();

struct CityInputs
{
    site::Site site = testing::CitySite();
    std::vector<site::Layer> layers = testing::CityLayers(site);
    site::WindSet wind = testing::CityWind();
    site::Grid grid = testing::CityGrid();
    static constexpr int SampleEvery = 7;
    // The sample's receptors are the grid's own: (xMin + 7 i step, yMin + 7 j step).
    site::Grid sample{grid.xMin, grid.yMin, grid.step *SampleEvery, (grid.columns - 1) / SampleEvery + 1,
                      (grid.rows - 1) / SampleEvery + 1};
    std::optional<std::vector<site::LayerField>> plain; // the plain loop's sample, when it ran
};

CityInputs &City()
{
    static CityInputs inputs;
    return inputs;
}

void BM_CityPlainLoop(benchmark::State &state)
{
    CityInputs &in = City();
    for (auto _ : state) {
        in.plain = site::NaiveSiteField(in.site, in.layers, in.wind, in.sample);
        benchmark::DoNotOptimize(in.plain->front().value.data());
    }
    state.counters["receptors"] = static_cast<double>(in.sample.receptors());
}
BENCHMARK(BM_CityPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

// With one thread for the comparison per receptor, and on both cores for the city's time.
// The largest deviation is taken over the sample when the plain loop ran first.
void BM_CityField(benchmark::State &state)
{
    const CityInputs &in = City();
    const std::vector<site::LayerField> field = TimedField(state, in);
    state.counters["receptors"] = static_cast<double>(in.grid.receptors());
    if (const auto &plain = in.plain) {
        double deviation = 0;
        for (std::size_t layer = 0; layer < field.size(); ++layer) {
            for (int j = 0; j < in.sample.rows; ++j) {
                for (int i = 0; i < in.sample.columns; ++i) {
                    const double expected = (*plain)[layer].value[static_cast<std::size_t>(j * in.sample.columns + i)];
                    const double value = field[layer].value[static_cast<std::size_t>(j * CityInputs::SampleEvery)
                                                                * static_cast<std::size_t>(in.grid.columns)
                                                            + static_cast<std::size_t>(i * CityInputs::SampleEvery)];
                    const double difference = std::fabs(value - expected);
                    if (difference > 1e-12)
                        deviation = std::max(deviation, difference / std::fabs(expected));
                }
            }
        }
        state.counters["largest_relative_deviation"] = deviation;
    }
}
BENCHMARK(BM_CityField)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
