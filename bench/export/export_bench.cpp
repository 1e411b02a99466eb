// Speed of the spreadsheet export through the server that comes with the program: the
// first worked example (2,269 table rows) and a profile of a million rows, once kept in
// the server only (the user answers No to saving) and once up to the written .xlsx file,
// beside the file writer alone, so the share of the automation layer shows.
#include "export/exporttoexcel.h"
#include "platform/automation/worksheetdata.h"
#include "platform/automation/xlsxfile.h"
#include "platform/dialogs/dialogs.h"
#include "tests/support/workedexamples.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace talvex;

CalculationData firstExample()
{
    return testing::Calculated(testing::FirstExample);
}

CalculationData millionRows()
{
    CalculationData data = firstExample();
    data.profile.resize(1'000'001);
    // Values with full single digits, as a real profile has.
    for (std::size_t k = 1; k < data.profile.size(); ++k)
        data.profile[k] = 1.0f / (1.0f + static_cast<float>(k) * 0.000731f);
    return data;
}

const CalculationData &dataFor(std::int64_t rows)
{
    static const CalculationData example = firstExample();
    static const CalculationData million = millionRows();
    return rows == 0 ? example : million;
}

void BM_Export(benchmark::State &state)
{
    const CalculationData &data = dataFor(state.range(0));
    const bool save = state.range(1) != 0;
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("export.xlsx"));
    ExportHost host;
    for (auto _ : state) {
        dialogs::testing::reset();
        dialogs::testing::queueAnswer(save ? dialogs::Answer::Yes : dialogs::Answer::No);
        if (save) {
            state.PauseTiming();
            QFile::remove(target); // so no replace question is asked
            state.ResumeTiming();
            dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{target, 1});
        }
        ExportToExcel(host, data);
        if (save && dialogs::testing::shown().size() != 2)
            state.SkipWithError("the workbook was not saved");
    }
    const auto rows = static_cast<double>(data.profile.size() - 1);
    state.counters["rows"] = rows;
    state.counters["rows/s"] = benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate);
    if (save)
        state.counters["file MB"] = static_cast<double>(QFileInfo(target).size()) / 1e6;
}
// Arguments: the profile (0: first worked example, 1: a million rows), saved (1) or not.
BENCHMARK(BM_Export)->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Export)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

// The file writer alone, on the sheet the export makes of the same data.
void BM_WriteXlsxOnly(benchmark::State &state)
{
    const CalculationData &data = dataFor(state.range(0));
    automation::WorksheetData sheet;
    for (std::size_t k = 1; k < data.profile.size(); ++k) {
        const auto row = static_cast<std::int32_t>(k) + 31;
        sheet.set(row, 1, automation::Variant::int32(static_cast<std::int32_t>(k)));
        sheet.set(row, 2, automation::Variant::single(data.profile[k]));
    }
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("sheet.xlsx"));
    for (auto _ : state) {
        const QString error = automation::writeXlsxFile(sheet, QStringLiteral("Sheet1"), target);
        if (!error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
    }
    state.counters["rows"] = static_cast<double>(data.profile.size() - 1);
}
BENCHMARK(BM_WriteXlsxOnly)->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_WriteXlsxOnly)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

} // namespace
