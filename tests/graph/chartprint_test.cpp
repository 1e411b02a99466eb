// Printing the chart through a real CUPS queue: the suite starts its own cupsd (private
// configuration, spool and socket in a temporary folder) with a cups-pdf printer, prints
// through the graph window and reads the PDF back with poppler.
#include "graph/graphunit.h"
#include "platform/dialogs/dialogs.h"
#include "tests/support/picturereaders.h"
#include "tests/support/privatecups.h"
#include "tests/support/workedexamples.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace talvex {
namespace {

namespace readers = talvex::testing;

// True when the longest dark vertical line (the value axis) lies in the left half and the
// longest dark horizontal line (the distance axis) in the lower half of the chart inside
// its border.
bool axesAtLowerLeft(const QImage &page)
{
    // Shrinking the ink box by 3 pixels on each side leaves out the chart's border, whose
    // full-length lines would otherwise outcount both axes.
    const QRect ink = readers::inkBounds(page).adjusted(3, 3, -3, -3);
    // A pixel counts as dark when its gray level is below 128, which is mid-gray on the 0 to 255
    // scale.
    const auto dark = [&page](int x, int y) { return qGray(page.pixel(x, y)) < 128; };
    // Starting the count at -1 lets the first column win even with no dark pixels; the strict
    // comparison keeps the leftmost of equally dark columns.
    int bestColumn = ink.left(), bestColumnCount = -1;
    for (int x = ink.left(); x <= ink.right(); ++x) {
        int count = 0;
        for (int y = ink.top(); y <= ink.bottom(); ++y)
            count += dark(x, y) ? 1 : 0;
        if (count > bestColumnCount) {
            bestColumnCount = count;
            bestColumn = x;
        }
    }
    // The same search runs over rows, and ties keep the topmost row.
    int bestRow = ink.top(), bestRowCount = -1;
    for (int y = ink.top(); y <= ink.bottom(); ++y) {
        int count = 0;
        for (int x = ink.left(); x <= ink.right(); ++x)
            count += dark(x, y) ? 1 : 0;
        if (count > bestRowCount) {
            bestRowCount = count;
            bestRow = y;
        }
    }
    // For example, with ink spanning x 100 to 500 and y 100 to 400, an axis at column 140 and row
    // 380 gives true; a chart turned on the page moves the axes elsewhere.
    return bestColumn < ink.center().x() && bestRow > ink.center().y();
}

class ChartPrintTest : public readers::WithPrivateCups<>
{
protected:
    void SetUp() override
    {
        WithPrivateCups::SetUp();
        // Clearing the dialog double stops answers queued by an earlier test from being consumed
        // here.
        dialogs::testing::reset();
    }

    std::unique_ptr<TForm8> open()
    {
        // Log lines are dropped, since this suite checks only what reaches the printer.
        auto form = std::make_unique<TForm8>(nullptr, data, [](const QString &) {});
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // The chart is replotted once the window is exposed, so printing starts from a drawn
        // chart.
        form->chart()->replot();
        return form;
    }

    static QString pdfinfo(const QString &pdf)
    {
        QString output;
        // The call waits up to 60 seconds, and a failure names the package that provides the tool.
        EXPECT_TRUE(readers::runTool(QStringLiteral("pdfinfo"), {pdf}, 60000, &output)) << "pdfinfo (poppler-utils)";
        return output;
    }

    static QImage pdfPicture(const QString &pdf)
    {
        // With -singlefile, pdftoppm renders only the first page and writes it to the prefix plus
        // ".png", which is the name read back below.
        const QString prefix = pdf + QStringLiteral("-page");
        QString output;
        EXPECT_TRUE(readers::runTool(QStringLiteral("pdftoppm"),
                                     {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                      QStringLiteral("-singlefile"), pdf, prefix},
                                     60000, &output))
            << output.toStdString();
        // Converting to RGB32 lets the pixel() comparisons in the tests work on plain QRgb values.
        return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    }

