#pragma once

// Everything the calculation report shows, taken when a calculation completed: the window
// and the batch tool each fill one of these, so both write the same document.

#include "calc/inputvalidation.h"
#include "calc/mathunit.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <vector>

namespace talvex::report {

struct ReportData
{
    // When the calculation ran, in local time.
    QDateTime calculatedAt;
    // The project the inputs were loaded from or saved as; empty when none.
    QString projectName;
    // The ten input texts as they were converted, in InputField order.
    std::array<QString, InputFieldCount> inputTexts;
    // The inputs, the fifteen quantities and the profile of that calculation.
    CalculationData calculation;
    // The calculation's log texts in order, without time stamps.
    std::vector<QString> logLines;
    // The decimal separator every number is shown with.
    char decimalSeparator = '.';
};

} // namespace talvex::report
