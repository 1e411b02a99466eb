// Saving the chart from the graph window opened by the main window: the success line lands
// in the main window's log, and a write failure reaches the program's general error box.
#include "app/talvexapplication.h"
#include "tests/support/mainwindowfixture.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace talvex::testing {
namespace {

class GraphSaveTest : public MainWindowTest
{
};

TEST_F(GraphSaveTest, SuccessIsLoggedInTheMainWindowAndFailureShownInTheErrorBox)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no such folder/chart.bmp"));
    const QString saved = dir.filePath(QStringLiteral("chart.emf"));
    typeFirstExample();

    // Once the graph window shows: save into a missing folder, then properly, then close.
    bool acted = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget *graph = QApplication::activeModalWidget();
        if (!graph || graph->objectName() != QStringLiteral("Form8") || acted)
            return;
        acted = true;
        auto *saveChart = graph->findChild<QPushButton *>(QStringLiteral("Button1"));
        ASSERT_NE(saveChart, nullptr);
        dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{missing, 1});
        QTest::mouseClick(saveChart, Qt::LeftButton);
        dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{saved, 3});
        QTest::mouseClick(saveChart, Qt::LeftButton);
        graph->close();
    });
    driver.start(10);
    QTest::mouseClick(widget("SpeedButton8"), Qt::LeftButton);
    driver.stop();
    ASSERT_TRUE(acted) << "the graph window did not open";

    std::vector<dialogs::testing::ShownBox> errors;
    for (const auto &box : dialogs::testing::shown())
        if (box.kind == dialogs::testing::ShownBox::Kind::Message)
            errors.push_back(box);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].icon, dialogs::Icon::Error);
    EXPECT_EQ(errors[0].caption, ApplicationTitle());
    EXPECT_EQ(errors[0].text, QStringLiteral("Cannot write file ") + QDir::toNativeSeparators(missing)
                                  + QStringLiteral(": the folder does not exist."));

    const QStringList texts = logTexts();
    EXPECT_EQ(texts.filter(QStringLiteral("Saved chart as ")),
              QStringList{QStringLiteral("Saved chart as ") + QDir::toNativeSeparators(saved)});
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(44).mid(40), QByteArray(" EMF"));
}

} // namespace
} // namespace talvex::testing
