#pragma once

// The texts of the report: the rows of its tables and the lines of its profile summary,
// with every number in the text the results page shows for it.

#include "report/pageflow.h"
#include "report/reportdata.h"

#include <QLocale>
#include <QString>

#include <vector>

namespace talvex::report {

struct QuantityRow
{
    QString symbol;
    QString description;
    QString value;
    QString unit;
};

// The ten inputs in the order of the input page: MAC, H, D, dT, M, W0, Xf, A, F, U; the
// values as they were typed or loaded.
std::vector<QuantityRow> InputRows(const ReportData &data);

// The fifteen quantities: the twelve of the results page in its order (Cm, Cmn, Xm, Xmn,
// Vm, V1, Hm, MTO, Um, f, m, n), then d, r and p; values to four significant digits.
std::vector<QuantityRow> ResultRows(const ReportData &data);

// One sentence for each quantity whose value may surprise a reader (Hm, MTO).
std::vector<QString> ResultExplanations(const ReportData &data);

// The ten inputs as stored and the fifteen quantities, each in the results page's format
// (all the digits of the stored value), for the appendix.
std::vector<QuantityRow> FullPrecisionRows(const ReportData &data);

// The title block's lines the user filled: site, source, substance, author.
std::vector<SummaryLine> TitleLines(const ReportData &data);

// The plausibility findings ("Warning: ...", "Note: ..."), or one line saying there are none.
std::vector<QString> CheckLines(const ReportData &data);

// Records, where MAC is exceeded, the largest value and how the profile ended.
std::vector<SummaryLine> ProfileSummaryLines(const ReportData &data);

// When the calculation ran, in ISO 8601 with the offset from UTC, to the second:
// "2026-03-06T14:03:27+01:00", whatever the language.
QString CalculatedAtText(const QDateTime &when);

} // namespace talvex::report
