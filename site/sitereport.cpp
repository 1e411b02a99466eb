/*
 * Lays out the site report and paints it onto a paged device. SiteReportFlow appends blocks to a
 * PageFlow one section at a time: header, sources, settings, checks, one section per layer,
 * control points and a full-precision appendix. PaintSiteReport fixes that order and then hands
 * every gathered block to paintPages. The flow holds references to the run and the report details,
 * and formats every number with the decimal separator taken from the details. WriteSiteReport
 * wraps the painting in an atomic write of a PDF and reports failure as a returned message rather
 * than an exception.
 */
#include "site/siteoutputs.h"

#include "calc/numbertext.h"
#include "calc/quantities.h"
#include "platform/atomicfile/qtatomicfile.h"
#include "report/pageflow.h"
#include "site/sitereportpoints.h"
#include "site/sitereporttexts.h"

#include <QDateTime>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPdfWriter>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace talvex::site {

namespace {

using report::ColumnShares;
using report::PageFlow;

// The room after a table, before what follows it.
constexpr qreal TableGap = 8;
// A layer's picture takes at most this share of a page's body, so that its heading and
// caption fit on its page.
constexpr qreal PictureHeightShare = 0.75;

// The size is passed explicitly, so the view need not be null-terminated and a slice of a longer
// string converts exactly.
QString Utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A column's header: the quantity, and its typeset unit on a line of its own, so that a
// narrow column breaks neither.
QString WithUnit(std::string_view symbol, std::string_view unit)
{
    // With an empty unit the header is the symbol alone, with no trailing line break, so a
    // unitless quantity takes one header line.
    return unit.empty() ? Utf8(symbol) : Utf8(symbol) + QLatin1Char('\n') + Utf8(unit);
}

// The report's parts, in the separator it is written with.
class SiteReportFlow
{
public:
    // m_run and m_details are kept as references, so the run and details must outlive the flow.
    // The separator is copied once and used by every number helper below.
    SiteReportFlow(const QPaintDevice &device, QSizeF content, const SiteRun &run, const SiteReportDetails &details)
        : m_flow(device, content)
        , m_run(run)
        , m_details(details)
        , m_separator(details.decimalSeparator)
    {
    }

    // Hands over the blocks gathered so far; PaintSiteReport calls it only after the last section.
    std::vector<report::Block> take() { return m_flow.take(); }

    // The title, what the report is about as the user described it, and when.
    void header()
    {
        const report::PageFonts &fonts = m_flow.fonts();
        m_flow.line(QStringLiteral("Site report"), fonts.title, 6);
        const CaseDescription &about = m_details.about;
        // Each description field appears only when it is non-empty. The calculation time always
        // appears, taken from the clock when the report is painted rather than from the run.
        if (!about.site.empty())
            m_flow.paragraph(QStringLiteral("Site: ") + QString::fromStdString(about.site), fonts.body, 2);
        if (!about.author.empty())
            m_flow.paragraph(QStringLiteral("Author: ") + QString::fromStdString(about.author), fonts.body, 2);
        m_flow.paragraph(QStringLiteral("Calculated: %1").arg(QDateTime::currentDateTime().toString(Qt::ISODate)),
                         fonts.body, 2);
        if (!about.notes.empty())
            m_flow.paragraph(QStringLiteral("Notes: ") + QString::fromStdString(about.notes), fonts.body, 2);
    }

