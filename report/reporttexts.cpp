#include "report/reporttexts.h"

#include "calc/numbertext.h"
#include "calc/profilesummary.h"
// The descriptions are the ones the spreadsheet export writes beside the same values
// (header-only texts).
#include "export/exporttexts.h"

#include <array>

namespace talvex::report {
namespace {

// Units of the inputs in InputField order, as the input page's unit labels give them.
constexpr std::array<const char16_t *, InputFieldCount> InputUnits = {
    u"mg/(m^3)", u"m", u"m", u"°K, °C, K", u"g/s", u"m/s", u"%", u"(s^1/3)(m^3)(K^1/3)/g", u"–", u"m/s"};

constexpr int OwnDescription = -1;

struct ResultQuantity
{
    const char16_t *symbol;
    float DispersionResults::*member;
    int exportLabel;                // index into exporttexts::resultLabels(), or OwnDescription
    const char16_t *ownDescription; // for the two ratios the export does not write
    const char16_t *unit;
};

constexpr std::array<ResultQuantity, 15> ResultQuantities = {{
    {u"Cm", &DispersionResults::Cm, 0, nullptr, u"mg/(m^3)"},
    {u"Cmn", &DispersionResults::Cmn, 1, nullptr, u"mg/(m^3)"},
    {u"Xm", &DispersionResults::Xm, 2, nullptr, u"m"},
    {u"Xmn", &DispersionResults::Xmn, 3, nullptr, u"m"},
    {u"Vm", &DispersionResults::Vm, 4, nullptr, u"–"},
    {u"V1", &DispersionResults::V1, 5, nullptr, u"m^3/s"},
    {u"Hm", &DispersionResults::Hm, 11, nullptr, u"m"},
    {u"MTO", &DispersionResults::MTO, 12, nullptr, u"g/s"},
    {u"Um", &DispersionResults::Um, 6, nullptr, u"m/s"},
    {u"f", &DispersionResults::f, 9, nullptr, u"–"},
    {u"m", &DispersionResults::m, 8, nullptr, u"–"},
    {u"n", &DispersionResults::n, 10, nullptr, u"–"},
    {u"d", &DispersionResults::d, 7, nullptr, u"–"},
    {u"r", &DispersionResults::r, OwnDescription, u"Ratio Cmn / Cm at wind velocity U", u"–"},
    {u"p", &DispersionResults::p, OwnDescription, u"Ratio Xmn / Xm at wind velocity U", u"–"},
}};

QString general(float value, char separator)
{
    return QString::fromStdString(FormatGeneral(value, separator));
}

QString metres(std::size_t distance)
{
    return QString::number(static_cast<qulonglong>(distance)) + QStringLiteral(" m");
}

} // namespace

std::vector<QuantityRow> InputRows(const ReportData &data)
{
    const std::array<QString, 10> descriptions = exporttexts::inputLabels();
    std::vector<QuantityRow> rows;
    for (std::size_t i = 0; i < InputFieldCount; ++i)
        rows.push_back({QString::fromLatin1(InputFieldNames[i]), descriptions[i], data.inputTexts[i],
                        QString::fromUtf16(InputUnits[i])});
    return rows;
}

std::vector<QuantityRow> ResultRows(const ReportData &data)
{
    const std::array<QString, 13> descriptions = exporttexts::resultLabels();
    std::vector<QuantityRow> rows;
    for (const ResultQuantity &quantity : ResultQuantities) {
        const QString description = quantity.exportLabel == OwnDescription
                                        ? QString::fromUtf16(quantity.ownDescription)
                                        : descriptions[static_cast<std::size_t>(quantity.exportLabel)];
        rows.push_back({QString::fromUtf16(quantity.symbol), description,
                        general(data.calculation.results.*quantity.member, data.decimalSeparator),
                        QString::fromUtf16(quantity.unit)});
    }
    return rows;
}

std::vector<SummaryLine> ProfileSummaryLines(const ReportData &data)
{
    const ConcentrationProfile &profile = data.calculation.profile;
    const ProfileSummary summary = SummariseProfile(profile, data.calculation.source.MAC);
    const std::size_t last = summary.records > 0 ? summary.records - 1 : 0;

    std::vector<SummaryLine> lines;
    lines.push_back({QStringLiteral("Records"), QStringLiteral("%1, one per metre from 0 m to %2")
                                                    .arg(static_cast<qulonglong>(summary.records))
                                                    .arg(metres(last))});
    lines.push_back(
        {QStringLiteral("MAC exceeded"),
         summary.firstAboveMac
             ? QStringLiteral("from %1 to %2").arg(metres(*summary.firstAboveMac), metres(*summary.lastAboveMac))
             : QStringLiteral("at no distance")});
    lines.push_back({QStringLiteral("Largest value"), general(summary.largestValue, data.decimalSeparator)
                                                          + QStringLiteral(" mg/(m^3) at ")
                                                          + metres(summary.largestDistance)});
    QString ending;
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
    const int absolute = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char(offsetMinutes < 0 ? '-' : '+')
           + QStringLiteral("%1:%2")
                 .arg(absolute / 60, 2, 10, QLatin1Char('0'))
                 .arg(absolute % 60, 2, 10, QLatin1Char('0'));
}

} // namespace talvex::report
