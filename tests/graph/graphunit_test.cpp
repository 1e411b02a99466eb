#include "graph/graphunit.h"
#include "graph/mapdetailview.h"
#include "graph/mapoverlay.h"
#include "graph/pictureview.h"
#include "map/mapclasses.h"
#include "map/mappicture.h"
#include "map/mappreview.h"
#include "platform/dialogs/dialogs.h"
#include "tests/support/workedexamples.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <vector>

namespace talvex {
namespace {

// No print server is reachable in this suite, whatever the machine has configured: the
// window must open without its printing controls. Set before the first printer query.
const bool noPrintServer = [] {
    setenv("CUPS_SERVER", "/nonexistent/talvex-test-cups.sock", 1);
    return true;
}();

class GraphWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { dialogs::testing::reset(); }

    std::unique_ptr<TForm8> open(const CalculationData &data)
    {
        auto form = std::make_unique<TForm8>(nullptr, data, [this](const QString &line) { log.append(line); });
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->chart()->replot();
        return form;
    }

    template <typename T> static T *child(QWidget *form, const char *name)
    {
        T *widget = form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    static double readNumber(QString text)
    {
        const QLocale locale = QLocale::system();
        text.remove(locale.groupSeparator());
        text.replace(locale.decimalPoint(), QStringLiteral("."));
        bool ok = false;
        const double value = text.toDouble(&ok);
        EXPECT_TRUE(ok) << text.toStdString();
        return value;
    }

    QStringList log;
};

TEST_F(GraphWindowTest, ChartOfTheFirstWorkedExample)
{
    const CalculationData data = Calculated(testing::FirstExample);
    ASSERT_EQ(data.profile.size(), 2270u);
    auto form = open(data);

    EXPECT_EQ(log, (QStringList{QStringLiteral("Started to fill the graph"), QStringLiteral("Graph filled")}));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(form->isModal());
    EXPECT_EQ(form->geometry(), form->screen()->availableGeometry());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Graphical representations of the data"));
    auto *pages = child<QTabWidget>(form.get(), "PageControl1");
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TabSheet1"));
    EXPECT_EQ(pages->tabText(0), QStringLiteral("Graph"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("Plot preview"));
    auto *closeButton = child<QWidget>(form.get(), "SpeedButton1");
    EXPECT_EQ(closeButton->geometry().right() + 1, form->width() - 10);

    QCustomPlot *chart = form->chart();
    const long double top = (static_cast<long double>(data.results.Cm) * 1000 + 10) / 1000;
    EXPECT_EQ(chart->yAxis->range().lower, 0.0);
    EXPECT_EQ(chart->yAxis->range().upper, static_cast<double>(top));
    EXPECT_NEAR(chart->yAxis->range().upper, 0.1115, 0.0005);
    EXPECT_EQ(chart->xAxis->range().lower, 1.0);
    EXPECT_EQ(chart->xAxis->range().upper, 2270.0);
    EXPECT_FALSE(chart->legend->visible());

    // Axis labels in the user's separators: "1,000" style below, "0.02" style at the side.
    const QLocale locale = QLocale::system();
    const QVector<double> bottomTicks = chart->xAxis->tickVector();
    const QVector<QString> bottomLabels = chart->xAxis->tickVectorLabels();
    ASSERT_EQ(bottomTicks.size(), bottomLabels.size());
    ASSERT_FALSE(bottomTicks.isEmpty());
    for (int i = 0; i < bottomTicks.size(); ++i) {
        EXPECT_EQ(bottomLabels[i].contains(locale.groupSeparator()), bottomTicks[i] >= 1000)
            << bottomLabels[i].toStdString();
        EXPECT_NEAR(readNumber(bottomLabels[i]), bottomTicks[i], 0.0005);
    }
    const QVector<double> leftTicks = chart->yAxis->tickVector();
    const QVector<QString> leftLabels = chart->yAxis->tickVectorLabels();
    ASSERT_EQ(leftTicks.size(), leftLabels.size());
    for (int i = 0; i < leftTicks.size(); ++i) {
        EXPECT_NEAR(readNumber(leftLabels[i]), leftTicks[i], 0.00005) << leftLabels[i].toStdString();
        EXPECT_EQ(leftLabels[i].contains(locale.decimalPoint()), leftTicks[i] != 0) << leftLabels[i].toStdString();
    }
    // Four minor ticks between labels.
    QVector<double> ticks;
    QVector<double> subTicks;
    chart->yAxis->ticker()->generate(chart->yAxis->range(), locale, u'g', 6, ticks, &subTicks, nullptr);
    ASSERT_GE(ticks.size(), 2);
    ASSERT_GE(subTicks.size(), 2);
    EXPECT_NEAR((ticks[1] - ticks[0]) / (subTicks[1] - subTicks[0]), 5.0, 1e-9);
    EXPECT_GE(ticks[1] - ticks[0], 0.001); // never finer than the increment

    ASSERT_EQ(chart->graphCount(), 1);
    const QCPGraph *series = chart->graph(0);
    EXPECT_EQ(series->name(), QStringLiteral("Concentration Y=0"));
    EXPECT_EQ(series->pen().color(), QColor(Qt::red));
    const auto points = series->data();
    ASSERT_EQ(points->size(), 2271);
    EXPECT_EQ(points->at(0)->key, 0.0);
    EXPECT_EQ(points->at(0)->value, 0.0);
    for (int k = 1; k <= 2270; ++k) {
        ASSERT_EQ(points->at(k)->key, k);
        ASSERT_EQ(points->at(k)->value, static_cast<double>(data.profile[static_cast<std::size_t>(k - 1)]));
    }
}

TEST_F(GraphWindowTest, ReadoutFollowsThePointerInsideThePlottingRectangleOnly)
{
    const CalculationData data = Calculated(testing::FirstExample);
    auto form = open(data);
    QCustomPlot *chart = form->chart();
    auto *concentration = child<QLabel>(form.get(), "Label6");
    auto *distance = child<QLabel>(form.get(), "Label5");
    EXPECT_TRUE(concentration->text().isEmpty());

    // One pixel spans this many units on each axis: the readout must lie within it.
    const QRect plot = chart->axisRect()->rect();
    const double xPerPixel = chart->xAxis->range().size() / plot.width();
    const double yPerPixel = chart->yAxis->range().size() / plot.height();

    const QPoint at101(qRound(chart->xAxis->coordToPixel(101)), qRound(chart->yAxis->coordToPixel(0.05)));
    QTest::mouseMove(chart, at101);
    EXPECT_NEAR(readNumber(distance->text()), 101, xPerPixel);
    EXPECT_NEAR(readNumber(concentration->text()), 0.05, yPerPixel);
    EXPECT_LE(concentration->text().size(), 6); // "0.0xxx": at most four decimals

    // Beyond 1000 the distance carries the thousands separator, the concentration never.
    const QPoint at1234(qRound(chart->xAxis->coordToPixel(1234.5)), qRound(chart->yAxis->coordToPixel(0.1)));
    QTest::mouseMove(chart, at1234);
    EXPECT_TRUE(distance->text().contains(QLocale::system().groupSeparator())) << distance->text().toStdString();
    EXPECT_NEAR(readNumber(distance->text()), 1234.5, xPerPixel);
    EXPECT_FALSE(concentration->text().contains(QLocale::system().groupSeparator()));

    // Outside the rectangle the last readout stays.
    const QString lastDistance = distance->text();
    const QString lastConcentration = concentration->text();
    QTest::mouseMove(chart, QPoint(plot.left() - 5, plot.center().y()));
    QTest::mouseMove(chart, QPoint(plot.center().x(), plot.bottom() + 8));
    EXPECT_EQ(distance->text(), lastDistance);
    EXPECT_EQ(concentration->text(), lastConcentration);
}

TEST_F(GraphWindowTest, RubberBandZoomAndBackToTheFullView)
{
    auto form = open(Calculated(testing::FirstExample));
    QCustomPlot *chart = form->chart();
    const QRect plot = chart->axisRect()->rect();
    const QPoint from = plot.topLeft() + QPoint(plot.width() / 4, plot.height() / 4);
    const QPoint to = plot.center();

    QTest::mousePress(chart, Qt::LeftButton, {}, from);
    QTest::mouseMove(chart, to);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
    EXPECT_GT(chart->xAxis->range().lower, 1.0);
    EXPECT_LT(chart->xAxis->range().upper, 2270.0);
    EXPECT_LT(chart->yAxis->range().upper, 0.11);

    QTest::mouseClick(chart, Qt::RightButton, {}, to);
    EXPECT_EQ(chart->xAxis->range(), QCPRange(1, 2270));
    EXPECT_EQ(chart->yAxis->range().lower, 0.0);

    // Drawing the rectangle leftwards also restores the full view.
    QTest::mousePress(chart, Qt::LeftButton, {}, from);
    QTest::mouseMove(chart, to);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
    QTest::mousePress(chart, Qt::LeftButton, {}, to);
    QTest::mouseMove(chart, from);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, from);
    EXPECT_EQ(chart->xAxis->range(), QCPRange(1, 2270));
}

TEST_F(GraphWindowTest, WithoutPrintersThePrintingControlsAreAbsent)
{
    auto form = open(Calculated(testing::SecondExample));
    for (const char *name : {"ComboBox1", "CheckBox1", "Button2"}) {
        auto *control = child<QWidget>(form.get(), name);
        EXPECT_FALSE(control->isVisible()) << name;
        EXPECT_FALSE(control->isEnabled()) << name;
    }
    EXPECT_TRUE(form->chosenPrinter().isEmpty());
}

TEST_F(GraphWindowTest, PlotNowDrawsTheMapAndShowsItsPreview)
{
    const CalculationData data = Calculated(testing::FirstExample);
    auto form = open(data);
    auto *saveMap = child<QPushButton>(form.get(), "Button3");
    auto *progress = child<QProgressBar>(form.get(), "ProgressBar1");
    auto *pages = child<QTabWidget>(form.get(), "PageControl1");
    auto *preview = child<PictureView>(form.get(), "Image2");
    auto *scrollBox = child<QScrollArea>(form.get(), "ScrollBox1");
    EXPECT_FALSE(saveMap->isEnabled());
    EXPECT_EQ(form->mapPicture(), nullptr);

    QTest::mouseClick(child<QPushButton>(form.get(), "Button4"), Qt::LeftButton);

    ASSERT_NE(form->mapPicture(), nullptr);
    const QImage picture = form->mapPicture()->renderWhole();
    EXPECT_EQ(picture.size(), QSize(2300, 430));
    EXPECT_EQ(picture.pixel(748, 230), qRgb(108, 108, 108));
    EXPECT_EQ(picture.pixel(738, 225), qRgb(255, 0, 0));
    EXPECT_TRUE(saveMap->isEnabled());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(progress->value(), 0);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TabSheet2"));
    EXPECT_TRUE(scrollBox->isVisible());
    EXPECT_EQ(preview->size(), map::PreviewSize(picture.size(), scrollBox->width()));
    EXPECT_FALSE(child<QWidget>(form.get(), "Image1")->isVisible());
    // The preview the bands made is the whole picture scaled.
    map::PreviewScaler scaled(picture.size(), preview->size());
    scaled.addRows(picture, 0);
    EXPECT_EQ(preview->image(), scaled.preview());

    // The whole picture equals one drawn without the window, and a second drawing in
    // the same window gives it again, scale numbers included.
    EXPECT_EQ(picture, map::MapPicture(data, map::MapGeometry{2270, 200}).renderWhole());
    QTest::mouseClick(child<QPushButton>(form.get(), "Button4"), Qt::LeftButton);
    EXPECT_EQ(form->mapPicture()->renderWhole(), picture);
}

TEST_F(GraphWindowTest, ShortestProfileGivesTheSmallestMap)
{
    CalculationData data = Calculated(testing::FirstExample);
    data.profile.resize(10);
    auto form = open(data);
    QTest::mouseClick(child<QPushButton>(form.get(), "Button4"), Qt::LeftButton);
    EXPECT_EQ(form->mapPicture()->geometry().size(), QSize(40, 70));
    // Narrower than the scroll box: shown at twice its size.
    EXPECT_EQ(child<QWidget>(form.get(), "Image2")->size(), QSize(80, 140));
}

TEST_F(GraphWindowTest, PressesAndACloseDuringADrawingWaitForItsEnd)
{
    // A long profile, so the drawing serves events several times.
    const CalculationData data = [] {
        testing::WorkedExample e = testing::FirstExample;
        e.mac = 0.005f;
        return Calculated(e);
    }();
    ASSERT_EQ(data.profile.size(), 9280u);
    auto form = open(data);
    auto *plotNow = child<QPushButton>(form.get(), "Button4");
    auto *progress = child<QProgressBar>(form.get(), "ProgressBar1");

    bool sawDrawing = false;
    bool progressShown = false;
    QTimer::singleShot(0, form.get(), [&] {
        sawDrawing = form->isDrawing();
        progressShown = progress->isVisible();
        plotNow->click(); // a second press in the middle: nothing happens
        form->close();    // honoured once the drawing is done
        EXPECT_TRUE(form->isVisible());
    });
    plotNow->click();
    EXPECT_TRUE(sawDrawing);
    EXPECT_TRUE(progressShown);
    EXPECT_FALSE(form->isDrawing());

    const int n = static_cast<int>(data.profile.size());
    const int ymax = map::LateralHalfWidth(data.profile, data.source.MAC, data.source.U).halfWidth;
    EXPECT_EQ(form->mapPicture()->renderWhole(), map::MapPicture(data, map::MapGeometry{n, ymax}).renderWhole());

    QTRY_VERIFY(!form->isVisible());
}

TEST_F(GraphWindowTest, AMapTooLongForViewersIsDrawnAtACoarserScale)
{
    // 16,001 metres of profile: one metre per pixel would be 16,031 pixels wide.
    CalculationData data = Calculated(testing::FirstExample);
    data.profile.resize(16'001, data.profile.back());
    auto form = open(data);

    QTest::mouseClick(child<QPushButton>(form.get(), "Button4"), Qt::LeftButton);

    EXPECT_TRUE(dialogs::testing::shown().empty());
    EXPECT_EQ(form->mapPicture()->geometry().size(), QSize(16'000 / 2 + 1 + 30, 230)) << "two metres per pixel";
    EXPECT_TRUE(child<QPushButton>(form.get(), "Button3")->isEnabled());
    EXPECT_EQ(form->mapPicture()->renderWhole(), map::MapPicture(data, map::MapGeometry{16'001, 200, 2}).renderWhole());
}

// The wheel over the map, at a point of the viewport, `steps` notches (up zooms in).
void turnWheel(QWidget *viewport, QPoint at, int steps, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWheelEvent wheel(QPointF(at), QPointF(viewport->mapToGlobal(at)), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
}

TEST_F(GraphWindowTest, TheWheelAndKeysZoomTheMapDownToOneMetrePerPixel)
{
    testing::WorkedExample e = testing::FirstExample;
    e.mac = 0.005f;
    const CalculationData data = Calculated(e);
    auto form = open(data);
    QTest::mouseClick(child<QPushButton>(form.get(), "Button4"), Qt::LeftButton);
    auto *preview = child<PictureView>(form.get(), "Image2");
    auto *detail = child<MapDetailView>(form.get(), "MapDetail");
    QWidget *viewport = child<QScrollArea>(form.get(), "ScrollBox1")->viewport();
    const map::MapGeometry whole = form->mapPicture()->geometry();
    ASSERT_GT(double(whole.width()) / preview->width(), 2.0) << "the preview shrinks the map";
    EXPECT_FALSE(detail->isVisible());

    // Over the plume, near the source: each notch shows a finer scale, ending at 1 m.
    const QPoint pointer = QPoint(viewport->width() / 4, preview->height() / 2);
    std::vector<int> scales;
    for (int notch = 0; notch < 12; ++notch) {
        turnWheel(viewport, pointer, 1);
        ASSERT_TRUE(detail->isVisible());
        ASSERT_FALSE(preview->isVisible());
        scales.push_back(detail->picture()->geometry().metresPerPixel);
    }
    EXPECT_TRUE(std::is_sorted(scales.rbegin(), scales.rend()));
    EXPECT_EQ(scales.back(), 1);
    EXPECT_GT(scales.front(), 1);

    // Painted tile by tile while the window is served; then every pixel in view is the
    // one-metre picture's pixel, and the plume is still under the pointer.
    QTRY_VERIFY_WITH_TIMEOUT(detail->isComplete(), 20000);
    const QRect visible = detail->visibleRegion().boundingRect();
    ASSERT_FALSE(visible.isEmpty());
    const QImage shown = detail->grab(visible).toImage().convertToFormat(QImage::Format_RGB32);
    QImage expected(visible.size(), QImage::Format_RGB32);
    const int ymax = map::LateralHalfWidth(data.profile, data.source.MAC, data.source.U).halfWidth;
    map::MapPicture(data, map::MapGeometry{whole.profileLength, ymax, 1}).render(expected, visible.topLeft());
    EXPECT_EQ(shown, expected);
    const QPoint underPointer = detail->mapFrom(viewport, pointer);
    EXPECT_NE(shown.pixel(underPointer - visible.topLeft()), qRgb(255, 255, 255));

    // Turning back shows the preview again; + and - step through the same scales.
    const int levels = static_cast<int>(std::set<int>(scales.begin(), scales.end()).size());
    turnWheel(viewport, pointer, -levels);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(detail->isVisible());
    QTest::keyClick(form.get(), Qt::Key_Plus);
    ASSERT_TRUE(detail->isVisible());
    EXPECT_EQ(detail->picture()->geometry().metresPerPixel, scales.front());
    QTest::keyClick(form.get(), Qt::Key_Minus);
    EXPECT_TRUE(preview->isVisible());

    // Below the preview, the whole map fitted into the view, and back.
    turnWheel(viewport, pointer, -1);
    ASSERT_TRUE(preview->isVisible());
    EXPECT_LE(preview->width(), viewport->width());
    EXPECT_LE(preview->height(), viewport->height());
    EXPECT_NEAR(double(preview->width()) / preview->height() / (double(whole.width()) / whole.height()), 1.0, 0.05);
    turnWheel(viewport, pointer, -1); // the fitted map is as far as it goes
    EXPECT_LE(preview->width(), viewport->width());
    const QSize fitted = preview->size();
    QTest::keyClick(form.get(), Qt::Key_Plus);
    EXPECT_GT(preview->width(), fitted.width()) << "the preview again";
    EXPECT_FALSE(detail->isVisible());

    // Shift+wheel scrolls sideways and leaves the scale alone.
    turnWheel(viewport, pointer, 3);
    const int scale = detail->picture()->geometry().metresPerPixel;
    QScrollBar *sideways = child<QScrollArea>(form.get(), "ScrollBox1")->horizontalScrollBar();
    const int before = sideways->value();
    turnWheel(viewport, pointer, -2, Qt::ShiftModifier); // towards the user: to the right
    EXPECT_GT(sideways->value(), before);
    turnWheel(viewport, pointer, 2, Qt::ShiftModifier);
    EXPECT_EQ(sideways->value(), before);
    EXPECT_EQ(detail->picture()->geometry().metresPerPixel, scale);
}

TEST(MapOverlay, TheScaleBarIsOneTwoOrFiveTimesAPowerOfTenThatFits)
{
    const struct
    {
        double metresPerPixel;
        double metres;
    } cases[] = {{1, 100}, {3, 200}, {0.5, 50}, {17, 2000}, {0.01, 1}, {0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(ScaleBarMetres(c.metresPerPixel, 120), c.metres) << c.metresPerPixel;
}

// Sends the pointer's move to a point of the map's viewport.
void movePointer(QWidget *viewport, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

// What the overlay reads for the point under the pointer.
struct Reading
{
    double distance, offset, concentration, share;
};

// Moves the pointer to `at` of the map's viewport and reads the overlay; none when it
// shows no reading.
std::optional<Reading> readOverlayAt(QWidget *viewport, const MapOverlay &overlay, QPoint at)
{
    static const QRegularExpression readout(
        QStringLiteral("^Distance (\\S+) m, offset (\\S+) m: (\\S+) mg/m³, (\\S+) % of MAC$"));
    const QLocale locale = QLocale::system();
    const auto number = [&](QString text) {
        text.remove(locale.groupSeparator());
        text.replace(locale.decimalPoint(), QStringLiteral("."));
        return text.toDouble();
    };
    movePointer(viewport, at);
    const QRegularExpressionMatch match = readout.match(overlay.readout());
    if (!match.hasMatch())
        return std::nullopt;
    return Reading{number(match.captured(1)), number(match.captured(2)), number(match.captured(3)),
                   number(match.captured(4))};
}

// The reading's concentration is the profile's at its point, and its share that of MAC.
void expectProfileValues(const Reading &r, const CalculationData &data)
{
    WorkingValues working = data.working;
    const float c = LateralConcentrationAt(static_cast<float>(std::abs(r.offset)), static_cast<float>(r.distance),
                                           data.profile[std::size_t(r.distance)], data.source.U, working);
    EXPECT_NEAR(r.concentration, c, 0.00005) << r.distance << " m, " << r.offset << " m";
    EXPECT_EQ(r.share, std::floor(double(c) / double(data.source.MAC) * 100.0))
        << r.distance << " m, " << r.offset << " m";
}

// The graph window with the map of the first example at MAC 0.005 drawn: the strictest map
// of the examples, which the preview shrinks and most of which lies in the darkest classes.
class StrictMapTest : public GraphWindowTest
{
protected:
    void SetUp() override
    {
        GraphWindowTest::SetUp();
        testing::WorkedExample e = testing::FirstExample;
        e.mac = 0.005f;
        data = Calculated(e);
        form = open(data);
        QTest::mouseClick(child<QPushButton>(form.get(), "Button4"), Qt::LeftButton);
        overlay = form->findChild<MapOverlay *>();
        ASSERT_NE(overlay, nullptr);
        scrollBox = child<QScrollArea>(form.get(), "ScrollBox1");
        viewport = scrollBox->viewport();
        preview = child<PictureView>(form.get(), "Image2");
    }

    CalculationData data;
    std::unique_ptr<TForm8> form; // reads `data`, so it goes first
    MapOverlay *overlay = nullptr;
    QScrollArea *scrollBox = nullptr;
    QWidget *viewport = nullptr;
    PictureView *preview = nullptr;
};

TEST_F(StrictMapTest, TheOverlayStaysInPlaceAndReadsThePointUnderThePointer)
{
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(viewport->geometry().contains(overlay->geometry())) << "over the map, inside its view";

    // At one metre per pixel, on the axis a third of the way into the view.
    const QPoint pointer(viewport->width() / 3, preview->height() / 2);
    for (int notch = 0; notch < 12; ++notch)
        turnWheel(viewport, pointer, 1);
    auto *detail = child<MapDetailView>(form.get(), "MapDetail");
    ASSERT_TRUE(detail->isVisible());
    ASSERT_EQ(detail->picture()->geometry().metresPerPixel, 1);
    const QRect placed = overlay->geometry();
    scrollBox->horizontalScrollBar()->setValue(scrollBox->horizontalScrollBar()->value() + 150);
    EXPECT_EQ(overlay->geometry(), placed) << "the overlay does not scroll with the map";

    const auto readAt = [&](QPoint at) { return readOverlayAt(viewport, *overlay, at); };
    const std::optional<Reading> here = readAt(pointer);
    ASSERT_TRUE(here.has_value()) << overlay->readout().toStdString();
    const std::optional<Reading> right = readAt(pointer + QPoint(10, 0));
    const std::optional<Reading> above = readAt(pointer + QPoint(0, -7));
    ASSERT_TRUE(right && above);
    EXPECT_EQ(right->distance, here->distance + 10) << "one metre per pixel downwind";
    EXPECT_EQ(above->offset, here->offset + 7) << "one metre per pixel to the left of the axis";
    for (const Reading &r : {*here, *right, *above})
        expectProfileValues(r, data);

    // Off the map (the margin before the source) and away from the view: no reading.
    scrollBox->horizontalScrollBar()->setValue(0);
    EXPECT_FALSE(readAt(QPoint(3, viewport->height() / 2)).has_value());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    EXPECT_TRUE(overlay->readout().isEmpty());
}

TEST_F(StrictMapTest, TheReadoutOnTheFittedMapReadsThePointUnderThePointer)
{
    turnWheel(viewport, viewport->rect().center(), -1);
    const QImage fitted = preview->image();
    ASSERT_TRUE(preview->isVisible());
    ASSERT_LE(fitted.width(), viewport->width()) << "the whole map is in the view";
    const map::MapGeometry whole = form->mapPicture()->geometry();
    // One pixel of the fitted map spans this many metres of the ground.
    const double metresPerShown = double(whole.width()) * whole.metresPerPixel / fitted.width();
    ASSERT_GT(metresPerShown, 3 * whole.metresPerPixel);

    // Points of the fitted picture, as shares of its width and height: on the axis near the
    // source, half-way and near the far end, and off the axis on either side.
    const struct
    {
        double x, y;
    } points[] = {{0.05, 0.5}, {0.5, 0.5}, {0.995, 0.5}, {0.5, 0.2}, {0.8, 0.9}, {0.2, 0.8}};
    for (const auto &point : points) {
        const QPoint pixel(static_cast<int>(point.x * fitted.width()), static_cast<int>(point.y * fitted.height()));
        SCOPED_TRACE(::testing::Message() << "fitted pixel " << pixel.x() << ", " << pixel.y());
        const std::optional<Reading> r = readOverlayAt(viewport, *overlay, preview->mapTo(viewport, pixel));
        ASSERT_TRUE(r.has_value()) << overlay->readout().toStdString();
        // The whole map shrunk evenly: the pixel's place on it in metres from the source
        // downwind and from the axis to the left.
        const double column = (pixel.x() + 0.5) * whole.width() / fitted.width();
        const double row = (pixel.y() + 0.5) * whole.height() / fitted.height();
        EXPECT_NEAR(r->distance, (column - map::Margin) * whole.metresPerPixel, metresPerShown);
        EXPECT_NEAR(r->offset, (whole.centre() - row) * whole.metresPerPixel, metresPerShown);
        expectProfileValues(*r, data);
        // And the picture under the pointer shows that share: dark well above MAC, white
        // well below it.
        const int grey = qGray(fitted.pixel(pixel));
        if (r->share >= 200) {
            EXPECT_LT(grey, map::ClassGrey(150)) << r->share;
        } else if (r->share < 50) {
            EXPECT_EQ(grey, 255) << r->share;
        }
    }
}

// The relative luminance of a colour and the contrast ratio of two, as the accessibility
// guidelines for the web define them: 4.5 is the least for normal text, 7 the enhanced.
double relativeLuminance(QRgb colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

double contrastRatio(double lighter, double darker)
{
    return (lighter + 0.05) / (darker + 0.05);
}

// The luminances of an image's pixels, sorted.
std::vector<double> sortedLuminances(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<double> values;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x)
            values.push_back(relativeLuminance(rgb.pixel(x, y)));
    }
    std::sort(values.begin(), values.end());
    return values;
}

TEST_F(StrictMapTest, TheLegendAndReadoutStayLegibleOverTheDarkestClasses)
{

    // In to one metre per pixel on the axis far downwind, where the plume is darkest, and
    // that ground brought under the overlay.
    const QPoint core(viewport->width() * 3 / 4, preview->mapTo(viewport, QPoint(0, preview->height() / 2)).y());
    for (int notch = 0; notch < 12; ++notch)
        turnWheel(viewport, core, 1);
    auto *detail = child<MapDetailView>(form.get(), "MapDetail");
    ASSERT_TRUE(detail->isVisible());
    const QPoint underOverlay = viewport->mapFrom(scrollBox, overlay->geometry().center());
    scrollBox->horizontalScrollBar()->setValue(scrollBox->horizontalScrollBar()->value() + core.x() - underOverlay.x());
    scrollBox->verticalScrollBar()->setValue(scrollBox->verticalScrollBar()->value() + core.y() - underOverlay.y());
    QTRY_VERIFY_WITH_TIMEOUT(detail->isComplete(), 20000);
    movePointer(viewport, underOverlay);
    ASSERT_FALSE(overlay->readout().isEmpty());

    overlay->hide();
    const std::vector<double> beneath = sortedLuminances(scrollBox->grab(overlay->geometry()).toImage());
    overlay->show();
    ASSERT_LT(beneath[beneath.size() * 9 / 10], relativeLuminance(qRgb(40, 40, 40)))
        << "the map beneath the overlay is in the darkest classes";

    // The panel's own background, which most of its pixels show, stands behind the text.
    const std::vector<double> shown = sortedLuminances(scrollBox->grab(overlay->geometry()).toImage());
    const double background = shown[shown.size() / 2];
    EXPECT_GE(contrastRatio(background, shown.front()), 7.0) << "text against the panel";
    EXPECT_LE(overlay->fontMetrics().horizontalAdvance(overlay->readout()), overlay->width())
        << "the readout is not cut: " << overlay->readout().toStdString();
}

TEST_F(GraphWindowTest, AMapShownAtOneMetrePerPixelOrFinerHasNoZoom)
{
    CalculationData data = Calculated(testing::FirstExample);
    data.profile.resize(10); // the preview shows it at twice its size
    auto form = open(data);
    QTest::mouseClick(child<QPushButton>(form.get(), "Button4"), Qt::LeftButton);
    QWidget *viewport = child<QScrollArea>(form.get(), "ScrollBox1")->viewport();
    turnWheel(viewport, viewport->rect().center(), 3);
    QTest::keyClick(form.get(), Qt::Key_Plus);
    EXPECT_TRUE(child<PictureView>(form.get(), "Image2")->isVisible());
    EXPECT_FALSE(child<MapDetailView>(form.get(), "MapDetail")->isVisible());
}

TEST_F(GraphWindowTest, CloseGraphicsClosesTheWindow)
{
    auto form = open(Calculated(testing::SecondExample));
    QTest::mouseClick(child<QWidget>(form.get(), "SpeedButton1"), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
}

} // namespace
} // namespace talvex
