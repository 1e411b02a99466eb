/*
 * Builds every text the report shows: table rows for the inputs, the results and the
 * full-precision appendix, the explanation sentences, the title lines, the check lines, the
 * profile summary and the time stamp. Rows are driven by the tables InputQuantities and
 * ReportedResults, whose member pointers read each value out of the stored source or results.
 * Every number is formatted with the report's decimal separator. The functions keep no state, and
 * each builds a fresh vector from ReportData on every call.
 */
#include "report/reporttexts.h"

#include "calc/numbertext.h"
#include "calc/plausibility.h"
#include "calc/profilesummary.h"
#include "calc/quantities.h"

#include <array>

namespace talvex::report {
namespace {

// The report's order of the results: the results page's twelve, then the three it does
// not show.
constexpr std::array<ResultQuantity, 15> ReportedResults = {ShownResults[0],
                                                            ShownResults[1],
                                                            ShownResults[2],
                                                            ShownResults[3],
                                                            ShownResults[4],
                                                            ShownResults[5],
                                                            ShownResults[6],
                                                            ShownResults[7],
                                                            ShownResults[8],
                                                            ShownResults[9],
                                                            ShownResults[10],
                                                            ShownResults[11],
                                                            ResultOf(&DispersionResults::d),
                                                            ResultOf(&DispersionResults::r),
                                                            ResultOf(&DispersionResults::p)};

// The length is passed explicitly, so the view need not end in a terminating zero.
QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A pure number's unit column.
QString unitText(std::string_view unit)
{
    // An empty unit shows a dash, so a pure number never leaves a blank cell in the unit column.
    return unit.empty() ? QStringLiteral("–") : text(unit);
}

// Every digit of the stored value, as FormatGeneral gives it; only the appendix uses this.
QString general(float value, char separator)
{
    return QString::fromStdString(FormatGeneral(value, separator));
}

// The report's precision: four significant digits.
QString significant(float value, char separator)
{
    return QString::fromStdString(FormatSignificant(value, 4, separator));
}

// Widened to qulonglong so that QString::number takes the size_t without narrowing it.
QString metres(std::size_t distance)
{
    return QString::number(static_cast<qulonglong>(distance)) + QStringLiteral(" m");
}

} // namespace

// The value column is the text as it was typed or loaded, looked up in inputTexts by the
// quantity's id, not the stored float; the appendix shows the stored float instead.
std::vector<QuantityRow> InputRows(const ReportData &data)
{
    std::vector<QuantityRow> rows;
    for (const InputQuantity &quantity : InputQuantities)
        rows.push_back({text(quantity.symbol), text(quantity.description),
                        QString::fromStdString(data.inputTexts[static_cast<std::size_t>(quantity.id)]),
                        unitText(quantity.unit)});
    return rows;
}

// Each value is read through the quantity's member pointer into the results and cut to four
// significant digits.
std::vector<QuantityRow> ResultRows(const ReportData &data)
{
    std::vector<QuantityRow> rows;
    for (const ResultQuantity &quantity : ReportedResults)
        rows.push_back({text(quantity.symbol), text(quantity.description),
                        significant(data.data.results.*quantity.member, data.decimalSeparator),
                        unitText(quantity.unit)});
    return rows;
}

// The data is not read: the sentences depend only on which quantities carry an explanation, so the
// same ones appear for every calculation.
std::vector<QString> ResultExplanations(const ReportData &)
{
    std::vector<QString> sentences;
    for (const ResultQuantity &quantity : ReportedResults) {
        if (!quantity.explanation.empty())
            sentences.push_back(text(quantity.explanation));
    }
    return sentences;
}

// The inputs come first, then the fifteen results, with the same symbols and descriptions as the
// short tables but all the digits of the stored floats.
std::vector<QuantityRow> FullPrecisionRows(const ReportData &data)
{
    std::vector<QuantityRow> rows;
    for (const InputQuantity &quantity : InputQuantities)
        rows.push_back({text(quantity.symbol), text(quantity.description),
                        general(data.data.source.*quantity.member, data.decimalSeparator), unitText(quantity.unit)});
    for (const ResultQuantity &quantity : ReportedResults)
        rows.push_back({text(quantity.symbol), text(quantity.description),
                        general(data.data.results.*quantity.member, data.decimalSeparator), unitText(quantity.unit)});
    return rows;
}

std::vector<SummaryLine> TitleLines(const ReportData &data)
{
    const CaseDescription &about = data.about;
    std::vector<SummaryLine> lines;
    // Empty fields are skipped, so the title block lists only what the user filled, always in the
    // order site, source, substance, author.
    const auto add = [&lines](const char *label, const std::string &value) {
        if (!value.empty())
            lines.push_back({QString::fromLatin1(label), QString::fromStdString(value)});
    };
    add("Site", about.site);
    add("Source", about.source);
    add("Substance", about.substance);
    add("Author", about.author);
    return lines;
}

std::vector<QString> CheckLines(const ReportData &data)
{
    const std::vector<Finding> findings = CheckCalculation(data.data.source, data.data.results, data.decimalSeparator);
    std::vector<QString> lines;
    for (const Finding &finding : findings)
        lines.push_back(
            (finding.grade == FindingGrade::Warning ? QStringLiteral("Warning: ") : QStringLiteral("Note: "))
            + QString::fromStdString(finding.text));
    // With no findings, one line stands instead, so the Checks section is never left empty.
    if (lines.empty())
        lines.push_back(QStringLiteral("No input is doubtful: every plausibility check passed."));
    return lines;
}

std::vector<SummaryLine> ProfileSummaryLines(const ReportData &data)
{
    const ConcentrationProfile &profile = data.data.profile;
    const ProfileSummary summary = SummariseProfile(profile, data.data.source.MAC);
    // This is the distance of the last record, one per metre from 0 m: 1200 records give 1199 m.
    // With no records it stays 0 rather than wrapping the unsigned subtraction.
    const std::size_t last = summary.records > 0 ? summary.records - 1 : 0;

    std::vector<SummaryLine> lines;
    lines.push_back({QStringLiteral("Records"), QStringLiteral("%1, one per metre from 0 m to %2")
                                                    .arg(static_cast<qulonglong>(summary.records))
                                                    .arg(metres(last))});
    // The last distance is read only when a first one exists, and the two together bound the
    // stretch above MAC.
    lines.push_back(
        {QStringLiteral("MAC exceeded"),
         summary.firstAboveMac
             ? QStringLiteral("from %1 to %2").arg(metres(*summary.firstAboveMac), metres(*summary.lastAboveMac))
             : QStringLiteral("at no distance")});
    lines.push_back({QStringLiteral("Largest value"), significant(summary.largestValue, data.decimalSeparator)
                                                          + QStringLiteral(" mg/m³ at ")
                                                          + metres(summary.largestDistance)});
    QString ending;
    // Every ending is reported at the profile's last distance, worded by how the profile stopped.
    switch (summary.ending) {
    case ProfileOutcome::Ending::FellBelowMac:
        ending = QStringLiteral("below MAC again at %1").arg(metres(last));
        break;
    case ProfileOutcome::Ending::MacNeverExceeded:
        ending = QStringLiteral("MAC never exceeded; ends at %1, past Xmn").arg(metres(last));
        break;
    case ProfileOutcome::Ending::CutAtLimit:
        ending = QStringLiteral("cut at %1 while the concentration is still above MAC").arg(metres(last));
        break;
    }
    lines.push_back({QStringLiteral("End of the profile"), ending});
    return lines;
}

QString CalculatedAtText(const QDateTime &when)
{
    // ISO 8601 with the offset from UTC: one reading in every language and time zone.
    const int offsetMinutes = when.offsetFromUtc() / 60;
    // The sign and the magnitude are split, so the hours and minutes print as positive,
    // zero-padded pairs: an offset of −19800 s gives −330 minutes, absolute 330, and so "-05:30".
    const int absolute = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char(offsetMinutes < 0 ? '-' : '+')
           + QStringLiteral("%1:%2")
                 .arg(absolute / 60, 2, 10, QLatin1Char('0'))
                 .arg(absolute % 60, 2, 10, QLatin1Char('0'));
}

} // namespace talvex::report
