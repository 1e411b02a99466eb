#include "report/lastcalculation.h"

namespace talvex::report {

void LastCalculation::record(const std::array<QString, InputFieldCount> &inputTexts, const CalculationData &calculation,
                             std::vector<QString> logLines, const QDateTime &calculatedAt, char decimalSeparator)
{
    ReportData data;
    data.calculatedAt = calculatedAt;
    data.inputTexts = inputTexts;
    data.calculation = calculation;
    data.logLines = std::move(logLines);
    data.decimalSeparator = decimalSeparator;
    if (m_project && m_project->inputTexts == inputTexts)
        data.projectName = m_project->name;
    m_report = std::move(data);
}

void LastCalculation::projectNamed(const QString &name, const std::array<QString, InputFieldCount> &inputTexts)
{
    m_project = Project{name, inputTexts};
    if (m_report && m_report->inputTexts == inputTexts)
        m_report->projectName = name;
}

} // namespace talvex::report
