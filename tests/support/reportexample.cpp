/*
 * Builds the report a window would make of a worked example: the example's numbers as text, with
 * '.' turned into the locale's separator, kept as the typed inputs, converted back into source
 * parameters and then calculated, each log line collected in order.
 */
#include "tests/support/reportexample.h"

#include "calc/inputvalidation.h"

#include <array>
#include <string>
#include <string_view>

namespace talvex::testing {

report::ReportData ReportOf(const WorkedExample &example, const QString &project)
{
    const char separator = localeSeparator();
    report::ReportData data;
    data.decimalSeparator = separator;
    if (!project.isEmpty())
        data.projectName = project.toStdString();
    data.calculatedAt = report::TimePointOf(QDateTime(QDate(2026, 3, 6), QTime(14, 3, 27)));
    std::array<std::string, InputFieldCount> typed = InputTexts(example);
    std::array<std::string_view, InputFieldCount> views;
    // Under a comma locale "2.5" becomes "2,5", so the conversion and the report see the same text
    // a user would type.
    for (std::size_t i = 0; i < InputFieldCount; ++i) {
        for (char &c : typed[i]) {
            if (c == '.')
                c = separator;
        }
        // The views point into `typed`, which lives until the function returns, so ConvertInputs
        // reads valid text.
        views[i] = typed[i];
        data.inputTexts[i] = typed[i];
    }
    ConvertInputs(views, data.data.source, separator);
    RunCalculation(
        data.data, [&data](const std::string &line) { data.logLines.push_back(line); }, separator);
    return data;
}

} // namespace talvex::testing
