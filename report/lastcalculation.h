#pragma once

// What the window's report commands print: the last calculation that completed, with the
// input texts it converted, its log and its time, and the project those inputs came from.
// A failed Calculate changes nothing here, so the report always shows one complete
// calculation, the one the results page shows.

#include "report/reportdata.h"

#include <array>
#include <optional>

namespace talvex::report {

class LastCalculation
{
public:
    // A Calculate has completed with these inputs, results, profile and log.
    void record(const std::array<QString, InputFieldCount> &inputTexts, const CalculationData &calculation,
                std::vector<QString> logLines, const QDateTime &calculatedAt, char decimalSeparator);

    // The input fields now hold the project `name` (loaded, restored or saved) with these
    // texts. The report names a project only when its texts are the ones calculated.
    void projectNamed(const QString &name, const std::array<QString, InputFieldCount> &inputTexts);

    // The report of the last completed calculation; empty before the first.
    const std::optional<ReportData> &report() const { return m_report; }

private:
    struct Project
    {
        QString name;
        std::array<QString, InputFieldCount> inputTexts;
    };
    std::optional<Project> m_project;
    std::optional<ReportData> m_report;
};

} // namespace talvex::report
