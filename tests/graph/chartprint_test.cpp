// Printing the chart through a real CUPS queue: the suite starts its own cupsd (private
// configuration, spool and socket in a temporary folder) with a cups-pdf printer, prints
// through the graph window and reads the PDF back with poppler.
#include "graph/graphunit.h"
#include "platform/dialogs/dialogs.h"
#include "tests/support/picturereaders.h"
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

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text.toUtf8());
    return true;
}

// A cupsd of our own. cups-pdf reads its settings from a fixed folder (/etc/cups), one
// file per printer instance, so the suite needs root to point the instance at its own
// output folder; the file is removed again at the end.
class PrivateCups
{
public:
    bool start(QString *why)
    {
        if (geteuid() != 0) {
            *why = QStringLiteral("needs root: cups-pdf only reads its settings from /etc/cups");
            return false;
        }
        if (!m_dir.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return false;
        }
        const QDir dir(m_dir.path());
        for (const char *sub : {"etc", "spool", "tmp", "state", "cache", "log", "out"})
            dir.mkpath(QString::fromLatin1(sub));
        // The daemon's helpers run as lp: they must reach the folder and write temp files.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadOther | QFileDevice::ExeOther
                                                | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
        ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("tmp"))).constData(), 01777);

        const QString root = m_dir.path();
        m_socket = dir.filePath(QStringLiteral("cups.sock"));
        writeText(dir.filePath(QStringLiteral("etc/cups-files.conf")),
                  QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/tmp\nStateDir %1/state\n"
                                 "CacheDir %1/cache\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                                 "PageLog %1/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                                 "FileDevice No\nUser lp\nGroup lp\nSystemGroup root\n")
                      .arg(root));
        writeText(dir.filePath(QStringLiteral("etc/cupsd.conf")),
                  QStringLiteral("Listen %1\nLogLevel info\nWebInterface No\nBrowsing No\n"
                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                      .arg(m_socket));

        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        m_daemon.start(QStringLiteral("cupsd"),
                       {QStringLiteral("-f"), QStringLiteral("-c"), dir.filePath(QStringLiteral("etc/cupsd.conf")),
                        QStringLiteral("-s"), dir.filePath(QStringLiteral("etc/cups-files.conf"))});
        if (!m_daemon.waitForStarted(10000)) {
            *why = QStringLiteral("cupsd (package cups) does not start");
            return false;
        }
        QElapsedTimer timer;
        timer.start();
        while (!QFileInfo::exists(m_socket) && timer.elapsed() < 20000 && m_daemon.state() == QProcess::Running)
            QThread::msleep(50);
        if (!QFileInfo::exists(m_socket)) {
            *why = QStringLiteral("cupsd made no socket: ") + QString::fromLocal8Bit(m_daemon.readAll());
            return false;
        }

        m_instance = QStringLiteral("talvextest%1").arg(::getpid());
        m_instanceConfig = QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(m_instance);
        if (!writeText(m_instanceConfig,
                       QStringLiteral("Out %1\nAnonDirName %1\nLabel 0\nTitlePref 1\n").arg(outDir()))) {
            *why = QStringLiteral("cannot write ") + m_instanceConfig;
            return false;
        }
        QString output;
        if (!lp(QStringLiteral("lpadmin"),
                {QStringLiteral("-p"), queue(), QStringLiteral("-E"), QStringLiteral("-v"),
                 QStringLiteral("cups-pdf:/") + m_instance, QStringLiteral("-P"),
                 QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")},
                &output)) {
            *why = QStringLiteral("lpadmin failed (package printer-driver-cups-pdf?): ") + output;
            return false;
        }
        // Qt and every CUPS client of this process talk to our daemon only.
        qputenv("CUPS_SERVER", QFile::encodeName(m_socket));
        return true;
    }

    void stop()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(10000)) {
                m_daemon.kill();
                m_daemon.waitForFinished(5000);
            }
        }
        if (!m_instanceConfig.isEmpty())
            QFile::remove(m_instanceConfig);
    }

    ~PrivateCups() { stop(); }

    QString queue() const { return QStringLiteral("TalvexPdf"); }
    QString outDir() const { return QDir(m_dir.path()).filePath(QStringLiteral("out")); }

    // Runs a CUPS client program against our daemon.
    bool lp(const QString &program, QStringList arguments, QString *output = nullptr) const
    {
        arguments.prepend(m_socket);
        arguments.prepend(QStringLiteral("-h"));
        return readers::runTool(program, arguments, 60000, output);
    }

    // The queue's own default orientation (3 portrait, 4 landscape), as lpoptions reports it.
    QString defaultOrientation() const
    {
        QString output;
        lp(QStringLiteral("lpoptions"), {QStringLiteral("-p"), queue()}, &output);
        static const QRegularExpression orientation(QStringLiteral("orientation-requested=(\\d)"));
        return orientation.match(output).captured(1);
    }

    void setDefaultOrientation(int value) const
    {
        lp(QStringLiteral("lpadmin"), {QStringLiteral("-p"), queue(), QStringLiteral("-o"),
                                       QStringLiteral("orientation-requested-default=%1").arg(value)});
    }

    // Waits for cups-pdf to write the next PDF; empty after a minute.
    QString waitForPdf(const QStringList &before) const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            for (const QString &name : QDir(outDir()).entryList({QStringLiteral("*.pdf")}, QDir::Files)) {
                const QString path = QDir(outDir()).filePath(name);
                // cups-pdf writes the file, then hands it over; wait until its size settles.
                if (!before.contains(name) && QFileInfo(path).size() > 0) {
                    const qint64 size = QFileInfo(path).size();
                    QThread::msleep(300);
                    if (QFileInfo(path).size() == size)
                        return path;
                }
            }
            QThread::msleep(100);
        }
        return {};
    }

    // Jobs the queue ever took, finished ones included.
    int jobCount() const
    {
        QString output;
        lp(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"), queue()},
           &output);
        return int(output.count(QLatin1Char('\n')));
    }

    QStringList pdfs() const { return QDir(outDir()).entryList({QStringLiteral("*.pdf")}, QDir::Files); }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_socket;
    QString m_instance;
    QString m_instanceConfig;
};

