#include "platform/metafile/fontface.h"

#include <QFontInfo>

#include <array>

namespace talvex::metafile {
namespace {

struct MetricEquivalent
{
    QLatin1StringView standIn;
    QLatin1StringView original;
};

// Free faces made to the metrics of a classic face, so text laid out with one takes the
// same room in the other.
constexpr std::array<MetricEquivalent, 7> kMetricEquivalents{{
    {QLatin1StringView("Liberation Sans"), QLatin1StringView("Arial")},
    {QLatin1StringView("Liberation Sans Narrow"), QLatin1StringView("Arial Narrow")},
    {QLatin1StringView("Liberation Serif"), QLatin1StringView("Times New Roman")},
    {QLatin1StringView("Liberation Mono"), QLatin1StringView("Courier New")},
    {QLatin1StringView("Arimo"), QLatin1StringView("Arial")},
    {QLatin1StringView("Tinos"), QLatin1StringView("Times New Roman")},
    {QLatin1StringView("Cousine"), QLatin1StringView("Courier New")},
}};

} // namespace

QString MetafileFaceName(const QFont &font)
{
    const QString resolved = QFontInfo(font).family();
    for (const MetricEquivalent &equivalent : kMetricEquivalents) {
        if (resolved.compare(equivalent.standIn, Qt::CaseInsensitive) == 0)
            return equivalent.original;
    }
    return resolved.isEmpty() ? font.family() : resolved;
}

} // namespace talvex::metafile
