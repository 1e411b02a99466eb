// The site's field view: what the readout, the contribution table, the marks, the zoom and
// the pixels show against the calculated field and the site picture the batch tool writes.

#include "site/siteoutputs.h"
#include "siteview/contributionmodel.h"
#include "siteview/fieldtexts.h"
#include "siteview/fieldtiles.h"
#include "siteview/sitefieldcanvas.h"
#include "siteview/sitefieldview.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineF>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <set>

namespace {

using namespace talvex;
using siteview::SiteFieldCanvas;
using siteview::SiteFieldView;

site::Source Stack(const char *name, const char *substance, float mac, double x, double y, float h, float d, float dT,
                   float m, float w0)
{
    site::Source source;
    source.name = name;
    source.substance = substance;
    source.x = x;
    source.y = y;
    source.stack.MAC = mac;
    source.stack.H = h;
    source.stack.D = d;
    source.stack.dT = dT;
    source.stack.M = m;
    source.stack.W0 = w0;
    source.stack.Xf = 1;
    source.stack.A = 200;
    source.stack.F = 1;
    return source;
}

// Three stacks of SO2 with a background, one of NO2, and their group, on a grid of 20 m
// (or `step`) around them: above MAC near the stacks, through every grey, white further out.
constexpr float Mac = 0.3f; // of SO2

std::shared_ptr<const site::CalculatedSite> SmallSite(double step = 20, bool isolines = true)
{
    std::vector<site::Source> sources = {
        Stack("Boiler", "SO2", Mac, -300, -100, 30, 1.0f, 40, 6, 8),
        Stack("Kiln", "SO2", Mac, 250, 150, 45, 1.5f, 80, 10, 10),
        Stack("Dryer", "SO2", Mac, 0, 300, 20, 0.6f, 20, 2, 6),
        Stack("Furnace", "NO2", 0.5f, 100, -250, 35, 1.2f, 60, 5, 9),
    };
    site::SiteSettings settings;
    settings.extent = std::array<double, 4>{-1000, -800, 1000, 800};
    settings.step = step;
    settings.directionStep = 30;
    settings.background["SO2"] = 0.002;
    settings.groups.push_back({"SO2+NO2", {"SO2", "NO2"}});
    if (!isolines)
        settings.levels.clear();
    auto calculated = std::make_shared<site::CalculatedSite>();
    calculated->prepared = site::PrepareSite(sources, settings);
    const site::PreparedSite &prepared = calculated->prepared;
    calculated->fields = site::ComputeSiteField(prepared.site, prepared.layers, prepared.wind, prepared.grid);
    for (std::size_t k = 0; k < prepared.layers.size(); ++k)
        calculated->summaries.push_back(
            site::SummaryOf(prepared.site, prepared.layers[k], calculated->fields[k], prepared.wind, prepared.grid));
    calculated->levels = settings.levels;
    calculated->systemName = "local metres";
    return calculated;
}

const std::shared_ptr<const site::CalculatedSite> &Site()
{
    static const auto site = SmallSite();
    return site;
}

constexpr std::size_t So2 = 0;
constexpr std::size_t Group = 2;

// Waits, serving events, until every tile in view is painted with its isolines.
void WaitUntilPainted(SiteFieldCanvas *field)
{
    QElapsedTimer clock;
    clock.start();
    while (!field->isComplete() && clock.elapsed() < 20'000)
        QTest::qWait(5);
    ASSERT_TRUE(field->isComplete());
}

struct ShownView
{
    SiteFieldView view;
    SiteFieldCanvas *field = view.field();
    explicit ShownView(std::shared_ptr<const site::CalculatedSite> site = Site(), QSize size = {900, 600})
    {
        view.resize(size);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setSite(std::move(site));
    }
    QLabel *readout() const { return view.findChild<QLabel *>(QStringLiteral("readout")); }
    QTableView *table() const { return view.findChild<QTableView *>(QStringLiteral("contributions")); }
    // The viewport pixel a point of the field lies in.
    QPoint pointOf(double x, double y) const
    {
        const QPointF at = field->viewportPointOf(QPointF(x, y));
        return {static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y()))};
    }
};

