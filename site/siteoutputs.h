#pragma once

// A calculated site as the picture and the report take it, and the two writers. They draw
// with Qt (the application object must exist for the fonts).

#include "calc/calculationrecord.h"
#include "site/sitefield.h"
#include "site/sitefiles.h"
#include "site/sitesettings.h"
#include "site/sitesummary.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QImage;
class QPagedPaintDevice;
class QPainter;
class QPen;
class QPointF;
class QString;

namespace talvex::site {

struct SiteRun
{
    const Site &site;
    const std::vector<Layer> &layers;
    const WindSet &wind;
    const Grid &grid;
    const std::vector<LayerField> &fields;
    const std::vector<LayerSummary> &summaries;
    FieldPlacement placement;
    std::string systemName;
    std::vector<double> levels; // isoline levels, shares of MAC
    SpeedRule speedRule;        // how the layers' speeds were chosen
};

// A calculated site that owns what it is made of, as the site window keeps and shows it.
struct CalculatedSite
{
    PreparedSite prepared;
    std::vector<LayerField> fields; // per layer
    std::vector<LayerSummary> summaries;
    FieldPlacement placement;
    std::string systemName;
    std::vector<double> levels;

    SiteRun run() const
    {
        return {prepared.site, prepared.layers, prepared.wind, prepared.grid, fields,
                summaries,     placement,       systemName,    levels,        prepared.speedRule};
    }
};

// The picture of one layer: the map's grey classes above MAC, the isolines, the sources
// with their names, a scale bar and a legend; north up.
QImage SitePicture(const SiteRun &run, std::size_t layer);

// The marks the picture draws and the site window draws alike, in the painter's font:
// - the pen of an isoline at `level` (a share of MAC): blue below MAC, red at MAC and
//   dark red above, thicker at MAC;
QPen IsolinePen(double level);
// - a source: a blue dot with its name beside it on a white halo;
void PaintSourceMark(QPainter &painter, const QPointF &at, const QString &name);
// - a label in black on a white halo, readable on any grey;
void PaintHaloText(QPainter &painter, const QPointF &at, const QString &text);
// - the largest value: a red cross.
void PaintLargestMark(QPainter &painter, const QPointF &at);

// Writes one PNG per layer (named as LayerFileName does); returns the problem or nothing.
std::optional<std::string> WriteSitePictures(const std::string &path, const SiteRun &run);

// What the site report says besides the calculation: its title block (the site, the
// author and the notes; the source and the substance are the single stack's) and the
// decimal separator of its numbers.
struct SiteReportDetails
{
    CaseDescription about;
    char decimalSeparator = '.';
};

// The report's title in the document's properties and a printer's queue: "Site report",
// and the site where one is named.
QString SiteReportTitle(const SiteReportDetails &details);

// Paints the site report onto a device set up for reports (report/pagesetup.h: a PDF
// writer or a printer at ReportDpi), starting on its current page: the title block; the
// sources with their inputs; every setting the field was calculated with; per layer its
// largest value, the contributions to it and its map under a heading of its own; the
// values at full precision in an appendix; "Page N of M" in every footer. Returns the
// number of pages; `progress` is told (blocks painted, blocks in all). Throws
// std::runtime_error when the device fails.
int PaintSiteReport(QPagedPaintDevice &device, const SiteRun &run, const SiteReportDetails &details,
                    const std::function<void(int, int)> &progress = {});

// Writes the site report (PDF) on the paper of the user's locale; returns the problem or
// nothing.
std::optional<std::string> WriteSiteReport(const std::string &path, const SiteRun &run,
                                           const SiteReportDetails &details = {});

} // namespace talvex::site