    // Every source with its inputs, each column with its unit.
    void sources()
    {
        m_flow.heading(QStringLiteral("Sources"));
        // The noun follows the count ("1 source", "3 sources"), and the system name is the one the
        // run's positions are in.
        paragraph(QStringLiteral("%1 %2; positions in %3")
                      .arg(m_run.site.sources.size())
                      .arg(m_run.site.sources.size() == 1 ? QStringLiteral("source") : QStringLiteral("sources"),
                           QString::fromStdString(m_run.systemName)));
        // Four fixed columns, then one per stack quantity in StackQuantities order. The shares
        // passed to smallTable below follow this column order and add up to 1.00.
        std::vector<QString> header = {QStringLiteral("Name"), QStringLiteral("Substance"), WithUnit("x", "m"),
                                       WithUnit("y", "m")};
        for (const InputQuantity &quantity : StackQuantities())
            header.push_back(WithUnit(quantity.symbol, quantity.unit));
        std::vector<std::vector<QString>> rows = {header};
        for (const Source &source : m_run.site.sources) {
            std::vector<QString> row = {QString::fromStdString(source.name), QString::fromStdString(source.substance),
                                        position(source.x), position(source.y)};
            for (const InputQuantity &quantity : StackQuantities()) {
                // The pointer to member reads whichever stack field the quantity names, so each
                // row's cells line up with the header built from the same list.
                const float value = source.stack.*quantity.member;
                // An Xf of 0 is one that was not given.
                row.push_back(quantity.id == InputField::Xf && value == 0
                                  ? QStringLiteral("–")
                                  : QString::fromStdString(FormatShortest(value, m_separator)));
            }
            rows.push_back(std::move(row));
        }
        smallTable(rows, {0.14, 0.1, 0.08, 0.08, 0.07, 0.05, 0.05, 0.05, 0.06, 0.06, 0.05, 0.17, 0.04});
    }

    // What the field was calculated with besides the sources.
    void settings()
    {
        m_flow.heading(QStringLiteral("Settings"));
        const Grid &grid = m_run.grid;
        // The corners go through position() like the sources' coordinates; the step goes through
        // setting(), so it shows every digit it was given.
        paragraph(QStringLiteral("Grid: %1 \u00d7 %2 receptors from %3 to %4 every %5 m")
                      .arg(grid.columns)
                      .arg(grid.rows)
                      .arg(pair(grid.xMin, grid.yMin), pair(grid.xMax(), grid.yMax()), setting(grid.step)));
        paragraph(QStringLiteral("Wind: ") + directionsText());
        paragraph(QStringLiteral("Wind speeds: ") + ruleText());
        for (const Layer &layer : m_run.layers)
            paragraph(speedsText(layer));
        QStringList levels;
        for (double level : m_run.levels)
            levels << setting(level);
        // Levels are joined with the list separator derived from the decimal separator, not with a
        // fixed comma.
        paragraph(QStringLiteral("Isolines at ") + levels.join(list()) + QStringLiteral(" \u00d7 MAC"));
        // A table appears only when some substance has a background; otherwise a single line says
        // there is none.
        if (m_run.site.background.empty()) {
            paragraph(QStringLiteral("Background: none"));
        } else {
            std::vector<std::vector<QString>> rows = {
                {QStringLiteral("Substance"), QStringLiteral("Background, mg/m\u00b3")}};
            for (const auto &[substance, value] : m_run.site.background)
                rows.push_back({QString::fromStdString(substance), setting(value)});
            m_flow.line(QStringLiteral("Background"), m_flow.fonts().bold, 2);
            smallTable(rows, {0.3, 0.3});
        }
        if (m_run.site.groups.empty()) {
            paragraph(QStringLiteral("Groups: none"));
        } else {
            std::vector<std::vector<QString>> rows = {{QStringLiteral("Group"), QStringLiteral("Substances")}};
            for (const Group &group : m_run.site.groups) {
                QStringList members;
                for (const std::string &substance : group.substances)
                    members << QString::fromStdString(substance);
                rows.push_back({QString::fromStdString(group.name), members.join(QStringLiteral(", "))});
            }
            m_flow.line(QStringLiteral("Groups: the sum of their substances' shares of MAC"), m_flow.fonts().bold, 2);
            smallTable(rows, {0.3, 0.7});
        }
    }