TEST(SiteFieldViewTest, EmptyUntilASiteIsGiven)
{
    SiteFieldView view;
    EXPECT_FALSE(view.findChild<QComboBox *>(QStringLiteral("layerSelector"))->isEnabled());
    EXPECT_FALSE(view.valuesAt(0, 0));
    EXPECT_TRUE(view.field()->isComplete());
    view.setSite(Site());
    EXPECT_TRUE(view.findChild<QComboBox *>(QStringLiteral("layerSelector"))->isEnabled());
    EXPECT_EQ(view.findChild<QComboBox *>(QStringLiteral("layerSelector"))->count(), 3);
}

TEST(SiteFieldViewTest, ReadoutShowsTheNearestReceptorsValueAndWorstWind)
{
    ShownView shown;
    const site::CalculatedSite &site = *Site();
    const site::Grid &grid = site.prepared.grid;
    const QLocale locale = QLocale::system();
    // Points on receptors, a little off them, near the largest value and at the edge.
    const site::LayerSummary &summary = site.summaries[So2];
    struct Case
    {
        double x, y;
        int column, row;
    };
    const Case cases[] = {
        {grid.x(10), grid.y(7), 10, 7},
        {grid.x(40) + 0.4 * grid.step, grid.y(30) - 0.4 * grid.step, 40, 30},
        {summary.x, summary.y, static_cast<int>(std::lround((summary.x - grid.xMin) / grid.step)),
         static_cast<int>(std::lround((summary.y - grid.yMin) / grid.step))},
        {grid.xMax() + 0.45 * grid.step, grid.yMin, grid.columns - 1, 0},
    };
    const site::LayerField &field = site.fields[So2];
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const std::optional<siteview::PointValues> values = shown.view.valuesAt(c.x, c.y);
        ASSERT_TRUE(values);
        const std::size_t receptor = static_cast<std::size_t>(c.row) * grid.columns + c.column;
        EXPECT_EQ(values->column, c.column);
        EXPECT_EQ(values->row, c.row);
        EXPECT_EQ(values->value, field.value[receptor]);
        EXPECT_DOUBLE_EQ(values->share, field.value[receptor] / Mac);
        EXPECT_EQ(values->windFrom, site.prepared.wind.directions[std::size_t(field.worstDirection[receptor])]);
        EXPECT_EQ(values->windSpeed, site::SpeedsOf(site.prepared.layers[So2],
                                                    site.prepared.wind)[std::size_t(field.worstSpeed[receptor])]);
    }
    EXPECT_FALSE(shown.view.valuesAt(grid.xMax() + 0.55 * grid.step, 0));
    EXPECT_TRUE(shown.view.readoutAt(grid.xMin - grid.step, 0).endsWith(QStringLiteral("outside the grid")));

    // The pointer over the largest value reads it out in the user's numbers.
    QTest::mouseMove(shown.field->viewport(), shown.pointOf(summary.x, summary.y));
    const QString text = shown.readout()->text();
    EXPECT_TRUE(text.contains(siteview::SignificantText(locale, summary.largest) + QStringLiteral(" mg/m\u00b3")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("wind from %1\u00b0").arg(locale.toString(summary.windFrom, 'g', 6))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(locale.toString(double(summary.windSpeed), 'g', 4) + QStringLiteral(" m/s")))
        << text.toStdString();
}

TEST(SiteFieldViewTest, SwitchingToAGroupReadsOutSharesOfMac)
{
    ShownView shown;
    QSignalSpy changed(&shown.view, &SiteFieldView::layerChanged);
    const double x = Site()->summaries[So2].x;
    const double y = Site()->summaries[So2].y;
    EXPECT_TRUE(shown.view.readoutAt(x, y).contains(QStringLiteral("mg/m\u00b3")));

    shown.view.findChild<QComboBox *>(QStringLiteral("layerSelector"))->setCurrentIndex(int(Group));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.front().front().value<std::size_t>(), Group);
    EXPECT_EQ(shown.view.layer(), Group);
    const QString group = shown.view.readoutAt(x, y);
    EXPECT_TRUE(group.contains(QStringLiteral("share of MAC"))) << group.toStdString();
    EXPECT_FALSE(group.contains(QStringLiteral("mg/m"))) << group.toStdString();
    const std::optional<siteview::PointValues> values = shown.view.valuesAt(x, y);
    ASSERT_TRUE(values);
    EXPECT_EQ(values->share, values->value); // a group's value is its share

    // setLayer moves the selector too; an index beyond the layers changes nothing.
    shown.view.setLayer(1);
    EXPECT_EQ(shown.view.findChild<QComboBox *>(QStringLiteral("layerSelector"))->currentIndex(), 1);
    EXPECT_EQ(changed.count(), 2);
    shown.view.setLayer(7);
    EXPECT_EQ(shown.view.layer(), 1u);
    EXPECT_EQ(changed.count(), 2);
}

