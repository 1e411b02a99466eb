#pragma once

// A calculated site as the picture and the report take it, and the two writers. They draw
// with Qt (the application object must exist for the fonts).

#include "site/sitefield.h"
#include "site/sitefiles.h"
#include "site/sitesettings.h"
#include "site/sitesummary.h"
#include "site/sourcecheck.h"

#include <optional>
#include <string>
#include <vector>

class QImage;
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
    // The plausibility findings of the sources (SourceFindings), for the report's checks.
    std::vector<SourceFinding> findings = {};
    // The control points and the protection zone, where the site has them; null otherwise.
    const ControlPointResult *points = nullptr;
    const ProtectionZoneResult *zone = nullptr;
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

    SiteRun run() const
    {
        SiteRun run{prepared.site, prepared.layers, prepared.wind, prepared.grid,      fields,  summaries,
                    placement,     systemName,      levels,        prepared.speedRule, findings};
        run.points = points ? &*points : nullptr;
        run.zone = zone ? &*zone : nullptr;
        return run;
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

// Writes the site report (PDF); returns the problem or nothing.
std::optional<std::string> WriteSiteReport(const std::string &path, const SiteRun &run);

} // namespace talvex::site
