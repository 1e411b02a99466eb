/*
 * TForm8 is a modal, frameless dialog sized to the screen's work area. One page holds the
 * concentration chart, the other the map. The constructor sets up the chart and connects the
 * handlers, then FormCreate sizes the window, fills the printer list and fills the chart. Drawing
 * the map, saving it and saving the zones run through m_work.run with a flag, which keeps the
 * window served meanwhile. The flags turn repeated presses into no-ops, and done() holds back
 * closing until that work ends. Plot builds an immutable MapPicture and scales it band by band
 * into a preview. Zoom level -1 fits the map to the view, 0 shows the preview, and 1 .. n show
 * MapDetailView pictures at m_detailScales. groundAt and contentPointOf convert between scroll
 * contents and metres for the readout and for zooming about a point.
 */
#include "graph/graphunit.h"

#include "graph/mapdetailview.h"
#include "graph/mapoverlay.h"
#include "graph/numberpattern.h"
#include "graph/viewtiles.h"
#include "map/mapfiles.h"
#include "map/mappicture.h"
#include "map/mappreview.h"
#include "map/parallel.h"
#include "platform/dialogs/dialogs.h"
#include "platform/longwork/longwork.h"
#include "ui_graphunit.h"
#include "zones/savezones.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPrinterInfo>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace talvex {

TForm8::TForm8(QWidget *parent, const CalculationData &data, std::function<void(const QString &)> logLine)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , ui(std::make_unique<Ui::TForm8>())
    , m_data(data)
    , m_logLine(std::move(logLine))
    , m_separators(SystemNumberSeparators())
    , m_work(this, [this] { reject(); })
    , m_output(this, [this](const QString &line) { m_logLine(line); })
{
    // The generated layout comes first, so every ui-> widget used below exists.
    ui->setupUi(this);
    setModal(true);
    QFont formFont(QStringLiteral("Arial"));
    formFont.setPixelSize(11);
    setFont(formFont);
    ui->ProgressBar1->hide();
    ui->Image1->hide(); // the full-size picture is painted only where it is saved, never shown

    QCustomPlot *chart = ui->Chart1;
    SetupConcentrationChart(*chart, m_separators);
    chart->setMouseTracking(true);
    // Dragging a rectangle zooms into it; dragging it leftwards or a right click shows
    // the whole curve again. A double click stays free for saving the chart.
    chart->setSelectionRectMode(QCP::srmCustom);
    connect(chart->selectionRect(), &QCPSelectionRect::accepted, this, &TForm8::chartRectangleDrawn);
    connect(chart, &QCustomPlot::mousePress, this, &TForm8::chartPressed);
    connect(chart, &QCustomPlot::mouseMove, this, &TForm8::Chart1MouseMove);
    connect(chart, &QCustomPlot::mouseDoubleClick, this, &TForm8::Chart1DblClick);

    connect(ui->Button1, &QPushButton::clicked, this, &TForm8::Chart1DblClick);
    connect(ui->Button3, &QPushButton::clicked, this, &TForm8::Image1DblClick);
    connect(ui->Image1, &PictureView::doubleClicked, this, &TForm8::Image1DblClick);
    connect(ui->Image2, &PictureView::doubleClicked, this, &TForm8::Image1DblClick);
    connect(ui->MapDetail, &MapDetailView::doubleClicked, this, &TForm8::Image1DblClick);
    // The viewport filter handles resize, show, pointer moves, leaving and the wheel; see
    // eventFilter.
    ui->ScrollBox1->viewport()->installEventFilter(this);
    // The pointer's moves over the map reach the viewport's filter for the readout.
    for (QWidget *w : {ui->ScrollBox1->viewport(), static_cast<QWidget *>(ui->ScrollBox1Contents),
                       static_cast<QWidget *>(ui->Image2), static_cast<QWidget *>(ui->MapDetail)})
        w->setMouseTracking(true);
    // A child of the scroll area, not of its contents, so the overlay stays put while the map
    // scrolls; placeOverlay puts it over the viewport's geometry.
    m_overlay = new MapOverlay(ui->ScrollBox1);
    m_overlay->hide();
    connect(ui->Button2, &QPushButton::clicked, this, &TForm8::Button2Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TForm8::Button4Click);
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TForm8::SpeedButton1Click);
    connect(ui->saveZonesButton, &QPushButton::clicked, this, &TForm8::saveZonesClick);

    // Runs last, after every connection, so the chart is filled with its handlers already in
    // place.
    FormCreate();
}

TForm8::~TForm8() = default;

QCustomPlot *TForm8::chart() const
{
    return ui->Chart1;
}

