// The graph window as the user reaches it: "Switch to graph" on the main window.
#include "graph/graphunit.h"
#include "map/mappicture.h"
#include "tests/support/mainwindowfixture.h"

#include <QTimer>

#include <exception>

namespace talvex::testing {
namespace {

class OpenGraphTest : public MainWindowTest
{
protected:
    struct Seen
    {
        bool opened = false;
        bool modal = false;
        int points = 0;
        double lastDistance = 0;
        QSize map; // the full map's size, when "Plot now!" was pressed
        QImage mapPicture;
    };

    // Presses "Switch to graph"; once the graph window shows, records it (and with `plot`
    // the map "Plot now!" draws) and closes it.
    Seen switchToGraph(bool plot = false)
    {
        Seen seen;
        QTimer watcher;
        watcher.setInterval(10);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto *graph = qobject_cast<TForm8 *>(QApplication::activeModalWidget());
            if (!graph)
                return;
            watcher.stop(); // the drawing serves events: this runs once
            if (plot) {
                QTest::mouseClick(graph->findChild<QWidget *>(QStringLiteral("Button4")), Qt::LeftButton);
                if (graph->mapPicture()) {
                    seen.map = graph->mapPicture()->geometry().size();
                    seen.mapPicture = graph->mapPicture()->renderWhole();
                }
            }
            seen.opened = true;
            seen.modal = graph->isModal() && graph->parentWidget() == form.get();
            seen.points = graph->chart()->graph(0)->dataCount();
            seen.lastDistance = graph->chart()->xAxis->range().upper;
            QTest::mouseClick(graph->findChild<QWidget *>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
        });
        watcher.start();
        QTest::mouseClick(widget("SpeedButton8"), Qt::LeftButton);
        watcher.stop();
        return seen;
    }
};

TEST_F(OpenGraphTest, BeforeAnyCalculationItCalculatesFirst)
{
    typeFirstExample();
    const Seen seen = switchToGraph();
    EXPECT_TRUE(seen.opened);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.points, 2271);
    EXPECT_EQ(seen.lastDistance, 2270.0);
    EXPECT_TRUE(form->hasResults());

    const QStringList log = logTexts();
    const auto started = log.indexOf(QStringLiteral("Started calculation"));
    const auto filling = log.indexOf(QStringLiteral("Started to fill the graph"));
    ASSERT_GE(started, 0);
    ASSERT_GT(filling, started);
    EXPECT_EQ(log.at(filling + 1), QStringLiteral("Graph filled"));
    EXPECT_EQ(log.count(QStringLiteral("Graph filled")), 1);
    // The window is gone once closed.
    EXPECT_TRUE(form->findChildren<TForm8 *>().isEmpty());
}

TEST_F(OpenGraphTest, InvalidInputOpensNothing)
{
    typeFirstExample();
    type(edit("Edit17"), QString()); // wind velocity left empty
    const Seen seen = switchToGraph();
    EXPECT_FALSE(seen.opened);
    EXPECT_FALSE(form->hasResults());
    ASSERT_FALSE(dialogs::testing::shown().empty());
    EXPECT_EQ(dialogs::testing::shown().back().caption, QStringLiteral("Error"));
    EXPECT_FALSE(logTexts().contains(QStringLiteral("Started to fill the graph")));
}

TEST_F(OpenGraphTest, AfterACalculationLaterEditsAreNotCalculated)
{
    typeFirstExample();
    clickCalculate();
    ASSERT_TRUE(form->hasResults());
    type(edit("Edit1"), localNumber("0.005")); // would give 9280 entries
    const qsizetype calculationsBefore = logTexts().count(QStringLiteral("Started calculation"));

    const Seen seen = switchToGraph();
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(seen.points, 2271);
    EXPECT_EQ(logTexts().count(QStringLiteral("Started calculation")), calculationsBefore);

    // A second opening fills its own new chart once more.
    EXPECT_TRUE(switchToGraph().opened);
    EXPECT_EQ(logTexts().count(QStringLiteral("Graph filled")), 2);
}

TEST_F(OpenGraphTest, AfterAFailedCalculationChartAndMapShowTheLastCompletedOne)
{
    typeFirstExample();
    clickCalculate();
    const Seen completed = switchToGraph(true);
    ASSERT_EQ(completed.map, QSize(2300, 430));

    // A pasted negative MAC passes validation and fails in the chain, after the
    // quantities before the failing one have been stored.
    // (The application's error box shows the fault; here it reaches the test.)
    edit("Edit1")->setText(localNumber("-0.05"));
    try {
        clickCalculate();
        ADD_FAILURE() << "the calculation did not fail";
    } catch (const std::exception &fault) {
        EXPECT_STREQ(fault.what(), "Invalid floating point operation");
    }

    const Seen afterFault = switchToGraph(true);
    EXPECT_EQ(afterFault.points, completed.points);
    EXPECT_EQ(afterFault.map, completed.map);
    EXPECT_EQ(afterFault.mapPicture, completed.mapPicture);
}

} // namespace
} // namespace talvex::testing