TEST(SiteFieldViewTest, AClickShowsEachSourcesShareSortedAndSummingToTheValue)
{
    ShownView shown;
    const site::CalculatedSite &site = *Site();
    siteview::ContributionModel *model = static_cast<siteview::ContributionModel *>(shown.table()->model());
    for (const std::size_t layer : {So2, Group}) {
        SCOPED_TRACE(layer);
        shown.view.setLayer(layer);
        const site::Layer &shownLayer = site.prepared.layers[layer];
        const site::LayerSummary &summary = site.summaries[layer];
        // Beside the largest value, where several sources add up.
        const double x = summary.x + 3 * site.prepared.grid.step;
        const double y = summary.y - 2 * site.prepared.grid.step;
        QTest::mouseClick(shown.field->viewport(), Qt::LeftButton, {}, shown.pointOf(x, y));
        const std::optional<siteview::PointValues> values = shown.view.valuesAt(x, y);
        ASSERT_TRUE(values);
        const std::vector<siteview::ContributionRow> &rows = model->rows();
        ASSERT_EQ(rows.size(), shownLayer.sources.size() + (shownLayer.background > 0 ? 1 : 0));
        double sum = 0;
        for (std::size_t k = 0; k < shownLayer.sources.size(); ++k) {
            EXPECT_FALSE(rows[k].background);
            if (k > 0) {
                EXPECT_GE(rows[k - 1].value, rows[k].value);
            }
            sum += rows[k].value;
        }
        EXPECT_GT(rows.front().value, 0);
        EXPECT_NEAR(sum, values->value - shownLayer.background, 1e-6 * values->value);
        if (shownLayer.background > 0) {
            EXPECT_TRUE(rows.back().background);
            EXPECT_EQ(rows.back().value, shownLayer.background);
        }
        const double percent = std::accumulate(rows.begin(), rows.end(), 0.0,
                                               [](double total, const auto &row) { return total + row.percent; });
        EXPECT_NEAR(percent, 100, 1e-4);
    }

    // The cells are copied as the texts shown, a tab between columns, under the layer and
    // the point with its value and the columns' headers, above the total.
    shown.table()->selectAll();
    shown.table()->setFocus();
    QTest::keyClick(shown.table(), Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QApplication::clipboard()->text().split(u'\n');
    ASSERT_EQ(lines.size(), model->rowCount() + 4) << lines.join(u'\n').toStdString(); // and the last line's end
    const QString title = shown.view.findChild<QLabel *>(QStringLiteral("contributionTitle"))->text();
    EXPECT_EQ(lines[0], QString::fromStdString(site.prepared.layers[Group].name) + QStringLiteral(": ") + title);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("At x "))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("Source\t")
                            + model->headerData(siteview::ContributionModel::Value, Qt::Horizontal).toString()
                            + QStringLiteral("\t%"));
    const QModelIndex first = model->index(0, siteview::ContributionModel::Value);
    EXPECT_TRUE(lines[2].startsWith(model->rows().front().name + u'\t' + first.data().toString() + u'\t'))
        << lines[2].toStdString();
    EXPECT_EQ(lines[model->rowCount() + 2], QStringLiteral("Total\t") + model->valueText(model->total()) + u'\t'
                                                + QLocale::system().toString(100.0, 'f', 1));
    EXPECT_TRUE(lines.back().isEmpty());
}

