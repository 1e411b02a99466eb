/*
 * Shows one layer of a calculated site's field and, on request, each source's contribution at a
 * receptor or at a control point. setSite and the layer selector both lead to
 * SiteFieldCanvas::setField and then refreshContributions, and m_layer indexes the site's prepared
 * layers and its fields alike. Pointer moves over the canvas become readout text through valuesAt.
 * A click goes to fieldClicked, which records either a control point (m_clickedPoint) or a field
 * position (m_clicked), and refreshContributions rebuilds the table, the canvas mark and the title
 * from whichever is set. Ctrl+C on the table puts the selected cells on the clipboard with a
 * heading above them and a total below.
 */
#include "siteview/sitefieldview.h"

#include "siteview/contributionmodel.h"
#include "siteview/fieldtexts.h"
#include "siteview/pointcontributions.h"
#include "siteview/sitefieldcanvas.h"

#include "ui_sitefieldview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace talvex::siteview {
namespace {

// Formats the angle with up to 6 significant digits and the speed with up to 4, both using the
// given locale's digits and separators.
QString WindText(const QLocale &locale, double from, float speed)
{
    return QStringLiteral("wind from %1\u00b0 at %2 m/s")
        .arg(locale.toString(from, 'g', 6), locale.toString(static_cast<double>(speed), 'g', 4));
}

} // namespace

SiteFieldView::SiteFieldView(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::SiteFieldView>())
{
    m_ui->setupUi(this);
    // The model is parented to the view, so Qt deletes it with the view; the table only uses it.
    m_contributions = new ContributionModel(this);
    m_ui->contributions->setModel(m_contributions);
    m_ui->contributions->verticalHeader()->hide();
    // The numbers are always shown whole; the names take the room left (elided if need be).
    QHeaderView *header = m_ui->contributions->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ContributionModel::Name, QHeaderView::Stretch);
    // Without this, the last column would stretch as well and take part of the spare width from
    // Name.
    header->setStretchLastSection(false);
    auto *copy = new QAction(QStringLiteral("&Copy"), m_ui->contributions);
    copy->setShortcut(QKeySequence::Copy);
    // With WidgetShortcut, Ctrl+C copies only while the table has focus, so the action does not
    // catch the key elsewhere in the window.
    copy->setShortcutContext(Qt::WidgetShortcut);
    m_ui->contributions->addAction(copy);
    connect(copy, &QAction::triggered, this, &SiteFieldView::copyContributions);

    SiteFieldCanvas *field = m_ui->field;
    connect(m_ui->layerSelector, &QComboBox::currentIndexChanged, this, &SiteFieldView::selectorChanged);
    // Each zoom button zooms one step in or out about the middle of the canvas viewport, because a
    // button press gives no pointer position to zoom about.
    connect(m_ui->zoomIn, &QToolButton::clicked, field,
            [field] { field->zoomBy(1, QRectF(field->viewport()->rect()).center()); });
    connect(m_ui->zoomOut, &QToolButton::clicked, field,
            [field] { field->zoomBy(-1, QRectF(field->viewport()->rect()).center()); });
    connect(m_ui->zoomFit, &QToolButton::clicked, field, &SiteFieldCanvas::zoomToFit);
    connect(m_ui->legendBox, &QCheckBox::toggled, field, &SiteFieldCanvas::setLegendShown);
    connect(m_ui->shadesBox, &QCheckBox::toggled, field, &SiteFieldCanvas::setShadesShown);
    connect(m_ui->coordinatesBox, &QCheckBox::toggled, field, &SiteFieldCanvas::setCoordinatesShown);
    // The canvas reports positions in field coordinates, and each move rewrites the whole readout
    // line.
    connect(field, &SiteFieldCanvas::pointerMoved, this,
            [this](QPointF at) { m_ui->readout->setText(readoutAt(at.x(), at.y())); });
    connect(field, &SiteFieldCanvas::pointerLeft, m_ui->readout, &QLabel::clear);
    connect(field, &SiteFieldCanvas::clicked, this, &SiteFieldView::fieldClicked);
    // Starts in the empty state: selector and zoom buttons disabled, table emptied, title blank.
    setSite(nullptr);
}

SiteFieldView::~SiteFieldView() = default;

SiteFieldCanvas *SiteFieldView::field() const
{
    return m_ui->field;
}

