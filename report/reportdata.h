#pragma once

// Everything the calculation report shows, taken when a calculation completed: the window
// and the batch tool each keep one record of it, so both write the same document.

#include "calc/calculationrecord.h"

#include <QDateTime>
#include <QString>

#include <chrono>

namespace talvex::report {

using ReportData = CalculationRecord;

// When the calculation ran, in local time.
inline QDateTime CalculatedAt(const ReportData &data)
{
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(data.calculatedAt.time_since_epoch()).count());
}

// The time point of a moment of the window's clock.
inline std::chrono::system_clock::time_point TimePointOf(const QDateTime &when)
{
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(when.toMSecsSinceEpoch()));
}

// The project the inputs were loaded from or saved as; empty when none.
inline QString ProjectNameOf(const ReportData &data)
{
    return data.projectName ? QString::fromStdString(*data.projectName) : QString();
}

} // namespace talvex::report