TEST(ContributionModelTest, ValuesShareTheLargestsDecimalsAndWhatGivesNothingReadsZero)
{
    const QLocale locale = QLocale::system();
    siteview::ContributionModel model;
    model.setRows({{QStringLiteral("Cement mill"), 0.259123, 92.7, false},
                   {QStringLiteral("Dryer"), 8.76e-7, 0.0, false},
                   {QStringLiteral("Kiln"), 0, 0, false},
                   {QStringLiteral("Background"), 0.02, 7.3, true}},
                  QStringLiteral("mg/m\u00b3"));
    const QString expected[] = {locale.toString(0.2591, 'f', 4), locale.toString(0), locale.toString(0),
                                locale.toString(0.02, 'f', 4)};
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(model.index(row, siteview::ContributionModel::Value).data().toString(), expected[row]) << row;
}

TEST(SiteFieldViewTest, TheContributionsNumbersAreShownWholeInASmallView)
{
    for (const QSize size : {QSize(900, 600), QSize(560, 380)}) {
        SCOPED_TRACE(size.width());
        ShownView shown(Site(), size);
        const site::LayerSummary &summary = Site()->summaries[So2];
        QTest::mouseClick(shown.field->viewport(), Qt::LeftButton, {}, shown.pointOf(summary.x, summary.y));
        QTableView *table = shown.table();
        ASSERT_GT(table->model()->rowCount(), 0);
        QTest::qWait(0);
        const QHeaderView *header = table->horizontalHeader();
        for (const int column : {siteview::ContributionModel::Value, siteview::ContributionModel::Percent}) {
            SCOPED_TRACE(column);
            EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column),
                      table->viewport()->width());
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                const QString text = table->model()->index(row, column).data().toString();
                EXPECT_FALSE(text.isEmpty());
                EXPECT_GE(header->sectionSize(column), table->fontMetrics().horizontalAdvance(text))
                    << text.toStdString();
            }
        }
    }
}

TEST(SiteFieldViewTest, TheLegendIsWholeInTheViewFromALargeToASmallOne)
{
    for (const QSize size : {QSize(1300, 800), QSize(900, 600), QSize(640, 420), QSize(520, 330)}) {
        SCOPED_TRACE(size.width());
        ShownView shown(Site(), size);
        WaitUntilPainted(shown.field); // the isolines' levels are in it
        const QWidget *legend = shown.field->findChild<QWidget *>(QStringLiteral("legend"));
        ASSERT_NE(legend, nullptr);
        const QSize natural = legend->sizeHint();
        const QRect at = legend->geometry();
        EXPECT_TRUE(shown.field->viewport()->rect().contains(at));
        // Cut off in neither direction: its shape is its natural one, at most scaled down.
        EXPECT_NEAR(double(at.width()) / at.height(), double(natural.width()) / natural.height(), 0.02);
        if (size.width() >= 900) {
            EXPECT_EQ(at.size(), natural);
        }
    }
}

TEST(SiteFieldViewTest, TheLargestValueIsMarkedAtTheSummarysPlace)
{
    ShownView shown;
    for (const std::size_t layer : {So2, std::size_t{1}, Group}) {
        SCOPED_TRACE(layer);
        shown.view.setLayer(layer);
        WaitUntilPainted(shown.field);
        const site::LayerSummary &summary = Site()->summaries[layer];
        const QImage image = shown.field->viewport()->grab().toImage();
        // The cross's middle, where its two red strokes meet.
        const QPoint at = shown.pointOf(summary.x, summary.y);
        const QColor middle = image.pixelColor(at);
        EXPECT_GT(middle.red(), 200);
        EXPECT_LT(middle.green(), 90);
        EXPECT_LT(middle.blue(), 90);
    }
}