void SiteFieldView::setSite(std::shared_ptr<const site::CalculatedSite> site)
{
    // A site without layers has nothing to show and would leave index 0 invalid, so it is treated
    // as no site.
    if (site && site->prepared.layers.empty())
        site.reset();
    const std::size_t previous = m_layer;
    m_site = std::move(site);
    // The layer index carries over to a new site while it is in range. For example, layer 3 before
    // and a site of two layers now gives 0, and layerChanged(0) is emitted at the end.
    m_layer = m_site && previous < m_site->prepared.layers.size() ? previous : 0;
    {
        // Blocked because clear and addItem move the current index on their own (to -1, then 0).
        // Unblocked, that would run selectorChanged with intermediate layers and emit layerChanged
        // before the canvas has the new site.
        const QSignalBlocker quiet(m_ui->layerSelector);
        m_ui->layerSelector->clear();
        if (m_site) {
            for (const site::Layer &layer : m_site->prepared.layers)
                m_ui->layerSelector->addItem((layer.group ? QStringLiteral("Group ") : QString())
                                             + QString::fromStdString(layer.name));
            // Selector entries follow the layers' order, so the selector index and m_layer name
            // the same layer.
            m_ui->layerSelector->setCurrentIndex(static_cast<int>(m_layer));
        }
    }
    for (QWidget *control : {static_cast<QWidget *>(m_ui->layerSelector), static_cast<QWidget *>(m_ui->zoomIn),
                             static_cast<QWidget *>(m_ui->zoomOut), static_cast<QWidget *>(m_ui->zoomFit)})
        control->setEnabled(m_site != nullptr);
    m_ui->field->setField(m_site, m_layer);
    m_ui->readout->clear();
    // A clicked position or control point is kept across a new site, so the same place is shown
    // again; only losing the site forgets it.
    if (!m_site) {
        m_clicked.reset();
        m_clickedPoint.reset();
    }
    refreshContributions();
    if (m_layer != previous)
        Q_EMIT layerChanged(m_layer);
}

void SiteFieldView::setLayer(std::size_t layer)
{
    // Goes through the selector so that selectorChanged does the work. Choosing the layer already
    // shown leaves the selector's index as it is, so nothing happens.
    if (!m_site || layer >= m_site->prepared.layers.size())
        return;
    m_ui->layerSelector->setCurrentIndex(static_cast<int>(layer));
}

std::size_t SiteFieldView::layer() const
{
    return m_layer;
}

void SiteFieldView::selectorChanged(int index)
{
    // Index -1 comes from a cleared selector; an unchanged index leaves nothing to redraw.
    if (!m_site || index < 0 || static_cast<std::size_t>(index) == m_layer)
        return;
    m_layer = static_cast<std::size_t>(index);
    m_ui->field->setField(m_site, m_layer);
    m_ui->readout->clear();
    refreshContributions();
    Q_EMIT layerChanged(m_layer);
}

std::optional<PointValues> SiteFieldView::valuesAt(double x, double y) const
{
    if (!m_site)
        return std::nullopt;
    const site::PreparedSite &prepared = m_site->prepared;
    const site::Grid &grid = prepared.grid;
    // The nearest receptor: half a step around each belongs to it.
    const double column = std::floor((x - grid.xMin) / grid.step + 0.5);
    const double row = std::floor((y - grid.yMin) / grid.step + 0.5);
    // Written as a negated conjunction so that a NaN coordinate, for which every comparison is
    // false, also counts as outside.
    if (!(column >= 0 && column < grid.columns && row >= 0 && row < grid.rows))
        return std::nullopt;
    PointValues values;
    values.column = static_cast<int>(column);
    values.row = static_cast<int>(row);
    values.x = grid.x(values.column);
    values.y = grid.y(values.row);
    const site::Layer &layer = prepared.layers[m_layer];
    const site::LayerField &field = m_site->fields[m_layer];
    // Receptors are stored row by row: row 2, column 7 of a 50-column grid is index 107.
    const std::size_t receptor = static_cast<std::size_t>(values.row) * grid.columns + values.column;
    values.value = field.value[receptor];
    values.share = values.value / layer.mac;
    // For each receptor the field stores the indexes of its worst wind direction and speed. These
    // are looked up in the site's wind directions and in the speeds SpeedsOf gives for this layer.
    values.windFrom = prepared.wind.directions[static_cast<std::size_t>(field.worstDirection[receptor])];
    values.windSpeed = site::SpeedsOf(layer, prepared.wind)[static_cast<std::size_t>(field.worstSpeed[receptor])];
    return values;
}