// True when the longest dark vertical line (the value axis) lies in the left half and the
// longest dark horizontal line (the distance axis) in the lower half of the ink.
bool axesAtLowerLeft(const QImage &page)
{
    const QRect ink = readers::inkBounds(page);
    const auto dark = [&page](int x, int y) { return qGray(page.pixel(x, y)) < 128; };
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
    return bestColumn < ink.center().x() && bestRow > ink.center().y();
}

class ChartPrintTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        cups = new PrivateCups;
        if (!cups->start(&whyNot)) {
            cups->stop();
        }
    }
    static void TearDownTestSuite()
    {
        delete cups;
        cups = nullptr;
    }

    void SetUp() override
    {
        if (!whyNot.isEmpty()) {
            if (whyNot.startsWith(QStringLiteral("needs root")))
                GTEST_SKIP() << whyNot.toStdString();
            FAIL() << "no private CUPS: " << whyNot.toStdString();
        }
        dialogs::testing::reset();
    }

    std::unique_ptr<TForm8> open()
    {
        auto form = std::make_unique<TForm8>(nullptr, data, [](const QString &) {});
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->chart()->replot();
        return form;
    }

    static QString pdfinfo(const QString &pdf)
    {
        QString output;
        EXPECT_TRUE(readers::runTool(QStringLiteral("pdfinfo"), {pdf}, 60000, &output)) << "pdfinfo (poppler-utils)";
        return output;
    }

    static QImage pdfPicture(const QString &pdf)
    {
        const QString prefix = pdf + QStringLiteral("-page");
        QString output;
        EXPECT_TRUE(readers::runTool(QStringLiteral("pdftoppm"),
                                     {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                      QStringLiteral("-singlefile"), pdf, prefix},
                                     60000, &output))
            << output.toStdString();
        return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    }

    static inline PrivateCups *cups = nullptr;
    static inline QString whyNot;
    const CalculationData data = Calculated(talvex::testing::SecondExample);
};