QString TForm8::chosenPrinter() const
{
    return ui->ComboBox1->isEnabled() ? ui->ComboBox1->currentText() : QString();
}

bool TForm8::landscapeChosen() const
{
    return ui->CheckBox1->isChecked();
}

void TForm8::FormCreate()
{
    // Cover the desktop's work area (the screen less its panels).
    QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // An empty work area falls back to the whole screen.
        setGeometry(area.isEmpty() ? screen->geometry() : area);
    }

    ui->PageControl1->setCurrentWidget(ui->TabSheet1);
    ui->TabSheet1->setFocus();
    fillPrinterList();
    placeCloseButton();
    Calc();
}

void TForm8::fillPrinterList()
{
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    if (printers.isEmpty()) {
        // Without a printer the window opens without its printing controls.
        for (QWidget *control : {static_cast<QWidget *>(ui->ComboBox1), static_cast<QWidget *>(ui->CheckBox1),
                                 static_cast<QWidget *>(ui->Button2)}) {
            control->hide();
            control->setEnabled(false);
        }
        return;
    }
    ui->ComboBox1->addItems(printers);
    const int current = printers.indexOf(QPrinterInfo::defaultPrinterName());
    // indexOf gives -1 when there is no default printer or it is not listed; the first printer is
    // chosen then.
    ui->ComboBox1->setCurrentIndex(current >= 0 ? current : 0);
}

void TForm8::placeCloseButton()
{
    QToolButton *button = ui->SpeedButton1;
    // 10 pixels from the right edge and 6 from the top; resizeEvent moves it again because the
    // width changes.
    button->move(width() - button->width() - 10, 6);
}

void TForm8::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeCloseButton();
}

void TForm8::Calc()
{
    m_logLine(QStringLiteral("Started to fill the graph"));
    FillConcentrationChart(*ui->Chart1, m_data);
    // Kept so that a right click or a leftward drag can restore exactly this view.
    m_fullView = FullChartRanges(m_data);
    // A queued replot happens once on the event loop, after the window has been laid out.
    ui->Chart1->replot(QCustomPlot::rpQueuedReplot);
    m_logLine(QStringLiteral("Graph filled"));
}

void TForm8::Chart1MouseMove(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    QCustomPlot *chart = ui->Chart1;
    if (!chart->axisRect()->rect().contains(pos))
        return; // outside the plotting rectangle the last readout stays
    const QCPGraph *series = chart->graph(0);
    // The pixel is converted with the series' own axes, so the readout matches the zoomed ranges.
    const double x = series->keyAxis()->pixelToCoord(pos.x());
    const double y = series->valueAxis()->pixelToCoord(pos.y());
    // Label6 shows the concentration (vertical) and Label5 the distance (horizontal).
    ui->Label6->setText(FormatChartValue(y, ConcentrationPattern, m_separators));
    ui->Label5->setText(FormatChartValue(x, DistancePattern, m_separators));
}

void TForm8::chartPressed(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        showFullView();
}

void TForm8::chartRectangleDrawn(const QRect &rect, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QRect area = rect.normalized();
    // Under 4 pixels in either direction counts as a click, and nothing changes.
    if (area.width() < 4 || area.height() < 4)
        return; // a click, not a rectangle
    // The size uses the normalised rectangle, but only the raw one still shows the drag's
    // direction through its negative width.
    if (rect.width() < 0) {
        showFullView(); // drawn from right to left
        return;
    }
    QCustomPlot *chart = ui->Chart1;
    chart->xAxis->setRange(chart->xAxis->pixelToCoord(area.left()), chart->xAxis->pixelToCoord(area.right()));
    // Screen y grows downward, so the bottom pixel gives the lower value of the new range.
    chart->yAxis->setRange(chart->yAxis->pixelToCoord(area.bottom()), chart->yAxis->pixelToCoord(area.top()));
    chart->replot();
}

void TForm8::showFullView()
{
    QCustomPlot *chart = ui->Chart1;
    chart->yAxis->setRange(m_fullView.vertical);
    chart->xAxis->setRange(m_fullView.horizontal);
    chart->replot();
}

void TForm8::SpeedButton1Click()
{
    close();
}

void TForm8::done(int result)
{
    // A close asked for while the map is drawn or written waits for the work's end.
    if (m_work.holdClose())
        return;
    QDialog::done(result);
}

void TForm8::Chart1DblClick()
{
    m_output.saveChart(*ui->Chart1);
}

void TForm8::Image1DblClick()
{
    // The window is served while the map is written: a second press has nothing to add.
    if (m_savingMap)
        return;
    // A copy of the shared pointer keeps the picture alive while it is written, even if a served
    // event replaces m_map.
    const std::shared_ptr<const map::MapPicture> picture = m_map;
    m_work.run(m_savingMap, [&] { m_output.saveMap(picture.get()); });
}