QString SiteFieldView::readoutAt(double x, double y) const
{
    if (!m_site)
        return {};
    const QLocale locale = QLocale::system();
    // The resolution passed to MetresText is the grid step divided by the canvas's current scale,
    // so it depends on the zoom.
    const double resolution = m_site->prepared.grid.step / m_ui->field->scale();
    const QString where =
        QStringLiteral("x %1, y %2").arg(MetresText(locale, x, resolution), MetresText(locale, y, resolution));
    const std::optional<PointValues> values = valuesAt(x, y);
    if (!values)
        return where + QStringLiteral(": outside the grid");
    const site::Layer &layer = m_site->prepared.layers[m_layer];
    const QString percent = SignificantText(locale, 100 * values->share, 3) + QStringLiteral(" % of MAC");
    // A group layer shows its value as a plain number and any other layer goes through
    // LayerValueText; both add the MAC percentage computed from share.
    const QString amount =
        layer.group ? QStringLiteral("share of MAC %1 (%2)").arg(SignificantText(locale, values->value), percent)
                    : QStringLiteral("%1, %2").arg(LayerValueText(locale, layer, values->value), percent);
    return QStringLiteral("%1: %2; worst %3").arg(where, amount, WindText(locale, values->windFrom, values->windSpeed));
}

void SiteFieldView::showContributionsAt(double x, double y)
{
    if (!m_site)
        return;
    m_clicked = QPointF(x, y);
    m_clickedPoint.reset();
    refreshContributions();
}

void SiteFieldView::showPointContributions(std::size_t point)
{
    if (!m_site || !m_site->points || point >= m_site->points->points.size())
        return;
    m_clickedPoint = point;
    m_clicked.reset();
    refreshContributions();
}

void SiteFieldView::fieldClicked(QPointF field)
{
    // A mark is hit within the size it is drawn at, whatever the zoom.
    constexpr double MarkRadius = 8;
    if (m_site && m_site->points) {
        const SiteFieldCanvas *canvas = m_ui->field;
        // The click and every control point are both mapped to viewport coordinates before
        // PointNear compares their distance with MarkRadius.
        const std::optional<std::size_t> point =
            PointNear(*m_site->points, canvas->viewportPointOf(field), MarkRadius,
                      [canvas](double x, double y) { return canvas->viewportPointOf(QPointF(x, y)); });
        if (point) {
            showPointContributions(*point);
            return;
        }
    }
    // With no mark near the click, this falls back to the receptor nearest the click, which may
    // lie outside the grid.
    showContributionsAt(field.x(), field.y());
}

bool SiteFieldView::showClickedPoint()
{
    // Returning false lets refreshContributions fall back to a clicked field position.
    if (!m_site || !m_site->points || !m_clickedPoint)
        return false;
    const site::ControlPointResult &points = *m_site->points;
    const site::ControlPoint &point = points.points[*m_clickedPoint];
    // A point's values are indexed first by point, then by layer.
    const site::PointValue &value = points.values[*m_clickedPoint][m_layer];
    const QLocale locale = QLocale::system();
    const site::Layer &layer = m_site->prepared.layers[m_layer];
    m_contributions->setRows(PointContributionRows(points, *m_clickedPoint, m_layer), LayerUnit(layer));
    m_ui->field->setMarkedPoint(QPointF(point.x, point.y));
    m_ui->contributionTitle->setText(
        QStringLiteral("%1 (%2): %3, %4 % of its criterion %5, %6; at its worst %7")
            .arg(QString::fromStdString(point.name), QString::fromLatin1(site::pointKindInfo(point.kind).name),
                 LayerValueText(locale, layer, value.value), SignificantText(locale, 100 * value.shareOfCriterion, 3),
                 LayerValueText(locale, layer, value.criterion),
                 value.passes ? QStringLiteral("passes") : QStringLiteral("fails"),
                 WindText(locale, value.windFrom, value.windSpeed)));
    return true;
}