TEST(SiteFieldViewTest, ZoomAndDragKeepTheGroundUnderThePointer)
{
    ShownView shown;
    QWidget *viewport = shown.field->viewport();
    const QPointF pointer(310, 220);
    const double fit = shown.field->scale();
    const auto wheel = [&](int angle) {
        QWheelEvent event(pointer, viewport->mapToGlobal(pointer), {}, QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    // From the fit, + goes to the next power of two; from there on the field is larger than
    // the view both ways (a smaller field stays in the view's middle).
    shown.field->setFocus();
    QTest::keyClick(shown.field, Qt::Key_Plus);
    const double power = std::exp2(std::floor(std::log2(fit)) + 1);
    EXPECT_EQ(shown.field->scale(), power);
    QPointF ground = shown.field->fieldAt(pointer);
    for (const int angle : {120, 240, -120}) {
        SCOPED_TRACE(angle);
        wheel(angle);
        // Within the pixel the scroll bars can reach.
        const double metresPerPixel = Site()->prepared.grid.step / shown.field->scale();
        EXPECT_NEAR(shown.field->fieldAt(pointer).x(), ground.x(), metresPerPixel);
        EXPECT_NEAR(shown.field->fieldAt(pointer).y(), ground.y(), metresPerPixel);
        ground = shown.field->fieldAt(pointer);
    }
    EXPECT_EQ(shown.field->scale(), 4 * power);

    // A drag carries the ground with the pointer and is no click.
    const QString before = shown.view.findChild<QLabel *>(QStringLiteral("contributionTitle"))->text();
    ground = shown.field->fieldAt(pointer);
    const QPoint to = pointer.toPoint() + QPoint(-60, -35);
    QTest::mousePress(viewport, Qt::LeftButton, {}, pointer.toPoint());
    QTest::mouseMove(viewport, pointer.toPoint() + QPoint(-30, -15));
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    const double metresPerPixel = Site()->prepared.grid.step / shown.field->scale();
    EXPECT_NEAR(shown.field->fieldAt(to).x(), ground.x(), metresPerPixel);
    EXPECT_NEAR(shown.field->fieldAt(to).y(), ground.y(), metresPerPixel);
    EXPECT_EQ(shown.view.findChild<QLabel *>(QStringLiteral("contributionTitle"))->text(), before);

    // 0 shows the whole grid again.
    shown.field->setFocus();
    QTest::keyClick(shown.field, Qt::Key_0);
    EXPECT_EQ(shown.field->scale(), fit);
}

// The legend keeps the corner it was dragged to unless a source lies under it there; it
// can be hidden.
TEST(SiteFieldViewTest, TheLegendNeverHidesASourceAndIsMovedOrHiddenAtWill)
{
    ShownView shown(Site(), {900, 600});
    SiteFieldCanvas *field = shown.field;
    QWidget *legend = field->findChild<QWidget *>(QStringLiteral("legend"));
    ASSERT_NE(legend, nullptr);
    ASSERT_TRUE(legend->isVisible());
    const QRect room = field->viewport()->rect();
    EXPECT_EQ(field->legendCorner(), Qt::BottomRightCorner);
    EXPECT_GT(legend->geometry().left(), room.center().x());

    // A source brought under the legend's corner: the legend moves on.
    const site::Source &kiln = Site()->prepared.site.sources[1];
    field->setScale(32, field->viewportPointOf(QPointF(kiln.x, kiln.y)));
    const QPointF target = QPointF(room.bottomRight()) - QPointF(40, 40);
    const QPointF at = field->viewportPointOf(QPointF(kiln.x, kiln.y));
    field->horizontalScrollBar()->setValue(field->horizontalScrollBar()->value() + int(at.x() - target.x()));
    field->verticalScrollBar()->setValue(field->verticalScrollBar()->value() + int(at.y() - target.y()));
    const QPointF now = field->viewportPointOf(QPointF(kiln.x, kiln.y));
    ASSERT_LT(QLineF(now, target).length(), 2) << "the source lies in the corner";
    EXPECT_FALSE(legend->geometry().adjusted(-6, -6, 6, 6).contains(now.toPoint()));
    EXPECT_EQ(field->legendCorner(), Qt::BottomRightCorner) << "the user's choice is kept";

    // Dragged to the top left, it stays there.
    const QPointF grip = QPointF(legend->rect().center());
    const auto send = [&](QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, legend->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(legend, &event);
    };
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    send(QEvent::MouseMove, grip - QPointF(legend->pos()) + QPointF(60, 60), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, legend->mapFromParent(QPointF(60, 60)), Qt::NoButton);
    EXPECT_EQ(field->legendCorner(), Qt::TopLeftCorner);
    EXPECT_LT(legend->geometry().right(), room.center().x());
    EXPECT_LT(legend->geometry().bottom(), room.center().y());

    // The shades below MAC, once shown, have a line of the legend.
    const int plain = legend->sizeHint().height();
    shown.view.findChild<QCheckBox *>(QStringLiteral("shadesBox"))->setChecked(true);
    EXPECT_GT(legend->sizeHint().height(), plain);

    shown.view.findChild<QCheckBox *>(QStringLiteral("legendBox"))->setChecked(false);
    EXPECT_FALSE(legend->isVisible());
    shown.view.findChild<QCheckBox *>(QStringLiteral("legendBox"))->setChecked(true);
    EXPECT_TRUE(legend->isVisible());
}

// At one pixel per receptor the view shows each receptor in the colour the batch tool's
// site picture gives it (the picture draws a grid of this size at one pixel per receptor).
TEST(SiteFieldViewTest, OnePixelPerReceptorShowsThePicturesColours)
{
    const auto site = SmallSite(4, false);
    const site::Grid &grid = site->prepared.grid;
    ASSERT_GT(std::max(grid.columns, grid.rows), 400);
    ShownView shown(site, {2 * grid.columns + 100, grid.rows + 250});
    // The coordinates are drawn over the field's edges: the field is compared without them.
    shown.view.findChild<QCheckBox *>(QStringLiteral("coordinatesBox"))->setChecked(false);
    for (const std::size_t layer : {So2, Group}) {
        SCOPED_TRACE(layer);
        shown.view.setLayer(layer);
        shown.field->setScale(1, QRectF(shown.field->viewport()->rect()).center());
        ASSERT_EQ(shown.field->scale(), 1);
        WaitUntilPainted(shown.field);
        const QImage view = shown.field->viewport()->grab().toImage();
        const QImage picture = site::SitePicture(site->run(), layer);
        // The picture's map starts 20 pixels in from its top-left corner.
        constexpr int PictureMargin = 20;

        // Leave out what is drawn over the field: the marks with their labels (a name on
        // either side of its dot) and the legend.
        std::vector<QRect> covered;
        for (const std::size_t source : site->prepared.layers[layer].sources) {
            const site::Source &stack = site->prepared.site.sources[source];
            covered.emplace_back(shown.pointOf(stack.x, stack.y) - QPoint(70, 22), QSize(140, 46));
        }
        const site::LayerSummary &summary = site->summaries[layer];
        covered.emplace_back(shown.pointOf(summary.x, summary.y) - QPoint(9, 9), QSize(260, 32));
        covered.push_back(shown.field->findChild<QWidget *>(QStringLiteral("legend"))->geometry());
        int compared = 0;
        std::set<QRgb> colours;
        int differing = 0;
        for (int j = 1; j < grid.rows - 1; ++j) {
            for (int i = 1; i < grid.columns - 1; ++i) {
                const QPoint at = shown.pointOf(grid.x(i), grid.y(j));
                ASSERT_TRUE(view.rect().contains(at)) << "the view shows the whole grid";
                if (std::any_of(covered.begin(), covered.end(), [&](const QRect &r) { return r.contains(at); }))
                    continue;
                const QRgb expected = picture.pixel(PictureMargin + i, PictureMargin + grid.rows - 1 - j);
                ++compared;
                colours.insert(expected);
                differing += (view.pixel(at) & 0xffffff) != (expected & 0xffffff);
            }
        }
        EXPECT_GT(compared, grid.columns * grid.rows * 8 / 10);
        EXPECT_GT(colours.size(), 50u); // white and many greys
        EXPECT_EQ(differing, 0);
    }
}

// Zoomed out, the view's pixels are the field's pixels at that scale (FieldPixel: the
// darkest class of the receptors each stands for), tiles painted band by band included.
TEST(SiteFieldViewTest, ZoomedOutEachPixelShowsTheDarkestOfItsReceptors)
{
    const auto site = SmallSite(2, false);
    const site::Grid &grid = site->prepared.grid;
    ShownView shown(site, {600, 450});
    shown.view.findChild<QCheckBox *>(QStringLiteral("coordinatesBox"))->setChecked(false);
    SiteFieldCanvas *field = shown.field;
    ASSERT_LT(field->scale(), 0.5);
    WaitUntilPainted(field);
    const QImage view = field->viewport()->grab().toImage();
    const siteview::FieldLayerView pixels{&grid, &site->fields[So2].value, Mac / 100.0, field->scale()};
    // The canvas's corner: the north-west corner of the north-west receptor's square.
    const QPointF corner = field->viewportPointOf(QPointF(grid.xMin - grid.step / 2, grid.yMax() + grid.step / 2));
    const QPoint origin(static_cast<int>(std::lround(corner.x())), static_cast<int>(std::lround(corner.y())));
    const QSize canvas = siteview::CanvasSize(grid, field->scale());
    std::vector<QRect> covered;
    for (const site::Source &stack : site->prepared.site.sources)
        covered.emplace_back(shown.pointOf(stack.x, stack.y) - QPoint(70, 22), QSize(140, 46));
    covered.emplace_back(shown.pointOf(site->summaries[So2].x, site->summaries[So2].y) - QPoint(9, 9), QSize(260, 32));
    covered.push_back(field->findChild<QWidget *>(QStringLiteral("legend"))->geometry());
    int compared = 0;
    int differing = 0;
    std::set<QRgb> colours;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const QPoint at = origin + QPoint(x, y);
            if (!view.rect().contains(at)
                || std::any_of(covered.begin(), covered.end(), [&](const QRect &r) { return r.contains(at); }))
                continue;
            const QRgb expected = siteview::FieldPixel(x, y, pixels);
            ++compared;
            colours.insert(expected);
            differing += (view.pixel(at) & 0xffffff) != (expected & 0xffffff);
        }
    }
    EXPECT_GT(compared, canvas.width() * canvas.height() / 2);
    EXPECT_GT(colours.size(), 20u);
    EXPECT_EQ(differing, 0);
}