    // A substance or group: its largest value and where, the area above MAC, each source's
    // share of the largest value, and its map under a heading of its own, so that a page
    // break before the map leaves no map without its name.
    void layer(std::size_t k)
    {
        const LayerSummary &s = m_run.summaries[k];
        const QString unit = layerUnit(s);
        // Only a substance shows its MAC in the heading; a group has no MAC of its own, as its
        // values are already shares of MAC.
        m_flow.heading(layerName(s)
                       + (s.group ? QString() : QStringLiteral(" (MAC %1 mg/m\u00b3)").arg(setting(s.mac))));
        QString largest = QStringLiteral("Largest value %1%2").arg(number(s.largest), unit);
        // A substance's largest value is also given as a multiple of MAC; a group's value already
        // is one, so nothing is added.
        if (!s.group)
            largest += QStringLiteral(" = %1 \u00d7 MAC").arg(number(s.largestShare));
        paragraph(largest
                  + QStringLiteral(" at x = %1, y = %2; wind from %3\u00b0 at %4 m/s")
                        .arg(position(s.x), position(s.y), setting(s.windFrom), number(s.windSpeed)));
        // Called after each of the two paragraphs, so that the flow keeps the location, the area
        // and the contributions table together across a page break.
        m_flow.keepWithNext();
        paragraph(QStringLiteral("Area at or above MAC: %1 m\u00b2").arg(number(s.areaAtOrAboveMac)), 6);
        m_flow.keepWithNext();
        std::vector<std::vector<QString>> shares = {{QStringLiteral("Source"), QStringLiteral("Contribution,") + unit,
                                                     QStringLiteral("Share of the largest, %")}};
        for (const SourceShare &share : s.contributions)
            shares.push_back({QString::fromStdString(share.name), number(share.value), number(share.percent)});
        // The background gets a row only when positive, with its percent of the largest value; a
        // zero background adds no row.
        if (s.background > 0)
            shares.push_back({QStringLiteral("background"), number(s.background), number(backgroundPercent(s))});
        smallTable(shares, {0.4, 0.3, 0.3});

        m_flow.line(QStringLiteral("Map of ") + layerName(s), m_flow.fonts().bold, 4);
        // The picture's height is capped at PictureHeightShare of the body: a body 1000 units high
        // gives at most 750, leaving room for the line above and the caption.
        m_flow.image(SitePicture(m_run, k), m_flow.bodyHeight() * PictureHeightShare);
        m_flow.caption(QStringLiteral("North up. Grey where MAC is reached or exceeded, darker the higher the share of "
                                      "MAC; lines at the isoline levels; the red cross marks the largest value."));
        m_flow.spacer(TableGap);
    }

    // The plausibility findings of every source, one paragraph each, or one line that there
    // are none.
    void checks()
    {
        m_flow.heading(QStringLiteral("Checks"));
        // With no findings, only the one line appears. Otherwise each finding gets its own
        // paragraph: "Warning:" for FindingGrade::Warning, "Note:" for any other grade.
        if (m_run.findings.empty())
            paragraph(QStringLiteral("No input is doubtful: every plausibility check passed."));
        for (const SourceFinding &finding : m_run.findings) {
            const QString grade =
                finding.finding.grade == FindingGrade::Warning ? QStringLiteral("Warning: ") : QStringLiteral("Note: ");
            paragraph(grade + QString::fromStdString(SourceFindingText(finding, m_run.site.sources)));
        }
        m_flow.spacer(TableGap);
    }

    // The control points and the protection zone, where the site has them.
    void controlPoints() { AddChecksSections(m_flow, m_run); }

