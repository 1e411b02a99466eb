#include "graph/concentrationchart.h"

#include "graph/numberpattern.h"

#include <QFontMetrics>

#include <algorithm>

namespace talvex {
namespace {

// The chart panel's single border without bevel: one black line just inside the chart's
// edge, drawn with the chart itself so it is on screen, in every picture and on paper.
class ChartBorder final : public QCPLayerable
{
public:
    explicit ChartBorder(QCustomPlot *chart)
        : QCPLayerable(chart, QStringLiteral("overlay"))
    {
        setAntialiased(false);
    }

protected:
    // The chart clips each layer's drawing one pixel above its area; the border needs the
    // area's last row too.
    QRect clipRect() const override { return mParentPlot->viewport().adjusted(0, 0, 0, 1); }
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override
    {
        applyAntialiasingHint(painter, mAntialiased, QCP::aeNone);
    }
    void draw(QCPPainter *painter) override
    {
        painter->setPen(QPen(Qt::black, 0));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(mParentPlot->viewport().adjusted(0, 0, -1, -1));
    }
};

} // namespace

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

QFont ChartFont()
{
    // Resolves to a metric-compatible face through fontconfig where Arial itself is not
    // installed, so labels take the room they were laid out for.
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

void SetupConcentrationChart(QCustomPlot &chart, const NumberSeparators &separators)
{
    chart.setBackground(Qt::white);
    new ChartBorder(&chart); // owned by the chart
    const QFont font = ChartFont();
    for (QCPAxis *axis : {chart.xAxis, chart.yAxis}) {
        axis->setTickLabelFont(font);
        axis->setSelectedTickLabelFont(font);
        axis->setLabelFont(font);
        axis->setSelectedLabelFont(font);
    }
    // One line of room below the distance labels: a picture reader that puts text a
    // little lower than its baseline still shows them whole.
    chart.xAxis->setPadding(chart.xAxis->padding() + QFontMetrics(font).height());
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
