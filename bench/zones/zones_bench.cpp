// Speed of the zones: polygonising the first worked example and the same stack with MAC
// 0.0005 (a zone some 47 km long, drawn at 3 m per pixel), by bisection and, for
// comparison, by walking each column as the map paints it; and writing each file format.
#include "tests/support/workedexamples.h"
#include "zones/placement.h"
#include "zones/zonefile.h"
#include "zones/zonegeometry.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace talvex;
using namespace talvex::zones;

const CalculationData &Example(float mac)
{
    static testing::FirstExampleByMac<CalculationData> calculated(testing::Calculated);
    return calculated(mac);
}

std::size_t Corners(const ZoneGeometry &zones)
{
    std::size_t corners = 0;
    for (const ZoneLevel &level : zones.levels) {
        for (const GridPolygon &polygon : level.polygons) {
            corners += polygon.shell.size();
            for (const GridRing &hole : polygon.holes)
                corners += hole.size();
        }
    }
    return corners;
}

double PeakResidentMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Polygonise(benchmark::State &state, float mac, ColumnSearch search)
{
    const CalculationData &data = Example(mac);
    ZoneGeometry zones;
    for (auto _ : state) {
        zones = ComputeZones(data, search);
        benchmark::DoNotOptimize(zones.levels.front().pointCount);
    }
    state.counters["profile_m"] = static_cast<double>(data.profile.size());
    state.counters["half_width_m"] = zones.halfWidth;
    state.counters["metres_per_pixel"] = zones.metresPerPoint;
    state.counters["map_points"] = double(zones.columns) * 2 * zones.rowsEachSide;
    state.counters["area_100_m2"] = zones.areaOf(zones.levels.front());
    state.counters["corners"] = static_cast<double>(Corners(zones));
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
}

void BM_FirstExample(benchmark::State &state)
{
    Polygonise(state, 0.05f, ColumnSearch::Fastest);
}
void BM_FirstExampleAsTheMapPaints(benchmark::State &state)
{
    Polygonise(state, 0.05f, ColumnSearch::AsTheMapPaints);
}
void BM_Mac0005(benchmark::State &state)
{
    Polygonise(state, 0.0005f, ColumnSearch::Fastest);
}
void BM_Mac0005AsTheMapPaints(benchmark::State &state)
{
    Polygonise(state, 0.0005f, ColumnSearch::AsTheMapPaints);
}

// The whole file of the first example (zones computed once), placed in Prague with the
// wind from the south-west; the time includes GDAL's own work and the rename.
void BM_WriteFile(benchmark::State &state)
{
    static const char *const Names[] = {"zones.geojson", "zones.gpkg", "zones.kml", "zones.dxf"};
    const float mac = state.range(1) == 0 ? 0.05f : 0.0005f;
    const CalculationData &data = Example(mac);
    const ZoneGeometry zones = ComputeZones(data);
    const auto folder = std::filesystem::temp_directory_path() / ("talvex-zones-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / Names[state.range(0)]).string();
    const Placement placement{GeoPosition{50.0875, 14.4213}, 225};
    for (auto _ : state)
        WriteZoneFile(path, *ZoneFormatOfPath(path), zones, data, placement);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    state.SetLabel(Names[state.range(0)]);
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_FirstExample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstExampleAsTheMapPaints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mac0005)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mac0005AsTheMapPaints)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteFile)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"format", "mac0005"})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