    // Every value of the layers' sections with all its digits.
    void appendix()
    {
        m_flow.heading(QStringLiteral("Appendix: values at full precision"));
        const Grid &grid = m_run.grid;
        paragraph(QStringLiteral("Grid: from %1 every %2 m")
                      .arg(QStringLiteral("(%1%2%3)").arg(full(grid.xMin), list(), full(grid.yMin)), full(grid.step)));
        for (const Layer &layer : m_run.layers)
            paragraph(speedsText(layer, true));
        for (const LayerSummary &s : m_run.summaries) {
            // layerUnit starts with a space so it can follow a number directly; the unit column
            // needs it bare.
            const QString unit = layerUnit(s).trimmed();
            std::vector<std::vector<QString>> rows = {
                {layerName(s), QStringLiteral("Value"), QStringLiteral("Unit")},
                {QStringLiteral("Largest value"), full(s.largest), unit},
            };
            if (!s.group)
                rows.push_back({QStringLiteral("Largest value / MAC"), full(s.largestShare), QStringLiteral("–")});
            rows.push_back({QStringLiteral("x of the largest value"), full(s.x), QStringLiteral("m")});
            rows.push_back({QStringLiteral("y of the largest value"), full(s.y), QStringLiteral("m")});
            rows.push_back({QStringLiteral("Wind from"), full(s.windFrom), QStringLiteral("\u00b0")});
            rows.push_back({QStringLiteral("Wind speed"), full(s.windSpeed), QStringLiteral("m/s")});
            rows.push_back(
                {QStringLiteral("Area at or above MAC"), full(s.areaAtOrAboveMac), QStringLiteral("m\u00b2")});
            for (const SourceShare &share : s.contributions)
                rows.push_back(
                    {QStringLiteral("Contribution of ") + QString::fromStdString(share.name), full(share.value), unit});
            if (s.background > 0)
                rows.push_back({QStringLiteral("Background"), full(s.background), unit});
            smallTable(rows, {0.5, 0.3, 0.2});
        }
    }

private:
    // The stack's inputs as a source carries them: all but the wind velocity, which the
    // wind set gives.
    static std::vector<InputQuantity> StackQuantities()
    {
        std::vector<InputQuantity> quantities;
        // Every input quantity except U is kept, in the order InputQuantities lists them.
        for (const InputQuantity &quantity : InputQuantities) {
            if (quantity.id != InputField::U)
                quantities.push_back(quantity);
        }
        return quantities;
    }

    static QString layerName(const LayerSummary &s)
    {
        return (s.group ? QStringLiteral("Group ") : QStringLiteral("Substance ")) + QString::fromStdString(s.name);
    }

    // A group's values are shares of MAC, a substance's concentrations.
    static QString layerUnit(const LayerSummary &s)
    {
        return s.group ? QStringLiteral(" \u00d7 MAC") : QStringLiteral(" mg/m\u00b3");
    }

    static double backgroundPercent(const LayerSummary &s)
    {
        // A largest value of 0 or less gives 0 instead of a division. A background of 0.02 under a
        // largest value of 0.08 gives 25.
        return s.largest > 0 ? 100 * s.background / s.largest : 0;
    }

    QString number(double value) const { return QString::fromStdString(ReportNumber(value, m_separator)); }
    // A setting as it was given: every digit, no more.
    QString setting(double value) const { return full(value); }
    QString full(double value) const { return QString::fromStdString(FullNumber(value, m_separator)); }
    QString position(double value) const { return QString::fromStdString(ReportPosition(value, m_separator)); }
    QString list() const { return QString::fromStdString(ListSeparator(m_separator)); }
    QString pair(double x, double y) const { return QStringLiteral("(%1%2%3)").arg(position(x), list(), position(y)); }

    // The directions, as a step where they are evenly spaced and a list otherwise.
    QString directionsText() const
    {
        const std::vector<double> &directions = m_run.wind.directions;
        const std::size_t count = directions.size();
        QString text = QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("direction")
                                                                         : QStringLiteral("directions"));
        if (count == 0)
            return text;
        // Directions count as evenly spaced only when there are at least three and every gap
        // matches the first within 1e-9. For 0, 30, …, 330 this gives "12 directions every 30°
        // from 0° to 330°"; two directions are always listed.
        bool even = count > 2;
        for (std::size_t k = 2; k < count && even; ++k)
            even = std::fabs((directions[k] - directions[k - 1]) - (directions[1] - directions[0])) < 1e-9;
        if (even)
            return text
                   + QStringLiteral(" every %1\u00b0 from %2\u00b0 to %3\u00b0")
                         .arg(setting(directions[1] - directions[0]), setting(directions.front()),
                              setting(directions.back()));
        QStringList degrees;
        for (double direction : directions)
            degrees << setting(direction) + QStringLiteral("\u00b0");
        return text + QStringLiteral(": ") + degrees.join(list());
    }