// The tile painter reads each receptor once; every pixel equals the pixel evaluated alone
// (FieldPixel), zoomed out, at one pixel per receptor and zoomed in, wherever the tile lies.
TEST(FieldTilesTest, TilesEqualThePixelsEvaluatedAlone)
{
    const site::CalculatedSite &site = *Site();
    const site::Grid &grid = site.prepared.grid;
    // With the shades below MAC too: a pixel shows the shade of its largest value.
    for (const double scale : {1.0, 0.37, 0.5, 1.0 / 3, 2.5, 3.0, 8.0}) {
        for (const QPoint origin : {QPoint(0, 0), QPoint(17, 5), QPoint(60, 41)})
            for (const bool shades : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << scale << " at " << origin.x() << ", " << origin.y() << " shades " << shades);
                const siteview::FieldLayerView field{&grid, &site.fields[So2].value, Mac / 100.0, scale, shades};
                QImage tile(QSize(71, 53), QImage::Format_RGB32);
                siteview::PaintFieldTile(tile, origin, field);
                int differing = 0;
                for (int y = 0; y < tile.height(); ++y)
                    for (int x = 0; x < tile.width(); ++x)
                        differing += tile.pixel(x, y) != siteview::FieldPixel(origin.x() + x, origin.y() + y, field);
                EXPECT_EQ(differing, 0);
            }
    }
}

// Zoomed out, each receptor belongs to exactly one pixel, so no value above MAC is lost.
TEST(FieldTilesTest, ZoomedOutEveryReceptorBelongsToOnePixel)
{
    for (const double scale : {0.37, 0.5, 1.0 / 3, 0.1, 1.0})
        for (const int count : {7, 100, 1001}) {
            SCOPED_TRACE(testing::Message() << scale << ", " << count);
            int next = 0;
            for (int pixel = 0; next < count; ++pixel) {
                const siteview::ReceptorSpan span = siteview::PixelSpan(pixel, scale, count);
                ASSERT_EQ(span.first, next);
                ASSERT_GT(span.end, span.first);
                next = span.end;
            }
            EXPECT_EQ(next, count);
        }
}

} // namespace
