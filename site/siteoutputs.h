#pragma once

// A calculated site as the picture and the report take it, and the two writers. They draw
// with Qt (the application object must exist for the fonts).

#include "calc/calculationrecord.h"
#include "site/sitebackdrop.h"
#include "site/sitefield.h"
#include "site/sitefiles.h"
#include "site/sitesettings.h"
#include "site/sitesummary.h"
#include "site/sourcecheck.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QColor;
class QImage;
class QPagedPaintDevice;
class QPainter;
class QPen;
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
    // The plausibility findings of the sources (SourceFindings), for the report's checks.
    std::vector<SourceFinding> findings = {};
    // The control points and the protection zone, where the site has them; null otherwise.
    const ControlPointResult *points = nullptr;
    const ProtectionZoneResult *zone = nullptr;
    bool shades = false; // below MAC shaded by the share of MAC (FieldColour)
    // Laid faded under the field over the grid's rectangle (the receptors' squares), or none.
    const Backdrop *backdrop = nullptr;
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
    std::vector<SourceFinding> findings;
    std::optional<ControlPointResult> points;
    std::optional<ProtectionZoneResult> zone;

    SiteRun run(bool shades = false, const Backdrop *backdrop = nullptr) const
    {
        SiteRun run{prepared.site, prepared.layers, prepared.wind, prepared.grid, fields,
                    summaries,     placement,       systemName,    levels,        prepared.speedRule,
                    findings,      nullptr,         nullptr,       shades,        backdrop};
        run.points = points ? &*points : nullptr;
        run.zone = zone ? &*zone : nullptr;
        return run;
    }
};

// The picture of one layer: the map's grey classes above MAC, the isolines, the sources
// with their names, a scale bar and a legend; north up.
QImage SitePicture(const SiteRun &run, std::size_t layer);
// The size in pixels of the picture's map of the grid: what a backdrop is read at.
QSize SiteMapSize(const Grid &grid);
// Reads the backdrop of the local file `path` for the pictures of a calculated site: over
// the receptors' squares of its grid, at SiteMapSize, in the system of `placement`.
// Throws SiteError.
Backdrop ReadSiteBackdrop(const std::string &path, const Grid &grid, const FieldPlacement &placement);

// A backdrop faded to a third of its strength on white, as it lies under the field: drawn over
// the field's colours by multiplying them, it darkens white to its own faded colours and
// leaves the field's greys readable on it.
QImage FadedBackdrop(const Backdrop &backdrop);

// The colour of a receptor whose value is `value` in a layer whose MAC per 100 is
// `macPer100` (a group's: 0.01): the map's grey classes at and above MAC; below it white,
// or with `shades` a light tint of the isolines' colour for its share of MAC (none below
// 2 % of MAC), so that a reader sees where the field is high and where it is low.
QRgb FieldColour(double value, double macPer100, bool shades);

// The marks the picture draws and the site window draws alike, in the painter's font:
// - the colour of an isoline at `level` (a share of MAC), each level its own from a
//   perceptual ramp: from dark violet through blue and teal to green below MAC, red at
//   MAC, and from orange through pink to violet above it;
QColor IsolineColour(double level);
// - its pen: that colour, thicker at MAC;
QPen IsolinePen(double level);
// - a source: a blue dot with its name beside it on a white halo. The name goes to the
//   first side (right above, right below, left above, left below) where it covers no
//   rectangle of `taken`, and its rectangle and the dot's are added to `taken`;
void PaintSourceMark(QPainter &painter, const QPointF &at, const QString &name, std::vector<QRectF> *taken = nullptr);
// - a label in black on a white halo, readable on any grey;
void PaintHaloText(QPainter &painter, const QPointF &at, const QString &text);
// - the largest value: a red cross; LargestMarkRect is the room it takes, for `taken`.
void PaintLargestMark(QPainter &painter, const QPointF &at);
QRectF LargestMarkRect(const QPointF &at);

// An isoline in the painter's pixels, at its level.
struct LevelPath
{
    double level = 0;
    std::vector<QPointF> points;
};
// - each isoline's level written along it ("0.5"), turned with the line and never upside
//   down, about every `spacing` pixels of the line where it covers no rectangle of
//   `taken` (the marks, the labels placed before); each label's rectangle is added.
void PaintIsolineLabels(QPainter &painter, const std::vector<LevelPath> &lines, std::vector<QRectF> &taken,
                        char decimalSeparator, double spacing = 300);
// - coordinate ticks on a frame's four edges, with the metres at each on the top and the
//   left edge (the left ones turned to read upwards), every round number of metres (1, 2
//   or 5 times a power of ten) that leaves at least `gap` pixels between ticks; outside
//   the frame where `outside` (a picture's margin), inside it otherwise (a view). `west`,
//   `east`, `north` and `south` are the metres at the frame's edges.
void PaintFrameTicks(QPainter &painter, const QRectF &frame, double west, double east, double north, double south,
                     bool outside, double gap = 90);
// The levels that have a line, ascending: what a legend lists.
std::vector<double> OccurringLevels(const std::vector<Isoline> &isolines);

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
