// Speed of the main window: start-up to a shown window, and Calculate with the filling
// and repainting of the results page and the distance table, for the first worked
// example (2270 elements) and for a profile cut at 1,000,000 m (1,000,001 elements).
#include "app/mainunit1.h"
#include "app/profiletablemodel.h"
#include "platform/locale/numberseparators.h"
#include "tests/support/workedexamples.h"

#include <QTableView>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using talvex::InputField;

// The first worked example with the given MAC, typed with the locale's separator.
void setInputs(talvex::TForm1 &form, float mac)
{
    talvex::testing::WorkedExample example = talvex::testing::FirstExample;
    example.mac = mac;
    const auto texts = talvex::testing::InputTexts(example);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        QString text = QString::fromStdString(texts[i]);
        text.replace(u'.', QLatin1Char(talvex::DecimalSeparator()));
        form.setInputText(static_cast<InputField>(i), text);
    }
}

void BM_StartUpToShownWindow(benchmark::State &state)
{
    for (auto _ : state) {
        auto form = std::make_unique<talvex::TForm1>();
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            state.SkipWithError("window not exposed");
        QCoreApplication::processEvents();
        state.PauseTiming();
        form.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpToShownWindow)->Unit(benchmark::kMillisecond);

// Calculate as the button runs it, then the event loop repaints the results page.
void calculateAndShow(benchmark::State &state, float mac)
{
    talvex::TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        state.SkipWithError("window not exposed");
    setInputs(form, mac);
    for (auto _ : state) {
        form.SpeedButton4Click();
        QCoreApplication::processEvents();
    }
    auto *grid = form.findChild<QTableView *>(QStringLiteral("StringGrid1"));
    state.counters["grid_rows"] =
        static_cast<double>(static_cast<talvex::ProfileTableModel *>(grid->model())->gridRowCount());
}

void BM_CalculateFirstExample(benchmark::State &state)
{
    calculateAndShow(state, talvex::testing::FirstExample.mac);
}
BENCHMARK(BM_CalculateFirstExample)->Unit(benchmark::kMillisecond);

void BM_CalculateMillionElementProfile(benchmark::State &state)
{
    // A MAC so small that the profile stays above it up to the distance limit.
    calculateAndShow(state, 1e-9f);
}
BENCHMARK(BM_CalculateMillionElementProfile)->Unit(benchmark::kMillisecond);

// Scrolling the million-row table from top to bottom, as dragging the scroll bar does.
void BM_ScrollMillionRowTable(benchmark::State &state)
{
    talvex::TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        state.SkipWithError("window not exposed");
    setInputs(form, 1e-9f);
    form.SpeedButton4Click();
    auto *grid = form.findChild<QTableView *>(QStringLiteral("StringGrid1"));
    bool bottom = false;
    for (auto _ : state) {
        bottom ? grid->scrollToTop() : grid->scrollToBottom();
        bottom = !bottom;
        grid->viewport()->repaint();
    }
}
BENCHMARK(BM_ScrollMillionRowTable)->Unit(benchmark::kMillisecond);

} // namespace
