#include "report/reportfigures.h"

#include "graph/chartpictures.h"
#include "graph/concentrationchart.h"
#include "map/mapgeometry.h"
#include "map/mappicture.h"
#include "map/parallel.h"
#include "platform/locale/numberseparators.h"

#include <algorithm>
#include <memory>

namespace talvex::report {

ChartFigure RecordChart(const CalculationData &data, char decimalSeparator, QSizeF size)
{
    // The window's chart, never shown, drawn by the chart's own drawing code: the same
    // set-up, full view and fonts as on screen, with the report's decimal separator.
    NumberSeparators separators = SystemNumberSeparators();
    separators.decimal = decimalSeparator;
    const QSize pixels = size.toSize();
    const std::unique_ptr<QCustomPlot> chart = MakeConcentrationChart(data, pixels, separators);

    ChartFigure figure;
    figure.size = size;
    QCPPainter painter(&figure.picture);
    DrawChart(*chart, painter, pixels);
    painter.end();
    return figure;
}

int ReportMetresPerPixel(int profileLength, int halfWidth, QSize room)
{
    // The finest scale whose picture fits the room; never finer than the scale the map is
    // offered at anywhere else.
    int metresPerPixel = map::DefaultMetresPerPixel(profileLength, halfWidth);
    const auto fits = [&](int k) {
        const map::MapGeometry geometry{profileLength, halfWidth, k};
        return geometry.width() <= room.width() && geometry.height() <= room.height();
    };
    // A first guess from the width alone, then up to the first scale that fits.
    const int usableWidth = std::max(room.width() - map::Margin - 1, 1);
    metresPerPixel = std::max(metresPerPixel, (std::max(profileLength - 1, 0) + usableWidth - 1) / usableWidth);
    metresPerPixel = std::max(metresPerPixel, 1);
    while (!fits(metresPerPixel) && metresPerPixel < std::max(profileLength, halfWidth))
        ++metresPerPixel;
    return metresPerPixel;
}

MapFigure DrawMap(const CalculationData &data, QSize room)
{
    const int profileLength = static_cast<int>(data.profile.size());
    const map::HalfWidthSearch search = map::LateralHalfWidth(data.profile, data.source.MAC, data.source.U);
    const map::MapGeometry geometry{profileLength, search.halfWidth,
                                    ReportMetresPerPixel(profileLength, search.halfWidth, room)};
    MapFigure figure;
    figure.metresPerPixel = geometry.metresPerPixel;
    figure.halfWidth = search.halfWidth;
    figure.cut = search.cut;
    // The page gives the legend and the scale bar at a legible size; the picture's own small
    // ones are left out.
    // ones are left out, and with them the band along the top that held the distance scale
    // (the band on the left stays: it shows the source's cross whole).
    const QImage whole =
        map::MapPicture(data, geometry).renderWhole(map::WorkerThreads(), map::MapPicture::Labels::Omitted);
    figure.picture = whole.copy(0, map::Margin, whole.width(), whole.height() - map::Margin);
    return figure;
}

} // namespace talvex::report