void TForm8::Button2Click()
{
    m_output.printChart(*ui->Chart1, chosenPrinter(), landscapeChosen());
}

void TForm8::Button4Click()
{
    // The window serves its events while it draws, so the button can be pressed again
    // in the middle of a drawing: that press has nothing to add.
    if (m_drawing || m_savingZones)
        return;

    // The map view is hidden and the save buttons are disabled while events are served, then
    // restored after run returns.
    ui->ScrollBox1->hide();
    ui->Button3->setEnabled(false);
    ui->saveZonesButton->setEnabled(false);
    m_work.run(m_drawing, [this] { Plot(m_data.source.MAC); });
    ui->ScrollBox1->show();
    ui->Button3->setEnabled(true);
    ui->saveZonesButton->setEnabled(true);
}

void TForm8::saveZonesClick()
{
    // The zones are written while the window is served: meanwhile "Plot now!" and a
    // second save are ignored, and a close is carried out afterwards.
    if (m_drawing || m_savingZones)
        return;
    ui->saveZonesButton->setEnabled(false);
    m_work.run(m_savingZones, [this] { zones::SaveZones(this, m_data, m_logLine); });
    // Saving zones is offered again only once a map exists.
    ui->saveZonesButton->setEnabled(m_map != nullptr);
}

int TForm8::scrollBoxWidth() const
{
    // The scroll box fills its page. A page that has never been shown is not laid out
    // yet, so take the width of the page on show: all pages share one area.
    return ui->PageControl1->currentWidget()->width();
}

void TForm8::Plot(float mac)
{
    ui->ProgressBar1->show();

    const ConcentrationProfile &profile = m_data.profile;
    const int n = static_cast<int>(profile.size());
    // The lateral half-width is found first, because the geometry and the memory it needs depend
    // on it.
    const map::HalfWidthSearch search = map::LateralHalfWidth(profile, m_data.source.MAC, m_data.source.U);
    const map::MapGeometry geometry{n, search.halfWidth, map::DefaultMetresPerPixel(n, search.halfWidth)};
    // Const and shared, so saving and the detail views can read it without copying.
    auto mapPicture = std::make_shared<const map::MapPicture>(m_data, mac, geometry);
    const QSize previewSize = map::PreviewSize(geometry.size(), scrollBoxWidth());
    // Progress counts picture rows: each band reports its first row plus its height.
    ui->ProgressBar1->setMaximum(geometry.height());

    // Band by band into the preview, serving the window's events between bands; each
    // band is dropped once the preview has taken it.
    map::PreviewScaler preview(geometry.size(), previewSize);
    EventSlice events(EventSliceMs);
    map::PaintInBands(*mapPicture, false, map::WorkerThreads(), [&](const QImage &band, int firstRow) {
        preview.addRows(band, firstRow);
        ui->ProgressBar1->setValue(firstRow + band.height());
        events.serve();
    });
    // m_map is replaced only after the last band, so the readout and saving keep using the
    // previous map while drawing; zoomBy refuses while m_drawing.
    m_map = std::move(mapPicture);
    // The MAC the map was drawn for; the detail pictures and the readout's share use it.
    m_mapMac = mac;

    m_preview = preview.preview();
    // The number of detail scales is the highest zoom level that zoomBy allows.
    m_detailScales = DetailScales(geometry.size(), geometry.metresPerPixel, previewSize);
    showPreview();

    QApplication::beep();
    ui->ProgressBar1->hide();
    ui->ProgressBar1->setValue(0);
    // Switches to the map's page once the preview is ready.
    ui->PageControl1->setCurrentWidget(ui->TabSheet2);
}

void TForm8::showPreview(int level)
{
    m_zoomLevel = level;
    ui->MapDetail->hide();
    // Releases the detail picture while the preview or the fitted picture is shown.
    ui->MapDetail->setPicture(nullptr);
    const QImage shown = level < 0 ? fitImage() : m_preview;
    ui->Image2->setImage(shown);
    ui->Image2->resize(shown.size());
    ui->Image2->show();
    // 4 extra pixels because the pictures sit 2 pixels into the contents on each side, as groundAt
    // assumes.
    ui->ScrollBox1Contents->resize(ui->Image2->size() + QSize(4, 4));
    updateOverlay();
}

