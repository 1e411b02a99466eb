/*
 * Keeps the report of the last completed calculation and the project last named for the input
 * fields, and matches the two by their input texts. Whichever of record and projectNamed comes
 * second attaches the project name to the report, but only when the texts are equal field by
 * field.
 */
#include "report/lastcalculation.h"

#include <algorithm>

namespace talvex::report {

void LastCalculation::record(const std::array<QString, InputFieldCount> &inputTexts, const CalculationData &calculation,
                             std::vector<QString> logLines, const QDateTime &calculatedAt, char decimalSeparator)
{
    ReportData data;
    data.calculatedAt = TimePointOf(calculatedAt);
    for (std::size_t i = 0; i < InputFieldCount; ++i)
        data.inputTexts[i] = inputTexts[i].toStdString();
    data.data = calculation;
    for (const QString &line : logLines)
        data.logLines.push_back(line.toStdString());
    data.decimalSeparator = decimalSeparator;
    // A project named earlier labels this report only if the fields still hold its texts; after
    // any edit, projectName stays unset.
    if (m_project && m_project->inputTexts == inputTexts)
        data.projectName = m_project->name.toStdString();
    m_report = std::move(data);
}

void LastCalculation::projectNamed(const QString &name, const std::array<QString, InputFieldCount> &inputTexts)
{
    m_project = Project{name, inputTexts};
    // Compares as std::string, the form in which record stored the texts.
    if (m_report
        && std::equal(inputTexts.begin(), inputTexts.end(), m_report->inputTexts.begin(),
                      [](const QString &text, const std::string &recorded) { return text.toStdString() == recorded; }))
        m_report->projectName = name.toStdString();
}

} // namespace talvex::report
