// Saving the chart of a 1,000,000-point profile as BMP, WMF and EMF: time per save and the
// file's size (counter "bytes"), plus the metafile device alone drawing the raw curve, to
// show what the per-column thinning saves.
#include "graph/chartpictures.h"
#include "graph/concentrationchart.h"
#include "platform/metafile/metafiledevice.h"

#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kPoints = 1000000;

// A profile shaped like a real one (rising to a maximum, then a long tail), a million
// metres long, with a ripple so neighbouring points differ.
talvex::CalculationData millionPointProfile()
{
    talvex::CalculationData data;
    data.profile.resize(kPoints);
    float highest = 0;
    for (int i = 0; i < kPoints; ++i) {
        const double x = i / 1000.0;
        const double c = x * std::exp(-x / 40.0) * (1.0 + 0.05 * std::sin(i * 0.37)) / 15.0;
        data.profile[static_cast<std::size_t>(i)] = static_cast<float>(c);
        highest = std::max(highest, data.profile[static_cast<std::size_t>(i)]);
    }
    data.results.Cm = highest;
    return data;
}

QCustomPlot &chart()
{
    static talvex::CalculationData data = millionPointProfile();
    static QCustomPlot *plot = [] {
        auto *p = new QCustomPlot;
        p->resize(1200, 700);
        talvex::SetupConcentrationChart(*p, talvex::SystemNumberSeparators());
        talvex::FillConcentrationChart(*p, data);
        p->replot();
        return p;
    }();
    return *plot;
}

void saveChart(benchmark::State &state, talvex::formats::PictureFormat format, const char *name)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(name));
    QCustomPlot &plot = chart();
    for (auto _ : state)
        talvex::SaveChartPicture(plot, path, format);
    state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
}

void BM_SaveChartBmp(benchmark::State &state)
{
    saveChart(state, talvex::formats::PictureFormat::Bitmap, "chart.bmp");
}
void BM_SaveChartWmf(benchmark::State &state)
{
    saveChart(state, talvex::formats::PictureFormat::WindowsMetafile, "chart.wmf");
}
void BM_SaveChartEmf(benchmark::State &state)
{
    saveChart(state, talvex::formats::PictureFormat::EnhancedMetafile, "chart.emf");
}

// The device alone, fed the full million-vertex polyline (no thinning by the chart).
void BM_RawMillionPointPolyline(benchmark::State &state)
{
    const auto format = state.range(0) == 0 ? talvex::metafile::Format::Wmf : talvex::metafile::Format::Emf;
    QPolygonF curve;
    curve.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i)
        curve << QPointF(50 + 1100.0 * i / (kPoints - 1), 350 + 250 * std::sin(i * 0.37));
    qint64 bytes = 0;
    std::size_t records = 0;
    for (auto _ : state) {
        talvex::metafile::MetafileDevice device(format, QSize(1200, 700), 4);
        QPainter painter(&device);
        painter.setPen(QPen(Qt::red, 0));
        painter.drawPolyline(curve);
        painter.end();
        bytes = device.data().size();
        records = device.recordCount();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["records"] = static_cast<double>(records);
    state.counters["vertices_in"] = static_cast<double>(kPoints);
}

BENCHMARK(BM_SaveChartBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveChartWmf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveChartEmf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawMillionPointPolyline)->Arg(0)->Arg(1)->ArgName("emf")->Unit(benchmark::kMillisecond);

} // namespace
