#include "site/siteoutputs.h"

#include "platform/atomicfile/qtatomicfile.h"
#include "platform/version/versioninfo.h"
#include "report/reportdocument.h"
#include "report/reportpages.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <functional>
#include <vector>

namespace talvex::site {

namespace {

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

QFont ReportFont(qreal points, bool bold = false)
{
    // The report's family, as the single-stack report uses it.
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Lays out text lines, tables and pictures down the pages of the report's layout.
class Pages
{
public:
    Pages(QPdfWriter &writer, QPainter &painter)
        : m_writer(writer)
        , m_painter(painter)
        , m_content(writer.pageLayout().paintRectPixels(report::ReportDpi))
    {
        m_bottom = m_content.height() - 26;
    }

    void ensure(qreal height)
    {
        if (m_y + height > m_bottom && m_y > 0) {
            footer();
            m_writer.newPage();
            m_y = 0;
        }
    }

    void text(const QString &line, const QFont &font, qreal gapAfter = 2)
    {
        const QFontMetricsF metrics(font, &m_writer);
        ensure(metrics.height());
        m_painter.setFont(font);
        m_painter.setPen(Qt::black);
        m_painter.drawText(QPointF(0, m_y + metrics.ascent()), line);
        m_y += metrics.height() + gapAfter;
    }

    // A table: the first row is the header; shares are the columns' shares of the width.
    void table(const std::vector<std::vector<QString>> &rows, const std::vector<qreal> &shares)
    {
        const QFont body = ReportFont(8);
        const QFont bold = ReportFont(8, true);
        const QFontMetricsF metrics(body, &m_writer);
        const qreal height = metrics.height() + 6;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            ensure(height);
            qreal x = 0;
            if (r == 0)
                m_painter.fillRect(QRectF(0, m_y, m_content.width(), height), QColor(232, 232, 232));
            m_painter.setFont(r == 0 ? bold : body);
            m_painter.setPen(Qt::black);
            for (std::size_t c = 0; c < rows[r].size() && c < shares.size(); ++c) {
                const qreal w = shares[c] * m_content.width();
                m_painter.drawText(QRectF(x + 3, m_y, w - 6, height), Qt::AlignVCenter | Qt::AlignLeft,
                                   metrics.elidedText(rows[r][c], Qt::ElideRight, w - 6));
                x += w;
            }
            m_painter.setPen(QColor(170, 170, 170));
            m_painter.drawLine(QPointF(0, m_y + height), QPointF(m_content.width(), m_y + height));
            m_y += height;
        }
        m_y += 8;
    }

    void picture(const QImage &image)
    {
        const qreal width = m_content.width();
        const qreal height = image.height() * width / image.width();
        const qreal fitted = std::min(height, m_bottom * 0.8);
        ensure(fitted);
        const qreal w = image.width() * fitted / image.height();
        m_painter.drawImage(QRectF(0, m_y, w, fitted), image);
        m_y += fitted + 10;
    }

    void footer()
    {
        ++m_page;
        m_painter.setFont(ReportFont(7));
        m_painter.setPen(Qt::black);
        m_painter.drawText(QRectF(0, m_bottom + 8, m_content.width(), 16), Qt::AlignLeft, VersionLine());
        m_painter.drawText(QRectF(0, m_bottom + 8, m_content.width(), 16), Qt::AlignRight,
                           QStringLiteral("Page %1").arg(m_page));
    }

private:
    QPdfWriter &m_writer;
    QPainter &m_painter;
    QRectF m_content;
    qreal m_bottom = 0;
    qreal m_y = 0;
    int m_page = 0;
};

void PaintSiteReport(QPdfWriter &writer, const SiteRun &run)
{
    QPainter painter(&writer);
    if (!painter.isActive())
        throw std::runtime_error("the PDF could not be started");
    Pages pages(writer, painter);
    pages.text(QStringLiteral("Site report"), ReportFont(16, true), 6);
    pages.text(QStringLiteral("Calculated %1").arg(QDateTime::currentDateTime().toString(Qt::ISODate)), ReportFont(9));
    pages.text(QStringLiteral("%1 sources; positions in %2")
                   .arg(run.site.sources.size())
                   .arg(QString::fromStdString(run.systemName)),
               ReportFont(9));
    pages.text(QStringLiteral("Grid: %1 \u00d7 %2 receptors from (%3, %4) to (%5, %6) every %7 m")
                   .arg(run.grid.columns)
                   .arg(run.grid.rows)
                   .arg(Position(run.grid.xMin), Position(run.grid.yMin), Position(run.grid.xMax()),
                        Position(run.grid.yMax()), Text(run.grid.step)),
               ReportFont(9));
    QString speeds;
    for (float u : run.wind.speeds)
        speeds += (speeds.isEmpty() ? QString() : QStringLiteral(", ")) + Text(u);
    pages.text(QStringLiteral("Wind: %1 directions; speeds %2 m/s").arg(run.wind.directions.size()).arg(speeds),
               ReportFont(9), 10);

    pages.text(QStringLiteral("Sources"), ReportFont(11, true), 4);
    std::vector<std::vector<QString>> inputs = {
        {QStringLiteral("Name"), QStringLiteral("Substance"), QStringLiteral("x, m"), QStringLiteral("y, m"),
         QStringLiteral("MAC"), QStringLiteral("H"), QStringLiteral("D"), QStringLiteral("dT"), QStringLiteral("M"),
         QStringLiteral("W0"), QStringLiteral("A"), QStringLiteral("F")}};
    for (const Source &s : run.site.sources) {
        inputs.push_back({QString::fromStdString(s.name), QString::fromStdString(s.substance), Position(s.x),
                          Position(s.y), Text(s.stack.MAC), Text(s.stack.H), Text(s.stack.D), Text(s.stack.dT),
                          Text(s.stack.M), Text(s.stack.W0), Text(s.stack.A), Text(s.stack.F)});
    }
    pages.table(inputs, {0.16, 0.1, 0.1, 0.11, 0.07, 0.06, 0.06, 0.06, 0.06, 0.06, 0.06, 0.1});

    for (std::size_t k = 0; k < run.layers.size(); ++k) {
        const LayerSummary &s = run.summaries[k];
        const QString unit = s.group ? QStringLiteral(" \u00d7 MAC") : QStringLiteral(" mg/m\u00b3");
        pages.ensure(200);
        pages.text((s.group ? QStringLiteral("Group ") : QStringLiteral("Substance ")) + QString::fromStdString(s.name)
                       + (s.group ? QString() : QStringLiteral(" (MAC %1 mg/m\u00b3)").arg(Text(s.mac))),
                   ReportFont(11, true), 4);
        pages.text(QStringLiteral("Largest value %1%2 (%3 \u00d7 MAC) at x = %4, y = %5; wind from %6\u00b0 at %7 m/s")
                       .arg(Text(s.largest), unit, Text(s.largestShare), Position(s.x), Position(s.y), Text(s.windFrom),
                            Text(s.windSpeed)),
                   ReportFont(9));
        pages.text(QStringLiteral("Area at or above MAC: %1 m\u00b2").arg(Text(s.areaAtOrAboveMac)), ReportFont(9), 6);
        std::vector<std::vector<QString>> shares = {
            {QStringLiteral("Source"), QStringLiteral("Contribution") + unit, QStringLiteral("Share of the largest")}};
        for (const SourceShare &share : s.contributions)
            shares.push_back(
                {QString::fromStdString(share.name), Text(share.value), Text(share.percent) + QStringLiteral(" %")});
        if (s.background > 0)
            shares.push_back({QStringLiteral("background"), Text(s.background),
                              Text(s.largest > 0 ? 100 * s.background / s.largest : 0) + QStringLiteral(" %")});
        pages.table(shares, {0.4, 0.3, 0.3});
        pages.picture(SitePicture(run, k));
    }
    pages.footer();
    painter.end();
}

} // namespace

std::optional<std::string> WriteSiteReport(const std::string &path, const SiteRun &run)
{
    try {
        writeFileAtomically(QString::fromStdString(path), [&](QIODevice &device) {
            QPdfWriter writer(&device);
            writer.setResolution(report::ReportDpi);
            if (!writer.setPageLayout(report::ReportPageLayout(report::LocalePaperSize())))
                throw std::runtime_error("the page layout is not possible");
            writer.setTitle(QStringLiteral("Site report"));
            writer.setCreator(VersionLine());
            PaintSiteReport(writer, run);
            return true;
        });
    } catch (const std::exception &error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

} // namespace talvex::site