QSize TForm8::fitRoom() const
{
    // The whole map inside the view, as large as it fits; none when the preview fits.
    const QSize room = ui->ScrollBox1->viewport()->size() - QSize(4, 4);
    if (m_preview.isNull() || room.isEmpty()
        || (m_preview.width() <= room.width() && m_preview.height() <= room.height()))
        return {};
    return room;
}

QImage TForm8::fitImage() const
{
    const QSize room = fitRoom();
    return room.isEmpty() ? QImage() : m_preview.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

int TForm8::lowestZoomLevel() const
{
    // Level -1 is offered only when the preview is larger than the view.
    return fitRoom().isEmpty() ? 0 : -1;
}

bool TForm8::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->ScrollBox1->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeOverlay();
    if (watched == ui->ScrollBox1->viewport() && event->type() == QEvent::MouseMove) {
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        m_overlay->setReadout(readoutAt(at));
    }
    if (watched == ui->ScrollBox1->viewport() && event->type() == QEvent::Leave)
        m_overlay->setReadout(QString());
    // Shift with the wheel scrolls sideways even without a map, and the event is consumed before
    // the zoom branch sees it.
    if (watched == ui->ScrollBox1->viewport() && event->type() == QEvent::Wheel
        && (static_cast<QWheelEvent *>(event)->modifiers() & Qt::ShiftModifier)) {
        ScrollSideways(*ui->ScrollBox1->horizontalScrollBar(), *static_cast<QWheelEvent *>(event));
        return true;
    }
    // While a map exists, every plain wheel event is consumed, even one that gives no step, so the
    // wheel zooms and never scrolls the box.
    if (watched == ui->ScrollBox1->viewport() && event->type() == QEvent::Wheel && m_map) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const int steps = m_wheelSteps.take(*wheel);
        if (steps != 0)
            zoomBy(steps, wheel->position().toPoint());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm8::keyPressEvent(QKeyEvent *event)
{
    if (ui->PageControl1->currentWidget() == ui->TabSheet2 && m_map) {
        // Zoom keys work only on the map's page with a map; they zoom about the viewport's centre.
        if (const int step = ZoomKeyStep(*event); step != 0) {
            zoomBy(step, ui->ScrollBox1->viewport()->rect().center());
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

bool TForm8::zoomBy(int levels, QPoint viewportPoint)
{
    if (m_drawing || !m_map)
        return false;
    // Worked: with 3 detail scales, level 0 plus 5 clamps to 3; level 0 minus 1 gives -1 only when
    // a fit level exists.
    const int level = std::clamp(m_zoomLevel + levels, lowestZoomLevel(), static_cast<int>(m_detailScales.size()));
    if (level == m_zoomLevel)
        return false;
    setZoomLevel(level, viewportPoint);
    return true;
}

void TForm8::setZoomLevel(int level, QPoint viewportPoint)
{
    QScrollBar *horizontal = ui->ScrollBox1->horizontalScrollBar();
    QScrollBar *vertical = ui->ScrollBox1->verticalScrollBar();
    // The ground under the anchor is taken before the view changes, so the same point can be
    // scrolled back under it afterwards.
    const QPointF ground = groundAt(viewportPoint + QPoint(horizontal->value(), vertical->value()));

    if (level <= 0) {
        showPreview(level);
    } else {
        const map::MapGeometry &whole = m_map->geometry();
        // Same length and half-width as the whole map but the detail scale's metres per pixel, so
        // the picture is larger.
        const map::MapGeometry geometry{whole.profileLength, whole.halfWidth, m_detailScales[std::size_t(level - 1)]};
        m_zoomLevel = level;
        ui->MapDetail->setPicture(std::make_shared<const map::MapPicture>(m_data, m_mapMac, geometry));
        ui->Image2->hide();
        ui->MapDetail->show();
        ui->ScrollBox1Contents->resize(geometry.size() + QSize(4, 4));
        updateOverlay();
    }
    // Scroll values outside the bars' range are clamped by QScrollBar.
    const QPoint target = contentPointOf(ground) - viewportPoint;
    horizontal->setValue(target.x());
    vertical->setValue(target.y());
}

void TForm8::updateOverlay()
{
    if (!m_map) {
        m_overlay->hide();
        return;
    }
    const map::MapGeometry &whole = m_map->geometry();
    const double metresPerScreenPixel =
        m_zoomLevel > 0 ? double(m_detailScales[std::size_t(m_zoomLevel - 1)])
                        : double(whole.metresPerPixel) * whole.width() / std::max(1, ui->Image2->width());
    m_overlay->setScale(metresPerScreenPixel);
    placeOverlay();
    m_overlay->show();
    m_overlay->raise();
}

void TForm8::placeOverlay()
{
    // In the view's bottom right-hand corner, away from the scales along the top and left.
    constexpr int Gap = 8;
    const QRect view = ui->ScrollBox1->viewport()->geometry();
    // Never larger than the view less 8-pixel gaps on each side.
    const QSize size = m_overlay->sizeHint().boundedTo(view.size() - QSize(2 * Gap, 2 * Gap));
    m_overlay->setGeometry(
        QRect(view.bottomRight() + QPoint(1, 1) - QPoint(Gap, Gap) - QPoint(size.width(), size.height()), size));
}

QString TForm8::readoutAt(QPoint viewportPoint) const
{
    // An empty childrenRect means no picture is shown yet.
    if (!m_map || ui->ScrollBox1Contents->childrenRect().isEmpty())
        return {};
    const QPoint content =
        viewportPoint
        + QPoint(ui->ScrollBox1->horizontalScrollBar()->value(), ui->ScrollBox1->verticalScrollBar()->value());
    const QPointF ground = groundAt(content);
    // Rounded to the nearest metre before the range test.
    const long distance = std::lround(ground.x());
    const long offset = std::lround(ground.y());
    const ConcentrationProfile &profile = m_data.profile;
    // Distance 0 (the source), distances beyond the last profile entry and offsets beyond the
    // half-width give no readout.
    if (distance < 1 || distance >= static_cast<long>(profile.size()) || std::abs(offset) > m_map->geometry().halfWidth)
        return {};
    // A copy, because the calculation updates its working values and this method is const.
    WorkingValues working = m_data.working;
    // The offset's magnitude is used, since the plume is the same on both sides of the axis.
    const float c = LateralConcentrationAt(static_cast<float>(std::abs(offset)), static_cast<float>(distance),
                                           profile[std::size_t(distance)], m_data.source.U, working);
    // Worked: c = 0.3 mg/m³ against a MAC of 0.2 gives 150; the figure is floored before it is
    // shown.
    const double share = double(c) / double(m_mapMac) * 100.0;
    // Positive offsets lie to the left of the wind's direction, as the map's lateral scale reads.
    return QStringLiteral("Distance %1 m, offset %2 m: %3 mg/m³, %4 % of MAC")
        .arg(FormatChartValue(double(distance), DistancePattern, m_separators),
             FormatChartValue(double(offset), DistancePattern, m_separators),
             FormatChartValue(double(c), ConcentrationPattern, m_separators),
             FormatChartValue(std::floor(share), DistancePattern, m_separators));
}

// The ground (metres downwind, metres to the left of the axis) at a point of the scroll
// box's contents, and back; the pictures sit 2 pixels into the contents.
QPointF TForm8::groundAt(QPoint contentPoint) const
{
    // The 2-pixel inset is removed, and half a pixel is added so the pixel's centre is used.
    const QPointF p = QPointF(contentPoint - QPoint(2, 2)) + QPointF(0.5, 0.5);
    if (m_zoomLevel <= 0) {
        const map::MapGeometry &g = m_map->geometry();
        const QSize preview = ui->Image2->size();
        // Worked: in a 500-pixel-wide preview of a 2000-pixel-wide picture, p.x = 100.5 maps to
        // column 402, that is 402 - Margin pixels downwind.
        const double column = p.x() * g.width() / std::max(1, preview.width());
        const double row = p.y() * g.height() / std::max(1, preview.height());
        // Rows above the centre give positive offsets, to the left of the wind's direction.
        return {(column - map::Margin) * g.metresPerPixel, (g.centre() - row) * g.metresPerPixel};
    }
    const map::MapGeometry &g = ui->MapDetail->picture()->geometry();
    return {(p.x() - map::Margin) * g.metresPerPixel, (g.centre() - p.y()) * g.metresPerPixel};
}

QPoint TForm8::contentPointOf(QPointF ground) const
{
    QPointF p;
    if (m_zoomLevel <= 0) {
        const map::MapGeometry &g = m_map->geometry();
        const QSize preview = ui->Image2->size();
        const double column = ground.x() / g.metresPerPixel + map::Margin;
        const double row = g.centre() - ground.y() / g.metresPerPixel;
        // The inverse of groundAt without the half-pixel shift: the pixel that contains the ground
        // point.
        p = {column * preview.width() / g.width(), row * preview.height() / g.height()};
    } else {
        const map::MapGeometry &g = ui->MapDetail->picture()->geometry();
        p = {ground.x() / g.metresPerPixel + map::Margin, g.centre() - ground.y() / g.metresPerPixel};
    }
    // floor, not truncation, so points left of or above the picture still map to the right pixel;
    // the 2-pixel inset is added back.
    return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))) + QPoint(2, 2);
}

} // namespace talvex
