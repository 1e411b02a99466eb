#pragma once

// The report of a worked example as the window takes it: the input texts typed with the
// locale's separator, the calculation with its log, the time and a project name.

#include "calc/inputvalidation.h"
#include "report/reportdata.h"
#include "tests/support/workedexamples.h"

#include <QLocale>

#include <array>
#include <string>
#include <string_view>

namespace talvex::testing {

inline char localeSeparator()
{
    return QLocale::system().decimalPoint() == u"," ? ',' : '.';
}

inline report::ReportData ReportOf(const WorkedExample &example, const QString &project = QStringLiteral("Stack A"))
{
    const char separator = localeSeparator();
    report::ReportData data;
    data.decimalSeparator = separator;
    data.projectName = project;
    data.calculatedAt = QDateTime(QDate(2026, 3, 6), QTime(14, 3, 27));
    std::array<std::string, InputFieldCount> typed = InputTexts(example);
    std::array<std::string_view, InputFieldCount> views;
    for (std::size_t i = 0; i < InputFieldCount; ++i) {
        for (char &c : typed[i]) {
            if (c == '.')
                c = separator;
        }
        views[i] = typed[i];
        data.inputTexts[i] = QString::fromStdString(typed[i]);
    }
    ConvertInputs(views, data.calculation.source, separator);
    RunCalculation(
        data.calculation, [&data](const std::string &line) { data.logLines.push_back(QString::fromStdString(line)); },
        separator);
    return data;
}

} // namespace talvex::testing