void SiteFieldView::refreshContributions()
{
    // A chosen control point takes precedence over a field position. The click handlers clear one
    // whenever they set the other.
    if (showClickedPoint())
        return;
    const std::optional<PointValues> values =
        m_clicked ? valuesAt(m_clicked->x(), m_clicked->y()) : std::optional<PointValues>();
    if (!m_site || !values) {
        // The rows are emptied, but while there is a site the layer's unit is still passed along.
        m_contributions->setRows({}, m_site ? LayerUnit(m_site->prepared.layers[m_layer]) : QString());
        m_ui->field->setMarkedPoint(std::nullopt);
        // The title distinguishes three cases: no site, a click outside the grid, and no click
        // yet.
        m_ui->contributionTitle->setText(
            !m_site     ? QString()
            : m_clicked ? QStringLiteral("The point clicked lies outside the grid.")
                        : QStringLiteral("Click the field for each source's share at that point."));
        return;
    }
    const QLocale locale = QLocale::system();
    const site::Layer &layer = m_site->prepared.layers[m_layer];
    m_contributions->setRows(ContributionRows(*m_site, m_layer, values->column, values->row), LayerUnit(layer));
    m_ui->field->setMarkedPoint(QPointF(values->x, values->y));
    // Here the coordinates are written at the grid step's resolution, not the zoom-dependent one
    // the readout uses.
    m_ui->contributionTitle->setText(QStringLiteral("At x %1, y %2: %3, at its worst %4")
                                         .arg(MetresText(locale, values->x, m_site->prepared.grid.step),
                                              MetresText(locale, values->y, m_site->prepared.grid.step),
                                              LayerValueText(locale, layer, values->value),
                                              WindText(locale, values->windFrom, values->windSpeed)));
}

QString SiteFieldView::contributionsCsv() const
{
    const std::optional<PointValues> values =
        m_site && m_clicked ? valuesAt(m_clicked->x(), m_clicked->y()) : std::optional<PointValues>();
    // Returns empty while a control point is shown (choosing one clears m_clicked), when the click
    // lies outside the grid, or when the table has no rows.
    if (!values || m_contributions->rows().empty())
        return {};
    return ContributionsCsv(m_contributions->rows(), QString::fromStdString(m_site->prepared.layers[m_layer].name),
                            m_contributions->unit(), values->x, values->y);
}

void SiteFieldView::copyContributions()
{
    // The selected cells as the texts shown, a tab between columns and a line per row, as
    // spreadsheets paste them; above them the layer and the point with its value, and the
    // columns' headers, below them the total, so that the copy says what it is of.
    QModelIndexList cells = m_ui->contributions->selectionModel()->selectedIndexes();
    if (cells.isEmpty() || !m_site)
        return;
    // selectedIndexes comes in no guaranteed order, so the cells are sorted row by row and left to
    // right; each row's cells are then adjacent.
    std::sort(cells.begin(), cells.end(), [](const QModelIndex &a, const QModelIndex &b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    // The distinct selected columns, in ascending order, used by both the header line and the
    // total line.
    std::vector<int> columns;
    for (const QModelIndex &cell : cells) {
        if (std::find(columns.begin(), columns.end(), cell.column()) == columns.end())
            columns.push_back(cell.column());
    }
    std::sort(columns.begin(), columns.end());
    const auto line = [&columns](const std::function<QString(int)> &textOf) -> QString {
        QStringList parts;
        for (const int column : columns)
            parts << textOf(column);
        return parts.join(u'\t') + u'\n';
    };
    QString text = QString::fromStdString(m_site->prepared.layers[m_layer].name) + QStringLiteral(": ")
                   + m_ui->contributionTitle->text() + u'\n';
    text += line([this](int column) { return m_contributions->headerData(column, Qt::Horizontal).toString(); });
    // Cells are joined with tabs, and a new line starts whenever the row changes. A row with fewer
    // selected cells yields fewer fields than the header line.
    int row = cells.front().row();
    QStringList parts;
    for (const QModelIndex &cell : cells) {
        if (cell.row() != row) {
            text += parts.join(u'\t') + u'\n';
            parts.clear();
            row = cell.row();
        }
        parts << cell.data().toString();
    }
    text += parts.join(u'\t') + u'\n';
    // In the total line, Name reads "Total", Value reads the model's total, and every other column
    // reads 100 with one decimal in the system locale.
    text += line([this](int column) {
        switch (column) {
        case ContributionModel::Name:
            return QStringLiteral("Total");
        case ContributionModel::Value:
            return m_contributions->valueText(m_contributions->total());
        default:
            return QLocale::system().toString(100.0, 'f', 1);
        }
    });
    QApplication::clipboard()->setText(text);
}

} // namespace talvex::siteview
