#pragma once

// The concentration chart: one red line of the axial concentration over distance, fixed
// axis ranges, the axes labelled in the program's number patterns.

#include "calc/mathunit.h"
#include "graph/qcustomplotinclude.h"
#include "platform/locale/numberseparators.h"

#include <QFont>
#include <QSize>
#include <QString>

#include <memory>
#include <string>
#include <string_view>

namespace talvex {

// A value in one of the chart's patterns with the given separators.
QString FormatChartValue(double value, std::string_view pattern, const NumberSeparators &separators);

// An axis ticker that labels in a number pattern, never steps finer than leastStep and
// puts four minor ticks between labels.
class PatternTicker : public QCPAxisTicker
{
public:
    PatternTicker(std::string_view pattern, NumberSeparators separators, double leastStep);

protected:
    double getTickStep(const QCPRange &range) override;
    int getSubTickCount(double tickStep) override;
    QString getTickLabel(double tick, const QLocale &locale, QChar formatChar, int precision) override;

private:
    std::string m_pattern;
    NumberSeparators m_separators;
    double m_leastStep;
};

// The full view of a profile: vertical 0 .. Cm + 0.01, horizontal 1 .. N.
struct ChartRanges
{
    QCPRange vertical;
    QCPRange horizontal;
};
ChartRanges FullChartRanges(const CalculationData &data);

// The chart's text face: the graph window's Arial, 11 pixels high.
QFont ChartFont();

// Look and behaviour of an empty chart: white with a single black border, no legend or
// title, pattern tickers in the chart's font, one red series named "Concentration Y=0".
void SetupConcentrationChart(QCustomPlot &chart, const NumberSeparators &separators);

// Sets the full view and appends the series' points: a leading 0 at X = 0, then the
// profile entry for d metres at X = d + 1.
void FillConcentrationChart(QCustomPlot &chart, const CalculationData &data);

// The chart of a calculation as the graph window shows it in its full view, laid out at
// `size` but never shown: for pictures and documents made without the window. The chart
// keeps its own copy of the points.
std::unique_ptr<QCustomPlot> MakeConcentrationChart(const CalculationData &data, QSize size,
                                                    const NumberSeparators &separators = SystemNumberSeparators());

} // namespace talvex
