// The graph window as the user reaches it: "Switch to graph" on the main window.
#include "graph/graphunit.h"
#include "tests/support/mainwindowfixture.h"

#include <QTimer>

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
    };

    // Presses "Switch to graph"; once the graph window shows, records it and closes it.
    Seen switchToGraph()
    {
        Seen seen;
        QTimer watcher;
        watcher.setInterval(10);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto *graph = qobject_cast<TForm8 *>(QApplication::activeModalWidget());
            if (!graph)
                return;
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

} // namespace
} // namespace talvex::testing
