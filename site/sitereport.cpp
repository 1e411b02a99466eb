#include "site/siteoutputs.h"

#include "platform/atomicfile/qtatomicfile.h"
#include "report/pageflow.h"
#include "site/sitereportpoints.h"

#include <QDateTime>
#include <QImage>
#include <QPdfWriter>

#include <stdexcept>
#include <vector>

namespace talvex::site {

namespace {

using report::ColumnShares;
using report::PageFlow;

QString Text(double value)
{
    return QString::fromStdString(SummaryNumber(value));
}

// Positions to the centimetre, as the batch tool prints them: six significant digits would
// round a projected northing such as 5548355.5 to 5.54836e+06.
QString Position(double value)
{
    return QString::fromStdString(SummaryCoordinate(value));
}

// The room after a table, before what follows it.
constexpr qreal TableGap = 8;
// A layer's picture takes at most this share of a page's body.
constexpr qreal PictureHeightShare = 0.8;

// A table of many columns, in the small fonts.
void smallTable(PageFlow &flow, const std::vector<std::vector<QString>> &rows, const ColumnShares &columns)
{
    flow.table(rows, columns, flow.fonts().small, flow.fonts().smallBold);
    flow.spacer(TableGap);
}

// What was calculated: when, how many sources in which system, the grid and the winds.
void addHeader(PageFlow &flow, const SiteRun &run)
{
    const QFont &body = flow.fonts().body;
    flow.line(QStringLiteral("Site report"), flow.fonts().title, 6);
    flow.paragraph(QStringLiteral("Calculated %1").arg(QDateTime::currentDateTime().toString(Qt::ISODate)), body, 2);
    flow.paragraph(QStringLiteral("%1 sources; positions in %2")
                       .arg(run.site.sources.size())
                       .arg(QString::fromStdString(run.systemName)),
                   body, 2);
    flow.paragraph(QStringLiteral("Grid: %1 \u00d7 %2 receptors from (%3, %4) to (%5, %6) every %7 m")
                       .arg(run.grid.columns)
                       .arg(run.grid.rows)
                       .arg(Position(run.grid.xMin), Position(run.grid.yMin), Position(run.grid.xMax()),
                            Position(run.grid.yMax()), Text(run.grid.step)),
                   body, 2);
    flow.paragraph(QStringLiteral("Wind: %1 directions").arg(run.wind.directions.size()), body, 2);
    for (const Layer &layer : run.layers)
        flow.paragraph(QString::fromStdString(LayerSpeedsText(layer, run.wind, run.speedRule)), body, 2);
}

void addSources(PageFlow &flow, const SiteRun &run)
{
    flow.heading(QStringLiteral("Sources"));
    std::vector<std::vector<QString>> rows = {
        {QStringLiteral("Name"), QStringLiteral("Substance"), QStringLiteral("x, m"), QStringLiteral("y, m"),
         QStringLiteral("MAC"), QStringLiteral("H"), QStringLiteral("D"), QStringLiteral("dT"), QStringLiteral("M"),
         QStringLiteral("W0"), QStringLiteral("A"), QStringLiteral("F")}};
    for (const Source &s : run.site.sources) {
        rows.push_back({QString::fromStdString(s.name), QString::fromStdString(s.substance), Position(s.x),
                        Position(s.y), Text(s.stack.MAC), Text(s.stack.H), Text(s.stack.D), Text(s.stack.dT),
                        Text(s.stack.M), Text(s.stack.W0), Text(s.stack.A), Text(s.stack.F)});
    }
    smallTable(flow, rows, {0.16, 0.1, 0.1, 0.11, 0.07, 0.06, 0.06, 0.06, 0.06, 0.06, 0.06, 0.1});
}

// The plausibility findings of every source, one paragraph each, or one line that there
// are none.
void addChecks(PageFlow &flow, const SiteRun &run)
{
    flow.heading(QStringLiteral("Checks"));
    const QFont &body = flow.fonts().body;
    if (run.findings.empty())
        flow.paragraph(QStringLiteral("No input is doubtful: every plausibility check passed."), body, 2);
    for (const SourceFinding &finding : run.findings) {
        const QString grade =
            finding.finding.grade == FindingGrade::Warning ? QStringLiteral("Warning: ") : QStringLiteral("Note: ");
        flow.paragraph(grade + QString::fromStdString(SourceFindingText(finding, run.site.sources)), body, 2);
    }
    flow.spacer(TableGap);
}

// A substance or group: its largest value and where, the area above MAC, each source's
// share of the largest value, and its picture. The heading, the two lines and the table's
// header stay together on a page.
void addLayer(PageFlow &flow, const SiteRun &run, std::size_t k)
{
    const LayerSummary &s = run.summaries[k];
    const QFont &body = flow.fonts().body;
    const QString unit = s.group ? QStringLiteral(" \u00d7 MAC") : QStringLiteral(" mg/m\u00b3");
    flow.heading((s.group ? QStringLiteral("Group ") : QStringLiteral("Substance ")) + QString::fromStdString(s.name)
                 + (s.group ? QString() : QStringLiteral(" (MAC %1 mg/m\u00b3)").arg(Text(s.mac))));
    flow.paragraph(QStringLiteral("Largest value %1%2 (%3 \u00d7 MAC) at x = %4, y = %5; wind from %6\u00b0 at %7 m/s")
                       .arg(Text(s.largest), unit, Text(s.largestShare), Position(s.x), Position(s.y), Text(s.windFrom),
                            Text(s.windSpeed)),
                   body, 2);
    flow.keepWithNext();
    flow.paragraph(QStringLiteral("Area at or above MAC: %1 m\u00b2").arg(Text(s.areaAtOrAboveMac)), body, 6);
    flow.keepWithNext();
    std::vector<std::vector<QString>> shares = {
        {QStringLiteral("Source"), QStringLiteral("Contribution") + unit, QStringLiteral("Share of the largest")}};
    for (const SourceShare &share : s.contributions)
        shares.push_back(
            {QString::fromStdString(share.name), Text(share.value), Text(share.percent) + QStringLiteral(" %")});
    if (s.background > 0)
        shares.push_back({QStringLiteral("background"), Text(s.background),
                          Text(s.largest > 0 ? 100 * s.background / s.largest : 0) + QStringLiteral(" %")});
    smallTable(flow, shares, {0.4, 0.3, 0.3});
    flow.image(SitePicture(run, k), flow.bodyHeight() * PictureHeightShare);
}

} // namespace

std::optional<std::string> WriteSiteReport(const std::string &path, const SiteRun &run)
{
    try {
        writeFileAtomically(QString::fromStdString(path), [&](QIODevice &device) {
            QPdfWriter writer(&device);
            report::setUpReportPdf(writer, report::ReportPageLayout(report::LocalePaperSize()),
                                   QStringLiteral("Site report"));
            PageFlow flow(writer, QSizeF(writer.width(), writer.height()));
            addHeader(flow, run);
            addSources(flow, run);
            addChecks(flow, run);
            for (std::size_t k = 0; k < run.layers.size(); ++k)
                addLayer(flow, run, k);
            AddChecksSections(flow, run);
            report::paintPages(writer, flow.take());
            return true;
        });
    } catch (const std::exception &error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

} // namespace talvex::site
