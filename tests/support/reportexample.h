#pragma once

// The report of a worked example as the window takes it: the input texts typed with the
// locale's separator, the calculation with its log, the time and a project name.

#include "report/reportdata.h"
#include "tests/support/workedexamples.h"

#include <QLocale>

namespace talvex::testing {

// The separator the suites type and expect numbers with, looked up on the tests' side.
inline char localeSeparator()
{
    return QLocale::system().decimalPoint() == u"," ? ',' : '.';
}

// The report of `example` calculated as the window calculates it, under the locale's
// separator, at a fixed time.
report::ReportData ReportOf(const WorkedExample &example, const QString &project = QStringLiteral("Stack A"));

} // namespace talvex::testing
