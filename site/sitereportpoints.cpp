/*
 * Writes the site report's checking sections into a PageFlow through AddChecksSections, the one
 * entry point. It adds a control points table for each layer, then the protection zone's rhumb
 * table with each layer's largest value on the zone's boundary. After those come a map drawn by
 * ChecksMap and a list of every failing point. The small helpers turn numbers, places, units and
 * point kinds into text through SummaryNumber and SummaryCoordinate, so every section reads its
 * values the same way. A section is written only when its result exists, but the map and the
 * failure list appear whenever either result does.
 */
#include "site/sitereportpoints.h"

#include "report/pageflow.h"
#include "site/checkspicture.h"

#include <QImage>
#include <QStringList>

#include <algorithm>

namespace talvex::site {
namespace {

using report::PageFlow;

QString Number(double value)
{
    return QString::fromStdString(SummaryNumber(value));
}

QString Place(const ControlPoint &point)
{
    return QStringLiteral("(%1, %2)")
        .arg(QString::fromStdString(SummaryCoordinate(point.x)), QString::fromStdString(SummaryCoordinate(point.y)));
}

QString Unit(const ControlPointResult &points, std::size_t layer)
{
    const std::string &unit = points.layerUnits[layer];
    // Only the unit text "mg/m3" is rewritten, with a raised three; any other unit is shown as the
    // layer names it.
    return unit == "mg/m3" ? QStringLiteral("mg/m\u00b3") : QString::fromStdString(unit);
}

QString Kind(const ControlPoint &point)
{
    return QString::fromLatin1(pointKindInfo(point.kind).name);
}

QString Percent(double share)
{
    // A share is a fraction, so it is scaled to percent before formatting: 0.85 is shown as the
    // number 85 followed by " %".
    return Number(100 * share) + QStringLiteral(" %");
}

// The three largest contributions: "Boiler 1 62 %; Boiler 2 30 %; Kiln 8 %".
QString LargestContributions(const PointValue &value)
{
    QStringList parts;
    // Takes at most the first three contributions in the order the PointValue holds them; a value
    // with fewer gives a shorter text, and one with none gives an empty text.
    for (std::size_t k = 0; k < value.contributions.size() && k < 3; ++k) {
        const SourceShare &share = value.contributions[k];
        // share.percent is already in percent, unlike shareOfCriterion, so it goes to Number
        // without Percent's scaling.
        parts << QString::fromStdString(share.name) + u' ' + Number(share.percent) + QStringLiteral(" %");
    }
    return parts.join(QStringLiteral("; "));
}

void TableWithGap(PageFlow &flow, const std::vector<std::vector<QString>> &rows, const report::ColumnShares &columns)
{
    flow.table(rows, columns, flow.fonts().small, flow.fonts().smallBold);
    // Every table is followed by the same gap of 8, so the next layer's title or the next section
    // does not touch it.
    flow.spacer(8);
}

void AddPointsTables(PageFlow &flow, const ControlPointResult &points)
{
    flow.heading(QStringLiteral("Control points"));
    flow.paragraph(QStringLiteral("Each point's criterion is MAC for residential, boundary and other places and "
                                  "0.8 of MAC for recreation and medical ones; the values include the background."),
                   flow.fonts().body, 6);
    for (std::size_t layer = 0; layer < points.layerNames.size(); ++layer) {
        flow.paragraph(QString::fromStdString(points.layerNames[layer]), flow.fonts().bold, 2);
        // Asks the flow to keep the layer's title together with the table that follows it.
        flow.keepWithNext();
        // The header has seven columns, matching the seven column shares passed to TableWithGap,
        // which sum to 1.
        std::vector<std::vector<QString>> rows = {
            {QStringLiteral("Point"), QStringLiteral("Kind"), QStringLiteral("Value, ") + Unit(points, layer),
             QStringLiteral("Share of the criterion"), QStringLiteral("Passes"), QStringLiteral("Worst wind"),
             QStringLiteral("Largest contributions")}};
        for (std::size_t k = 0; k < points.points.size(); ++k) {
            const ControlPoint &point = points.points[k];
            // values is indexed by point first and layer second, so every point must hold a value
            // for every layer in layerNames.
            const PointValue &value = points.values[k][layer];
            rows.push_back(
                {QString::fromStdString(point.name), Kind(point), Number(value.value), Percent(value.shareOfCriterion),
                 value.passes ? QStringLiteral("yes") : QStringLiteral("no"),
                 QStringLiteral("from %1\u00b0 at %2 m/s").arg(Number(value.windFrom), Number(value.windSpeed)),
                 LargestContributions(value)});
        }
        TableWithGap(flow, rows, {0.14, 0.1, 0.12, 0.11, 0.07, 0.15, 0.31});
    }
}

void AddRhumbTable(PageFlow &flow, const ProtectionZoneResult &zone)
{
    flow.heading(QStringLiteral("Protection zone"));
    const QFont &body = flow.fonts().body;
    flow.paragraph(QStringLiteral("Required width: %1 m%2")
                       .arg(Number(zone.requiredWidth),
                            zone.zoneClass ? QStringLiteral(" (class %1)").arg(*zone.zoneClass) : QString()),
                   body, 2);
    flow.paragraph(QStringLiteral("L0 along each rhumb from the outline's centroid (%1, %2): the distance from the "
                                  "outline's edge to the farthest point where a layer reaches MAC.")
                       .arg(QString::fromStdString(SummaryCoordinate(zone.centroid.first)),
                            QString::fromStdString(SummaryCoordinate(zone.centroid.second))),
                   body, 2);
    // The formula line, and the P and L columns below, appear only for a corrected zone; P0 is the
    // rhumbs' even share, so eight rhumbs print "P0 = 100 / 8 %".
    if (zone.corrected) {
        flow.paragraph(QStringLiteral("L = L0 \u00b7 P / P0, P0 = 100 / %1 %: %2.")
                           .arg(zone.rhumbs.size())
                           .arg(QString::fromLatin1(RoseCorrectionLabel)),
                       body, 2);
    }
    flow.spacer(4);
    std::vector<QString> header = {QStringLiteral("Rhumb"), QStringLiteral("Direction, \u00b0"),
                                   QStringLiteral("Required width, m"), QStringLiteral("L0, m")};
    if (zone.corrected) {
        header.push_back(QStringLiteral("P, %"));
        header.push_back(QStringLiteral("L, m (") + QString::fromLatin1(RoseCorrectionLabel) + u')');
    }
    std::vector<std::vector<QString>> rows = {header};
    for (const RhumbResult &rhumb : zone.rhumbs) {
        std::vector<QString> row = {QString::fromStdString(rhumb.name), Number(rhumb.direction),
                                    Number(zone.requiredWidth),
                                    (rhumb.beyondGrid ? QStringLiteral("at least ") : QString()) + Number(rhumb.L0)};
        if (zone.corrected) {
            // A rhumb without P or L gets an empty cell rather than a shorter row, so every row
            // keeps the six cells of the corrected header.
            row.push_back(rhumb.P ? Number(*rhumb.P) : QString());
            row.push_back(rhumb.L ? Number(*rhumb.L) : QString());
        }
        rows.push_back(std::move(row));
    }
    // The column shares follow the header's width: six columns when corrected and four otherwise,
    // each set summing to 1.
    TableWithGap(flow, rows,
                 zone.corrected ? report::ColumnShares{0.12, 0.14, 0.18, 0.16, 0.12, 0.28}
                                : report::ColumnShares{0.2, 0.2, 0.3, 0.3});
    // The largest value on the required zone's boundary, per layer.
    const ControlPointResult &boundary = zone.boundary;
    for (std::size_t layer = 0; layer < boundary.layerNames.size(); ++layer) {
        // A layer for which worstPoint gives no point gets no line.
        const std::optional<std::size_t> worst = boundary.worstPoint(layer);
        if (!worst)
            continue;
        const PointValue &value = boundary.values[*worst][layer];
        flow.paragraph(QStringLiteral("%1: largest on the required zone's boundary %2 %3 at %4, %5 of the "
                                      "criterion: %6")
                           .arg(QString::fromStdString(boundary.layerNames[layer]), Number(value.value),
                                Unit(boundary, layer), Place(boundary.points[*worst]), Percent(value.shareOfCriterion),
                                value.passes ? QStringLiteral("passes") : QStringLiteral("fails")),
                       body, 2);
    }
}

// Every point that fails, in the layers' order.
void AddFailedPoints(PageFlow &flow, const ControlPointResult *points, const ProtectionZoneResult *zone)
{
    flow.heading(QStringLiteral("Checks of the control points"));
    QStringList lines;
    // Both results feed one list, so the closing sentence is written only when neither has a
    // failure.
    const auto failures = [&](const ControlPointResult &result, bool boundary) {
        for (std::size_t layer = 0; layer < result.layerNames.size(); ++layer) {
            for (std::size_t k : result.failingPoints(layer)) {
                const ControlPoint &point = result.points[k];
                const PointValue &value = result.values[k][layer];
                // Boundary points have no name of their own and are told by their place; control
                // points by name, kind and place.
                const QString who = boundary ? QStringLiteral("The required zone's boundary at %1").arg(Place(point))
                                             : QStringLiteral("%1 (%2) at %3")
                                                   .arg(QString::fromStdString(point.name), Kind(point), Place(point));
                // The marker %4 appears twice, and the multi-argument arg fills both places with
                // the unit.
                lines << QStringLiteral("%1 fails in %2: %3 %4, %5 of its criterion %6 %4")
                             .arg(who, QString::fromStdString(result.layerNames[layer]), Number(value.value),
                                  Unit(result, layer), Percent(value.shareOfCriterion), Number(value.criterion));
            }
        }
    };
    if (points)
        failures(*points, false);
    if (zone)
        failures(zone->boundary, true);
    if (lines.isEmpty())
        lines << QStringLiteral("Every control point meets its criterion.");
    for (const QString &line : lines)
        flow.paragraph(line, flow.fonts().body, 2);
}

} // namespace

void AddChecksSections(PageFlow &flow, const SiteRun &run)
{
    // When the run has neither result, nothing is added, not even the map's heading.
    if (!run.points && !run.zone)
        return;
    if (run.points)
        AddPointsTables(flow, *run.points);
    if (run.zone)
        AddRhumbTable(flow, *run.zone);
    flow.heading(QStringLiteral("Map of the zones and points"));
    // The map is given three quarters of the body's height.
    flow.image(ChecksMap(run), flow.bodyHeight() * 0.75);
    flow.caption(QStringLiteral("The plant's outline in black, the required zone dashed in green, where any layer "
                                "reaches MAC in red, the rhumbs as far as L0 in blue; the grid's extent dotted."));
    AddFailedPoints(flow, run.points, run.zone);
}

} // namespace talvex::site