TEST_F(ChartPrintTest, PrintsOnePageInEachOrientationAndLeavesTheQueueDefaultAlone)
{
    auto form = open();
    auto *printers = form->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    ASSERT_NE(printers, nullptr);
    ASSERT_TRUE(printers->isEnabled());
    EXPECT_EQ(printers->currentText(), cups->queue());

    struct Case
    {
        bool landscape;
        int queueDefault; // the queue's own setting, the opposite of the job's
    };
    for (const Case c : {Case{true, 3}, Case{false, 4}}) {
        SCOPED_TRACE(c.landscape ? "landscape" : "portrait");
        cups->setDefaultOrientation(c.queueDefault);
        ASSERT_EQ(cups->defaultOrientation(), QString::number(c.queueDefault));
        form->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(c.landscape);
        const QStringList before = cups->pdfs();
        dialogs::testing::reset();
        dialogs::testing::queueAnswer(dialogs::Answer::Yes);
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
        ASSERT_EQ(dialogs::testing::shown().size(), 1u);
        EXPECT_EQ(dialogs::testing::shown()[0].text,
                  QStringLiteral("Do you want to proceed printing? No preview available!"));

        const QString pdf = cups->waitForPdf(before);
        ASSERT_FALSE(pdf.isEmpty()) << "cups-pdf wrote no file";
        EXPECT_TRUE(QFileInfo(pdf).fileName().startsWith(QStringLiteral("Chart1"))) << "job name";
        const QString info = pdfinfo(pdf);
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+\\(?Chart1\\)?\\s"))))
            << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b")))) << info.toStdString();

        // The paper stays upright; a landscape job turns the chart on it. The chart's two
        // axis lines meet at its lower left corner, so they tell which way it stands.
        const QImage page = pdfPicture(pdf);
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(axesAtLowerLeft(page), !c.landscape);

        // The chart fills the page less 15 % on every side, red curve included.
        const QRect ink = readers::inkBounds(page);
        ASSERT_TRUE(ink.isValid());
        const double slack = 0.02;
        EXPECT_GE(ink.left(), page.width() * (0.15 - slack));
        EXPECT_LE(ink.right(), page.width() * (0.85 + slack));
        EXPECT_GE(ink.top(), page.height() * (0.15 - slack));
        EXPECT_LE(ink.bottom(), page.height() * (0.85 + slack));
        EXPECT_GE(ink.width(), page.width() * 0.6) << "the chart fills the width between the margins";
        EXPECT_GE(ink.height(), page.height() * 0.6) << "and the height";
        bool red = false;
        for (int y = ink.top(); y <= ink.bottom() && !red; ++y)
            for (int x = ink.left(); x <= ink.right() && !red; ++x)
                red = readers::isReddish(page.pixel(x, y));
        EXPECT_TRUE(red) << "the red curve is printed";

        EXPECT_EQ(cups->defaultOrientation(), QString::number(c.queueDefault))
            << "the queue's own setting is untouched";
    }
}

TEST_F(ChartPrintTest, NoJobUnlessTheUserAgrees)
{
    auto form = open();
    const QStringList before = cups->pdfs();
    const int jobsBefore = cups->jobCount();
    for (dialogs::Answer answer : {dialogs::Answer::No, dialogs::Answer::Closed}) {
        dialogs::testing::queueAnswer(answer);
        form->Button2Click();
    }
    EXPECT_EQ(cups->jobCount(), jobsBefore);
    EXPECT_EQ(cups->pdfs(), before);
}

TEST_F(ChartPrintTest, AStoppedOrVanishedPrinterIsReportedAndNothingIsPrinted)
{
    auto form = open();
    const QStringList before = cups->pdfs();

    ASSERT_TRUE(cups->lp(QStringLiteral("cupsdisable"), {cups->queue()}));
    dialogs::testing::queueAnswer(dialogs::Answer::Yes);
    try {
        form->Button2Click();
        ADD_FAILURE() << "no error for a stopped printer";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("Cannot print on TalvexPdf"), std::string::npos) << error.what();
    }
    ASSERT_TRUE(cups->lp(QStringLiteral("cupsenable"), {cups->queue()}));

    // Chosen in the list, gone before printing.
    auto *printers = form->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    printers->addItem(QStringLiteral("NoSuchPrinter"));
    printers->setCurrentIndex(printers->count() - 1);
    dialogs::testing::queueAnswer(dialogs::Answer::Yes);
    EXPECT_THROW(form->Button2Click(), std::runtime_error);

    QThread::msleep(500);
    EXPECT_EQ(cups->pdfs(), before);
}

} // namespace
} // namespace talvex