    // What the rule the speeds were chosen by means.
    QString ruleText() const
    {
        switch (m_run.speedRule) {
        case SpeedRule::Method:
            // The factors go through setting(), so they take the report's decimal separator too.
            return QStringLiteral("method: per layer %1 m/s, %2 Umc, Umc and %3 Umc (and U* where given), Umc the "
                                  "weighted dangerous wind velocity of its sources")
                .arg(setting(0.5), setting(0.5), setting(1.5));
        case SpeedRule::Stacks:
            return QStringLiteral("stacks: each stack's dangerous wind velocity Um and each substance's weighted Um, "
                                  "for every layer");
        case SpeedRule::List:
            return QStringLiteral("list: the speeds given, for every layer");
        }
        // Reached only for a value outside the three enumerators, and gives an empty text.
        return {};
    }

    // "SO2: speeds 0.5, 1.21453 m/s (method)": each layer's speeds as the batch tool
    // prints them, or at full precision.
    QString speedsText(const Layer &layer, bool fullPrecision = false) const
    {
        QStringList speeds;
        // SummaryNumber takes no separator, so its '.' is replaced afterwards; FormatShortest is
        // given the separator directly.
        for (float speed : SpeedsOf(layer, m_run.wind)) {
            speeds << (fullPrecision ? QString::fromStdString(FormatShortest(speed, m_separator))
                                     : QString::fromStdString(SummaryNumber(speed))
                                           .replace(QLatin1Char('.'), QLatin1Char(m_separator)));
        }
        return QString::fromStdString(layer.name) + QStringLiteral(": speeds ") + speeds.join(list())
               + QStringLiteral(" m/s (") + QString::fromLatin1(SpeedRuleName(m_run.speedRule)) + QLatin1Char(')');
    }

    // Body text with 2 below by default; the area line asks for 6.
    void paragraph(const QString &text, qreal below = 2) { m_flow.paragraph(text, m_flow.fonts().body, below); }

    // A table of many columns, in the small fonts.
    void smallTable(const std::vector<std::vector<QString>> &rows, const ColumnShares &columns)
    {
        // Every table is followed by TableGap, so the next block never touches its last row.
        m_flow.table(rows, columns, m_flow.fonts().small, m_flow.fonts().smallBold);
        m_flow.spacer(TableGap);
    }

    PageFlow m_flow;
    const SiteRun &m_run;
    const SiteReportDetails &m_details;
    char m_separator;
};

} // namespace

// Adds " - " and the site's name only when the site is described, e.g. "Site report - North
// plant"; otherwise the bare title.
QString SiteReportTitle(const SiteReportDetails &details)
{
    QString title = QStringLiteral("Site report");
    if (!details.about.site.empty())
        title += QStringLiteral(" - ") + QString::fromStdString(details.about.site);
    return title;
}

int PaintSiteReport(QPagedPaintDevice &device, const SiteRun &run, const SiteReportDetails &details,
                    const std::function<void(int, int)> &progress)
{
    // The flow is laid out in the page's paint rectangle at ReportDpi, so its block sizes match
    // what paintPages draws.
    const QSizeF content = device.pageLayout().paintRectPixels(report::ReportDpi).size();
    SiteReportFlow flow(device, content, run, details);
    flow.header();
    flow.sources();
    flow.settings();
    flow.checks();
    // layer(k) reads summaries[k], so the run must hold a summary for every layer index.
    for (std::size_t k = 0; k < run.layers.size(); ++k)
        flow.layer(k);
    flow.controlPoints();
    flow.appendix();
    // Returns whatever paintPages returns, with the progress callback passed through unchanged.
    return report::paintPages(device, flow.take(), progress);
}

std::optional<std::string> WriteSiteReport(const std::string &path, const SiteRun &run,
                                           const SiteReportDetails &details)
{
    try {
        // Any exception from the write or from painting is caught below and returned as its
        // message; nullopt means the file was written.
        writeFileAtomically(QString::fromStdString(path), [&](QIODevice &device) {
            QPdfWriter writer(&device);
            report::setUpReportPdf(writer, report::ReportPageLayout(report::LocalePaperSize()),
                                   SiteReportTitle(details));
            PaintSiteReport(writer, run, details);
            return true;
        });
    } catch (const std::exception &error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

} // namespace talvex::site
