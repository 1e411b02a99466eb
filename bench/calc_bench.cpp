// Speed of the calculation core: the chain, the profile and the general number format.
#include "calc/mathunit.h"
#include "calc/numbertext.h"
#include "tests/support/workedexamples.h"

#include <benchmark/benchmark.h>

namespace {

talvex::SourceParameters firstExample()
{
    return talvex::testing::SourceOf(talvex::testing::FirstExample);
}

// Each calculation is timed both ways it can watch for floating-point faults: argument 0
// tests the status flags after every step (the plain form), 1 once at the end (what the
// program does; the same results, see CalculationFaults in the calculation's suite).
talvex::FaultChecks faultChecksOf(const benchmark::State &state)
{
    return state.range(0) == 0 ? talvex::FaultChecks::EachStep : talvex::FaultChecks::OnceAtEnd;
}

void BM_CalculateCharacteristics(benchmark::State &state)
{
    const talvex::SourceParameters s = firstExample();
    talvex::DispersionResults r;
    const talvex::FaultChecks checks = faultChecksOf(state);
    for (auto _ : state) {
        talvex::CalculateCharacteristics(s, r, {}, '.', checks);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_CalculateCharacteristics)->ArgName("once_at_end")->Arg(0)->Arg(1);

// The whole Calculate of the first worked example without windows: chain, profile of
// 2270 elements and the log texts.
void BM_RunCalculationFirstExample(benchmark::State &state)
{
    talvex::CalculationData data;
    data.source = firstExample();
    std::size_t lines = 0;
    const talvex::LogSink log = [&](const std::string &) { ++lines; };
    const talvex::FaultChecks checks = faultChecksOf(state);
    for (auto _ : state) {
        talvex::RunCalculation(data, log, '.', checks);
        benchmark::DoNotOptimize(data.profile.data());
    }
    state.counters["elements"] = static_cast<double>(data.profile.size());
}
BENCHMARK(BM_RunCalculationFirstExample)->ArgName("once_at_end")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A profile that runs to the distance limit: 1,000,001 elements.
void BM_ProfileOfOneMillionElements(benchmark::State &state)
{
    talvex::CalculationData data;
    data.source = firstExample();
    data.source.MAC = 1e-9f; // stays above MAC to the limit
    talvex::CalculateCharacteristics(data.source, data.results, {}, '.');
    const talvex::FaultChecks checks = faultChecksOf(state);
    for (auto _ : state) {
        talvex::BuildConcentrationProfile(data.source, data.results, data.working, data.profile, checks);
        benchmark::DoNotOptimize(data.profile.data());
    }
    state.counters["elements"] = static_cast<double>(data.profile.size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.profile.size()));
}
BENCHMARK(BM_ProfileOfOneMillionElements)->ArgName("once_at_end")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FormatGeneralOneMillionValues(benchmark::State &state)
{
    talvex::CalculationData data;
    data.source = firstExample();
    data.source.MAC = 1e-9f;
    talvex::CalculateCharacteristics(data.source, data.results, {}, '.');
    talvex::BuildConcentrationProfile(data.source, data.results, data.working, data.profile);
    for (auto _ : state) {
        std::size_t characters = 0;
        for (float value : data.profile)
            characters += talvex::FormatGeneral(value, '.').size();
        benchmark::DoNotOptimize(characters);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.profile.size()));
}
BENCHMARK(BM_FormatGeneralOneMillionValues)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