    const CalculationData data = Calculated(talvex::testing::SecondExample);
};

TEST_F(ChartPrintTest, PrintsOnePageInEachOrientationAndLeavesTheQueueDefaultAlone)
{
    auto form = open();
    auto *printers = form->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    ASSERT_NE(printers, nullptr);
    ASSERT_TRUE(printers->isEnabled());
    // The printer list must preselect the private queue, or the job would go elsewhere.
    EXPECT_EQ(printers->currentText(), cups->queue());

    struct Case
    {
        bool landscape;
        int queueDefault; // the queue's own setting, the opposite of the job's
    };
    // Each case sets the queue default against the job, so only the job's own orientation can
    // produce the expected layout.
    for (const Case c : {Case{true, 3}, Case{false, 4}}) {
        SCOPED_TRACE(c.landscape ? "landscape" : "portrait");
        cups->setDefaultOrientation(c.queueDefault);
        // This confirms the queue took the default before printing, so a later match is not
        // accidental.
        ASSERT_EQ(cups->defaultOrientation(), QString::number(c.queueDefault));
        form->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(c.landscape);
        // The PDFs already present are recorded so that waitForPdf can pick out the new one.
        const QStringList before = cups->pdfs();
        dialogs::testing::reset();
        // The single Yes answers the "no preview" question, and the assertion below requires that
        // it is the only box shown.
        dialogs::testing::queueAnswer(dialogs::Answer::Yes);
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
        ASSERT_EQ(dialogs::testing::shown().size(), 1u);
        EXPECT_EQ(dialogs::testing::shown()[0].text,
                  QStringLiteral("Do you want to proceed printing? No preview available!"));

        const QString pdf = cups->waitForPdf(before);
        // An empty name means no new PDF appeared.
        ASSERT_FALSE(pdf.isEmpty()) << "cups-pdf wrote no file";
        // cups-pdf names its files after the job title, so the prefix checks the job name.
        EXPECT_TRUE(QFileInfo(pdf).fileName().startsWith(QStringLiteral("Chart1"))) << "job name";
        const QString info = pdfinfo(pdf);
        // The title is matched with or without the parentheses some pdfinfo outputs add.
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+\\(?Chart1\\)?\\s"))))
            << info.toStdString();
        // The word boundary rejects counts such as 12.
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b")))) << info.toStdString();

        // The paper stays upright; a landscape job turns the chart on it. The chart's two
        // axis lines meet at its lower left corner, so they tell which way it stands.
        const QImage page = pdfPicture(pdf);
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(axesAtLowerLeft(page), !c.landscape);

        // The chart fills the page less 15 % on every side, red curve included.
        const QRect ink = readers::inkBounds(page);
        ASSERT_TRUE(ink.isValid());
        // With a page 850 pixels wide, the left ink edge may start at 110 pixels (13 %) rather
        // than 127.5.
        const double slack = 0.02;
        EXPECT_GE(ink.left(), page.width() * (0.15 - slack));
        EXPECT_LE(ink.right(), page.width() * (0.85 + slack));
        EXPECT_GE(ink.top(), page.height() * (0.15 - slack));
        EXPECT_LE(ink.bottom(), page.height() * (0.85 + slack));
        // The span between 15 % margins is 70 % of the page, so at least 60 % means the chart
        // fills it.
        EXPECT_GE(ink.width(), page.width() * 0.6) << "the chart fills the width between the margins";
        EXPECT_GE(ink.height(), page.height() * 0.6) << "and the height";
        EXPECT_GE(readers::darkShareOfEdges(page, ink), 0.95) << "the chart's single border is printed";
        bool red = false;
        // Both loops stop at the first reddish pixel found.
        for (int y = ink.top(); y <= ink.bottom() && !red; ++y)
            for (int x = ink.left(); x <= ink.right() && !red; ++x)
                red = readers::isReddish(page.pixel(x, y));
        EXPECT_TRUE(red) << "the red curve is printed";

        // Printing in the job's orientation must leave the queue's default unchanged.
        EXPECT_EQ(cups->defaultOrientation(), QString::number(c.queueDefault))
            << "the queue's own setting is untouched";
    }
}

TEST_F(ChartPrintTest, NoJobUnlessTheUserAgrees)
{
    auto form = open();
    const QStringList before = cups->pdfs();
    const int jobsBefore = cups->jobCount();
    // Both No and a closed box must cancel the print.
    for (dialogs::Answer answer : {dialogs::Answer::No, dialogs::Answer::Closed}) {
        dialogs::testing::queueAnswer(answer);
        form->Button2Click();
    }
    // The job count catches jobs that were queued but never produced a file.
    EXPECT_EQ(cups->jobCount(), jobsBefore);
    EXPECT_EQ(cups->pdfs(), before);
}

TEST_F(ChartPrintTest, AStoppedOrVanishedPrinterIsReportedAndNothingIsPrinted)
{
    auto form = open();
    const QStringList before = cups->pdfs();

    // cupsdisable stops the queue, so the print attempt must fail and the error must say so.
    ASSERT_TRUE(cups->lp(QStringLiteral("cupsdisable"), {cups->queue()}));
    dialogs::testing::queueAnswer(dialogs::Answer::Yes);
    try {
        form->Button2Click();
        ADD_FAILURE() << "no error for a stopped printer";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("Cannot print on TalvexPdf"), std::string::npos) << error.what();
    }
    // The queue is enabled again so that the second case tests only a missing printer.
    ASSERT_TRUE(cups->lp(QStringLiteral("cupsenable"), {cups->queue()}));

    // Chosen in the list, gone before printing.
    auto *printers = form->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    // A name the server does not know stands for a printer that disappeared after the list was
    // filled.
    printers->addItem(QStringLiteral("NoSuchPrinter"));
    printers->setCurrentIndex(printers->count() - 1);
    dialogs::testing::queueAnswer(dialogs::Answer::Yes);
    EXPECT_THROW(form->Button2Click(), std::runtime_error);

    // The pause gives any job sent by mistake time to produce a PDF before the folder is compared.
    QThread::msleep(500);
    EXPECT_EQ(cups->pdfs(), before);
}

} // namespace
} // namespace talvex
