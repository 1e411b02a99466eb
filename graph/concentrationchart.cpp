#include "graph/concentrationchart.h"

#include "graph/numberpattern.h"

#include <algorithm>

namespace talvex {

QString FormatChartValue(double value, std::string_view pattern, const NumberSeparators &separators)
{
    return QString::fromStdString(FormatNumberPattern(value, ParseNumberPattern(pattern),
                                                      std::string_view(&separators.decimal, 1), separators.group));
}

PatternTicker::PatternTicker(std::string_view pattern, NumberSeparators separators, double leastStep)
    : m_pattern(pattern)
    , m_separators(std::move(separators))
    , m_leastStep(leastStep)
{
}

double PatternTicker::getTickStep(const QCPRange &range)
{
    return std::max(QCPAxisTicker::getTickStep(range), m_leastStep);
}

int PatternTicker::getSubTickCount(double)
{
    return 4;
}

QString PatternTicker::getTickLabel(double tick, const QLocale &, QChar, int)
{
    return FormatChartValue(tick, m_pattern, m_separators);
}

ChartRanges FullChartRanges(const CalculationData &data)
{
    // Cm + 0.01 worked out in extended precision from the stored Cm.
    const long double top = (static_cast<long double>(data.results.Cm) * 1000 + 10) / 1000;
    return {QCPRange(0, static_cast<double>(top)), QCPRange(1, static_cast<double>(data.profile.size()))};
}

void SetupConcentrationChart(QCustomPlot &chart, const NumberSeparators &separators)
{
    chart.setBackground(Qt::white);
    chart.axisRect()->setBackground(Qt::NoBrush);
    chart.legend->setVisible(false);
    chart.yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new PatternTicker(ConcentrationPattern, separators, 0.001)));
    chart.xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new PatternTicker(DistancePattern, separators, 0.001)));
    // Fixed ranges: the axes never follow the data on their own.
    chart.setInteractions(QCP::Interactions());
    // Redraws during a drag without antialiasing keep a long curve fluid.
    chart.setNoAntialiasingOnDrag(true);
    chart.setPlottingHint(QCP::phFastPolylines, true);
    chart.setPlottingHint(QCP::phCacheLabels, true);

    QCPGraph *series = chart.addGraph(chart.xAxis, chart.yAxis);
    series->setName(QStringLiteral("Concentration Y=0"));
    series->setPen(QPen(Qt::red));
    series->setLineStyle(QCPGraph::lsLine);
    series->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    series->setAdaptiveSampling(true);
}

void FillConcentrationChart(QCustomPlot &chart, const CalculationData &data)
{
    const ChartRanges ranges = FullChartRanges(data);
    chart.yAxis->setRange(ranges.vertical);
    chart.xAxis->setRange(ranges.horizontal);

    // Appended, not replaced: a point's X is the number of points before it, so the
    // leading 0 sits at X = 0, left of the view, and entry d at X = d + 1.
    QCPGraph *series = chart.graph(0);
    const QSharedPointer<QCPGraphDataContainer> container = series->data();
    const int first = container->size();
    QVector<QCPGraphData> points;
    points.reserve(static_cast<qsizetype>(data.profile.size()) + 1);
    points.append(QCPGraphData(first, 0));
    for (std::size_t d = 0; d < data.profile.size(); ++d)
        points.append(QCPGraphData(static_cast<double>(first) + 1 + static_cast<double>(d), data.profile[d]));
    container->add(points, true);
}

std::unique_ptr<QCustomPlot> MakeConcentrationChart(const CalculationData &data, QSize size,
                                                    const NumberSeparators &separators)
{
    auto chart = std::make_unique<QCustomPlot>();
    chart->resize(size);
    SetupConcentrationChart(*chart, separators);
    FillConcentrationChart(*chart, data);
    chart->replot(QCustomPlot::rpImmediateRefresh);
    return chart;
}

} // namespace talvex
