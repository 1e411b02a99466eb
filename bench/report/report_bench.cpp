// The calculation report: the whole file for the first worked example and for a strict
// MAC (0.0005, the first example's other inputs), and its parts (the chart recorded, the
// map drawn, the pages written) for the first example.
#include "report/reportdocument.h"
#include "report/reportpages.h"
#include "tests/support/reportexample.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace talvex;

// The first worked example with another MAC.
const report::ReportData &reportOf(float mac)
{
    // The static holder is constructed once per process; its lambda turns a worked example into
    // report data, and the returned reference points into what this holder gives back for that
    // MAC.
    static testing::FirstExampleByMac<report::ReportData> reports(
        [](const testing::WorkedExample &example) { return testing::ReportOf(example); });
    return reports(mac);
}

void saveWholeReport(benchmark::State &state, float mac)
{
    // With mac 0.05 this is the first example as given; 0.0005 keeps its other inputs and changes
    // only the MAC.
    const report::ReportData &data = reportOf(mac);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    // Each iteration writes the same path, so after the loop the file is the last save's.
    for (auto _ : state)
        report::SaveReport(path, data);
    state.counters["records"] = double(data.calculation.profile.size());
    // Divided by 1000, so file_kB counts thousands of bytes, not KiB.
    state.counters["file_kB"] = double(QFileInfo(path).size()) / 1000;
}

void BM_ReportFirstExample(benchmark::State &state)
{
    saveWholeReport(state, 0.05f);
}
// UseRealTime makes wall-clock time drive the iteration count and the reported figure.
BENCHMARK(BM_ReportFirstExample)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReportMac0005(benchmark::State &state)
{
    saveWholeReport(state, 0.0005f);
}
BENCHMARK(BM_ReportMac0005)->Unit(benchmark::kMillisecond)->UseRealTime();

const QPageLayout &a4()
{
    // Built on first call and then shared by the chart, map and PDF benchmarks, so every part is
    // measured on the same A4 layout.
    static const QPageLayout layout = report::ReportPageLayout(QPageSize(QPageSize::A4));
    return layout;
}

void BM_ReportChartRecorded(benchmark::State &state)
{
    const report::ReportData &data = reportOf(0.05f);
    for (auto _ : state)
        benchmark::DoNotOptimize(report::RecordReportChart(data, a4()));
}
BENCHMARK(BM_ReportChartRecorded)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReportMapDrawn(benchmark::State &state)
{
    const report::ReportData &data = reportOf(0.05f);
    // The map's room comes from the A4 paint rectangle in pixels at ReportDpi, computed once
    // outside the loop.
    const QSize room = report::MapRoomFor(QSizeF(a4().paintRectPixels(report::ReportDpi).size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(report::DrawMap(data.calculation, room));
}
BENCHMARK(BM_ReportMapDrawn)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReportPdfInMemory(benchmark::State &state)
{
    const report::ReportData &data = reportOf(0.05f);
    // The chart is recorded once beforehand, so the loop times only writing the pages; the
    // in-memory buffer keeps disk writes out of it.
    const report::ChartFigure chart = report::RecordReportChart(data, a4());
    qint64 size = 0;
    for (auto _ : state) {
        // A fresh buffer each iteration; size keeps the last one's length for the counter.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        report::WriteReportPdf(buffer, data, a4(), chart);
        size = buffer.size();
    }
    state.counters["file_kB"] = double(size) / 1000;
}
BENCHMARK(BM_ReportPdfInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
