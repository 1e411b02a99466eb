// The program as a user meets it: started on a real X server under a real window manager
// (Xvfb and openbox) and driven by real key presses and clicks through xdotool. What it
// did is read back from outside: its exit status, the files it wrote, the windows it
// showed and what they ask of the window manager, the clipboard and the screen.
#include "tests/e2e/desktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace talvex::e2e {
namespace {

using namespace std::chrono_literals;

// The main window's client area below its menu bar, as its form lays it out.
constexpr int FormHeight = 404;
constexpr QPoint CommandPanel(512, 0);
const QString GraphTitle = QStringLiteral("Graphical representations of the data");
// The size of the map of the first example with MAC 0.005, drawn at one metre per pixel.
constexpr QSize FirstExampleStrictMapSize(9310, 2210);

// The first worked example, field by field in tab order.
const char *const FirstExample[] = {"0.05", "50", "2", "100", "20", "10", "1", "200", "1", "3"};
const char *const ValueNames[] = {"val_MAC", "val_H",  "val_D", "val_dT", "val_M",
                                  "val_W0",  "val_Xf", "val_A", "val_F",  "val_U"};

class DesktopTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        desktop = new Desktop;
        if (desktop->startServer(&noServer))
            desktop->startWindowManager(&noWindowManager);
    }
    static void TearDownTestSuite()
    {
        delete desktop;
        desktop = nullptr;
    }

    void SetUp() override
    {
        if (!noServer.isEmpty())
            GTEST_SKIP() << "No X server can be started here: " << noServer.toStdString();
        ASSERT_TRUE(noWindowManager.isEmpty()) << noWindowManager.toStdString();
        ASSERT_TRUE(home.isValid());
    }

    void TearDown() override
    {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(5000);
        }
    }

    // Starts the program in the throwaway home (its current folder too) and waits for
    // its main window.
    void startProgram()
    {
        mainWindow.clear(); // a window of an earlier run is never taken for this one's
        program = std::make_unique<QProcess>();
        program->setProgram(QStringLiteral(TALVEX_PROGRAM));
        program->setWorkingDirectory(home.path());
        program->setProcessEnvironment(desktop->programEnvironment(home.path()));
        program->setProcessChannelMode(QProcess::ForwardedChannels);
        program->start();
        ASSERT_TRUE(program->waitForStarted(20000));
        ASSERT_TRUE(waitUntil([this] {
            const QStringList windows = desktop->windowsOf(program->processId());
            for (const QString &window : windows) {
                if (desktop->windowName(window).startsWith(QStringLiteral("Talvex ")))
                    mainWindow = window;
            }
            return !mainWindow.isEmpty();
        })) << "the main window appears";
        desktop->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), mainWindow});
        ASSERT_TRUE(desktop->waitForFocus(mainWindow));
    }

    // The exit status once the program has ended, -1 if it did not end.
    int exitStatus()
    {
        if (!program->waitForFinished(20000) || program->exitStatus() != QProcess::NormalExit)
            return -1;
        return program->exitCode();
    }

    QStringList windows() const { return desktop->windowsOf(program->processId()); }

    // Waits for a window of the program that is not in `before`, optionally one whose
    // title begins with `title`; empty when none comes.
    QString newWindow(const QStringList &before, const QString &title = {}) const
    {
        QString found;
        waitUntil([&] {
            for (const QString &window : windows()) {
                if (!before.contains(window) && desktop->windowName(window).startsWith(title))
                    found = window;
            }
            return !found.isEmpty();
        });
        // Keys typed next go to it: wait until the window manager has focused it.
        if (!found.isEmpty())
            desktop->waitForFocus(found);
        return found;
    }

    // Waits until `window` has closed and the focus has gone back to a window of the
    // program.
    bool gone(const QString &window) const
    {
        if (!waitUntil([&] { return !windows().contains(window); }, 10s))
            return false;
        waitUntil([&] { return windows().contains(desktop->xdotool({QStringLiteral("getactivewindow")})); }, 5s);
        QThread::msleep(100);
        return true;
    }

    // A point of the main window's form, below the menu bar.
    QPoint inForm(QPoint point) const
    {
        const QRect main = desktop->geometry(mainWindow);
        return main.topLeft() + QPoint(0, main.height() - FormHeight) + point;
    }
    // The centre of a command button of the right-hand panel, by its place in the form.
    QPoint commandButton(int top) const { return inForm(CommandPanel + QPoint(8 + 52, top + 11)); }

    void saveProject(const QString &name)
    {
        const QStringList before = windows();
        desktop->key(QStringLiteral("alt+f"));
        desktop->key(QStringLiteral("s"));
        const QString dialog = newWindow(before, QStringLiteral("Save Project"));
        ASSERT_FALSE(dialog.isEmpty()) << "the save dialog opens";
        desktop->type(name); // the proposed name is selected: typing replaces it
        desktop->key(QStringLiteral("Return"));
        ASSERT_TRUE(gone(dialog));
    }

    // The texts saved under a project, in field order, read as INI text.
    QStringList savedValues(const QString &project) const
    {
        QSettings file(home.filePath(QStringLiteral("talvex.PRJ")), QSettings::IniFormat);
        file.beginGroup(project);
        QStringList values;
        for (const char *name : ValueNames)
            values << file.value(QString::fromLatin1(name), QStringLiteral("<missing>")).toString();
        return values;
    }

    static QStringList texts(const char *const (&values)[10])
    {
        QStringList list;
        for (const char *value : values)
            list << QString::fromLatin1(value);
        return list;
    }

    // Types the first example the way a user does: each value, then Enter, which moves
    // on to the next field and in the last one calculates.
    void typeFirstExampleAndCalculate()
    {
        for (const char *value : FirstExample) {
            desktop->type(QString::fromLatin1(value));
            desktop->key(QStringLiteral("Return"));
            QThread::msleep(150); // the focus moves on once the key is handled
        }
    }

    // Types the first example with another MAC and calculates with Enter.
    void typeExampleWithMacAndCalculate(const QString &mac)
    {
        desktop->type(mac);
        desktop->key(QStringLiteral("Return"));
        QThread::msleep(150);
        for (std::size_t i = 1; i < std::size(FirstExample); ++i) {
            desktop->type(QString::fromLatin1(FirstExample[i]));
            desktop->key(QStringLiteral("Return"));
            QThread::msleep(150);
        }
    }

    // Alt+F4 to `window` as the window manager delivers it, with the window active.
    void closeByWindowManager(const QString &window) const
    {
        desktop->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        desktop->waitForFocus(window);
        desktop->key(QStringLiteral("alt+F4"));
    }

    // Calculates the first example with MAC 0.005 (a long profile and the largest map of
    // the examples), opens the graph window and draws the map; the graph window's area.
    QRect openGraphWithPlottedMap()
    {
        typeExampleWithMacAndCalculate(QStringLiteral("0.005"));
        const QStringList before = windows();
        desktop->click(commandButton(108));
        graphWindow = newWindow(before, GraphTitle);
        EXPECT_FALSE(graphWindow.isEmpty()) << "the graph window opens";
        const QRect area = desktop->geometry(graphWindow);
        desktop->click(area.topLeft() + QPoint(150 + 100, 132 + 12)); // "Plot now!"
        return area;
    }

    // Chooses `path` in "Save plot"'s dialog and lets the save begin with the program
    // slowed down, so that it lasts long enough to be watched.
    std::unique_ptr<Slowdown> startMapSave(const QRect &graph, const QString &path)
    {
        const QStringList before = windows();
        QString dialog;
        // "Save plot" is enabled once the map is drawn, which takes a while here.
        waitUntil(
            [&] {
                desktop->click(graph.topLeft() + QPoint(6 + 62, 132 + 12));
                dialog = newWindow(before, QStringLiteral("Save chart"));
                return !dialog.isEmpty();
            },
            120s);
        EXPECT_FALSE(dialog.isEmpty()) << "the save dialog opens";
        desktop->key(QStringLiteral("ctrl+a"));
        desktop->type(path);
        auto slow = std::make_unique<Slowdown>(program->processId());
        desktop->key(QStringLiteral("Return"));
        return slow;
    }

    // Once the program's progress box titled `title` shows, sends a close with `sendClose`
    // while the program, slowed down by `slow`, is held still, so that the work cannot end
    // meanwhile. True when the box then takes the line that says the window closes when
    // the work is done (the box grows by it), which it does only for a close heard during
    // the work, while every window of `waiting` is still there.
    bool closeHeardDuringWork(const QString &title, Slowdown &slow, const std::function<void()> &sendClose,
                              const QStringList &waiting) const
    {
        QString box;
        waitUntil([&] {
            for (const QString &window : windows()) {
                if (desktop->windowName(window) == title)
                    box = window;
            }
            return !box.isEmpty();
        });
        if (box.isEmpty()) {
            ADD_FAILURE() << "the progress box shows before the close is sent";
            return false;
        }
        slow.hold();
        const int height = desktop->geometry(box).height();
        sendClose();
        QThread::msleep(200); // the window manager passes the request on
        slow.release();
        return waitUntil(
            [&] {
                const bool grown = desktop->geometry(box).height() > height;
                // One look at the windows: while the box shows, the work goes on.
                const QStringList now = windows();
                return grown && now.contains(box)
                       && std::all_of(waiting.begin(), waiting.end(),
                                      [&](const QString &window) { return now.contains(window); });
            },
            10s);
    }

    // Chooses `path` in the save dialog that `button` opens and waits for the file.
    void saveThroughDialog(QPoint button, const QString &path)
    {
        const QStringList before = windows();
        QString dialog;
        // "Save plot" is enabled only once the map is drawn: press it until it answers.
        waitUntil([&] {
            desktop->click(button);
            dialog = newWindow(before, QStringLiteral("Save chart"));
            return !dialog.isEmpty();
        });
        ASSERT_FALSE(dialog.isEmpty()) << "the save dialog opens";
        desktop->key(QStringLiteral("ctrl+a"));
        desktop->type(path);
        desktop->key(QStringLiteral("Return"));
        ASSERT_TRUE(gone(dialog));
        ASSERT_TRUE(waitUntil([&] { return !QImage(path).isNull(); })) << path.toStdString();
    }

    static inline Desktop *desktop = nullptr;
    static inline QString noServer;
    static inline QString noWindowManager;

    QTemporaryDir home;
    std::unique_ptr<QProcess> program;
    QString mainWindow;
    QString graphWindow;
};

// Where `part` stands in `whole` pixel for pixel, searched within `area` of top-left
// corners; a null point when nowhere.
std::optional<QPoint> findExactly(const QImage &whole, const QImage &part, const QRect &area)
{
    const QImage big = whole.convertToFormat(QImage::Format_RGB32);
    const QImage small = part.convertToFormat(QImage::Format_RGB32);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (x + small.width() > big.width() || y + small.height() > big.height())
                continue;
            bool same = true;
            for (int row = 0; row < small.height() && same; ++row)
                same = std::equal(reinterpret_cast<const QRgb *>(small.constScanLine(row)),
                                  reinterpret_cast<const QRgb *>(small.constScanLine(row)) + small.width(),
                                  reinterpret_cast<const QRgb *>(big.constScanLine(y + row)) + x);
            if (same)
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

// The centre of the pure red pixels of an image (the field view's mark of the largest
// value); a null point when there are none.
std::optional<QPoint> RedMark(const QImage &image)
{
    QPoint sum;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60) {
                sum += QPoint(x, y);
                ++count;
            }
        }
    }
    if (count == 0)
        return std::nullopt;
    return sum / count;
}

// How many pixels of an image have the colour of the site window's out-of-date banner.
int BannerPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == qRgb(0xff, 0xf2, 0xb3))
                ++count;
        }
    }
    return count;
}

// The values of every band of a GeoTIFF as GDAL's gdal_translate prints them.
QStringList RasterValues(const Desktop &desktop, const QString &tif)
{
    QStringList values;
    for (int band = 1; band <= 4; ++band) {
        const QString text =
            desktop.tool(QStringLiteral("gdal_translate"),
                         {QStringLiteral("-q"), QStringLiteral("-of"), QStringLiteral("XYZ"), QStringLiteral("-b"),
                          QString::number(band), tif, QStringLiteral("/vsistdout/")});
        for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            values << line.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(2);
    }
    return values;
}

// The level of every isoline as ogrinfo lists them.
QStringList IsolineLevels(const Desktop &desktop, const QString &file)
{
    const QString text = desktop.tool(QStringLiteral("ogrinfo"),
                                      {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-geom=NO"), file});
    QStringList levels;
    const QRegularExpression level(QStringLiteral("level \\(Real\\) = ([0-9.]+)"));
    for (auto it = level.globalMatch(text); it.hasNext();)
        levels << it.next().captured(1);
    return levels;
}

// A site judged at named places: control points imported through the Site menu, the one
// that fails its criterion marked in red in the field, and the site report naming it.
TEST_F(DesktopTest, AControlPointThatFailsIsMarkedInTheFieldAndNamedInTheReport)
{
    const QString dir = home.path() + QLatin1Char('/');
    const auto write = [](const QString &path, const char *text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // One kiln whose NO2 reaches 1.7 MAC where the house stands; the school lies far off.
    write(dir + QStringLiteral("kiln.csv"), "name,substance,lon,lat,MAC,H,D,dT,M,W0,A,F\n"
                                            "Kiln,NO2,14.4301,50.0912,0.2,30,1,20,5,5,200,1\n");
    write(dir + QStringLiteral("points.csv"), "name,kind,x,y\n"
                                              "House,residential,459072,5548864\n"
                                              "School,medical,461500,5551500\n");
    startProgram();
    QStringList before = windows();
    desktop->key(QStringLiteral("alt+f"));
    desktop->key(QStringLiteral("t"));
    const QString site = newWindow(before, QStringLiteral("Untitled - Site"));
    ASSERT_FALSE(site.isEmpty());

    // Site > Import sources…, then Site > Import control points…, each through its dialog.
    const auto import = [&](const char *keys, const char *dialogTitle, const QString &path) {
        const QStringList open = windows();
        desktop->key(QStringLiteral("alt+i"));
        desktop->key(QString::fromLatin1(keys));
        const QString dialog = newWindow(open, QString::fromLatin1(dialogTitle));
        ASSERT_FALSE(dialog.isEmpty()) << dialogTitle;
        desktop->key(QStringLiteral("ctrl+a"));
        desktop->type(path);
        desktop->key(QStringLiteral("Return"));
        ASSERT_TRUE(gone(dialog));
    };
    import("i", "Import sources", dir + QStringLiteral("kiln.csv"));
    import("p", "Import control points", dir + QStringLiteral("points.csv"));
    desktop->key(QStringLiteral("F9"));

    // The failed point's red diamond and ring, a red no isoline or cross has.
    const auto failMarkPixels = [&] {
        const QImage shown = desktop->screenshot(site);
        int count = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x)
                count += shown.pixel(x, y) == qRgb(220, 0, 0) ? 1 : 0;
        }
        return count;
    };
    EXPECT_TRUE(waitUntil([&] { return failMarkPixels() > 20; }, 120s)) << "the house is marked as failing";

    // Save > Report: the checks name the house and leave out the school.
    const QStringList open = windows();
    desktop->key(QStringLiteral("alt+v"));
    desktop->key(QStringLiteral("r"));
    // The title block's details come first; Enter takes them as they are.
    const QString details = newWindow(open, QStringLiteral("Report"));
    ASSERT_FALSE(details.isEmpty()) << "the report's details";
    desktop->key(QStringLiteral("Return"));
    const QString dialog = newWindow(open, QStringLiteral("Save the site report"));
    ASSERT_FALSE(dialog.isEmpty());
    const QString report = dir + QStringLiteral("points.pdf");
    desktop->key(QStringLiteral("ctrl+a"));
    desktop->type(report);
    desktop->key(QStringLiteral("Return"));
    ASSERT_TRUE(gone(dialog));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(report).size() > 0; }, 60s));
    const QString text = desktop->tool(QStringLiteral("pdftotext"), {report, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Checks of the control points"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("House (residential) at (459072, 5548864) fails in NO2")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("School (medical) at"))) << text.toStdString();
}

} // namespace

TEST_F(DesktopTest, FirstExampleByKeyboardThroughCalculateGraphMapAndClose)
{
    startProgram();
    // The fields' "0" is replaced by what is typed, from the first key on.
    typeFirstExampleAndCalculate();
    QThread::msleep(300);
    for (const QString &window : windows())
        EXPECT_NE(desktop->windowName(window), QStringLiteral("Error")) << "no validation message";
    saveProject(QStringLiteral("first"));
    EXPECT_EQ(savedValues(QStringLiteral("first")), texts(FirstExample));

    // "Switch to graph" opens the graph window over the whole screen.
    QStringList before = windows();
    desktop->click(commandButton(108));
    const QString graph = newWindow(before, GraphTitle);
    ASSERT_FALSE(graph.isEmpty()) << "the graph window opens";
    const QRect area = desktop->geometry(graph);

    // The chart saved as a bitmap is the chart the screen shows, pixel for pixel.
    const QString chartPath = home.filePath(QStringLiteral("chart.bmp"));
    saveThroughDialog(area.topLeft() + QPoint(6 + 62, 106 + 12), chartPath);
    QThread::msleep(300); // the file dialog's trace has left the screen
    const QImage chart(chartPath);
    const QImage screen = desktop->screenshot(graph);
    ASSERT_FALSE(screen.isNull());
    const auto at = findExactly(screen, chart, QRect(0, 150, 12, 120));
    EXPECT_TRUE(at.has_value()) << "the saved chart is found as it is on the screen";

    // "Plot now!" draws the map; "Save plot" writes it at its full size.
    desktop->click(area.topLeft() + QPoint(150 + 100, 132 + 12));
    const QString mapPath = home.filePath(QStringLiteral("map.bmp"));
    saveThroughDialog(area.topLeft() + QPoint(6 + 62, 132 + 12), mapPath);
    EXPECT_EQ(QImage(mapPath).size(), QSize(2300, 430));

    // "Close graphics", then "Close": the program ends with status 0.
    desktop->click(area.topLeft() + QPoint(area.width() - 10 - 111 + 55, 6 + 16));
    ASSERT_TRUE(gone(graph));
    desktop->click(commandButton(330));
    EXPECT_EQ(exitStatus(), 0);
}

TEST_F(DesktopTest, ACloseDuringASaveWaitsForItAndThenCloses)
{
    startProgram();
    const QRect graph = openGraphWithPlottedMap();

    // While the map is written, the window manager asks the graph window to close. It
    // stays until the map is written, then closes.
    const QString mapPath = home.filePath(QStringLiteral("map.bmp"));
    {
        const std::unique_ptr<Slowdown> slow = startMapSave(graph, mapPath);
        EXPECT_TRUE(closeHeardDuringWork(QStringLiteral("Save plot"), *slow, [&] { closeByWindowManager(graphWindow); },
                                         {graphWindow}))
            << "the close came during the save, was heard then, and the window waits for the save";
    }
    ASSERT_TRUE(gone(graphWindow)) << "the close was carried out after the save";
    EXPECT_EQ(QImage(mapPath).size(), FirstExampleStrictMapSize) << "the map was written whole";

    // "Save report...": the main window closed while the report is written ends the
    // program once the report is complete.
    const QString reportPath = home.filePath(QStringLiteral("report.pdf"));
    QStringList before = windows();
    desktop->key(QStringLiteral("alt+f"));
    desktop->key(QStringLiteral("r"));
    // The title block's details come first; Enter takes them as they are.
    const QString details = newWindow(before, QStringLiteral("Report"));
    ASSERT_FALSE(details.isEmpty()) << "the report's details";
    desktop->key(QStringLiteral("Return"));
    const QString dialog = newWindow(before, QStringLiteral("Save report"));
    ASSERT_FALSE(dialog.isEmpty()) << "the report's save dialog";
    desktop->key(QStringLiteral("ctrl+a"));
    desktop->type(reportPath);
    {
        Slowdown slow(program->processId());
        desktop->key(QStringLiteral("Return"));
        EXPECT_TRUE(closeHeardDuringWork(QStringLiteral("Report"), slow, [&] { closeByWindowManager(mainWindow); },
                                         {mainWindow}))
            << "the close came while the report was written, was heard then, and the window waits for it";
    }
    EXPECT_EQ(exitStatus(), 0) << "the close was carried out after the report";
    QFile report(reportPath);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QByteArray pdf = report.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF") && pdf.trimmed().endsWith("%%EOF")) << "the report was written whole";
}

TEST_F(DesktopTest, ACloseOfTheMainWindowDuringAMapSaveClosesBothWindowsAfterIt)
{
    startProgram();
    const QRect graph = openGraphWithPlottedMap();

    // The graph window is modal over the main window, so the window manager gives it the
    // focus instead of the main window: the close comes as a task bar sends it.
    const QString mapPath = home.filePath(QStringLiteral("map.bmp"));
    {
        const std::unique_ptr<Slowdown> slow = startMapSave(graph, mapPath);
        EXPECT_TRUE(closeHeardDuringWork(QStringLiteral("Save plot"), *slow, [&] { desktop->requestClose(mainWindow); },
                                         {graphWindow, mainWindow}))
            << "the graph window's box says it closes when the save is done, and both windows wait for it";
    }
    EXPECT_EQ(exitStatus(), 0) << "the graph window and then the main window closed after the save";
    EXPECT_EQ(QImage(mapPath).size(), FirstExampleStrictMapSize) << "the map was written whole";
}

TEST_F(DesktopTest, TypingAfterAValidationMessageReplacesTheFirstField)
{
    startProgram();
    const QStringList before = windows();
    desktop->click(commandButton(80)); // "Calculate" with every field at 0
    const QString message = newWindow(before, QStringLiteral("Error"));
    ASSERT_FALSE(message.isEmpty()) << "the validation message";
    desktop->key(QStringLiteral("Return"));
    ASSERT_TRUE(gone(message));
    QThread::msleep(300);
    desktop->type(QStringLiteral("0.05"));
    saveProject(QStringLiteral("after message"));
    EXPECT_EQ(savedValues(QStringLiteral("after message")).front(), QStringLiteral("0.05"));
    desktop->click(commandButton(330));
    EXPECT_EQ(exitStatus(), 0);
}

TEST_F(DesktopTest, ProjectsAreSavedOpenedAndRestoredAtTheNextStart)
{
    QFile file(home.filePath(QStringLiteral("talvex.PRJ")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[alpha]\r\nval_MAC=0.05\r\nval_H=50\r\nval_D=2\r\nval_dT=100\r\nval_M=20\r\nval_W0=10\r\nval_Xf=1\r\n"
               "val_A=200\r\nval_F=1\r\nval_U=3\r\n"
               "[beta]\r\nval_MAC=0.1\r\nval_H=30\r\nval_D=1\r\nval_dT=20\r\nval_M=5\r\nval_W0=5\r\nval_Xf=1\r\n"
               "val_A=200\r\nval_F=2\r\nval_U=5\r\n");
    file.close();
    const QStringList beta = {QStringLiteral("0.1"), QStringLiteral("30"), QStringLiteral("1"), QStringLiteral("20"),
                              QStringLiteral("5"),   QStringLiteral("5"),  QStringLiteral("1"), QStringLiteral("200"),
                              QStringLiteral("2"),   QStringLiteral("5")};

    startProgram();
    const QStringList before = windows();
    desktop->key(QStringLiteral("alt+f"));
    desktop->key(QStringLiteral("o"));
    const QString dialog = newWindow(before, QStringLiteral("Open Project"));
    ASSERT_FALSE(dialog.isEmpty()) << "the open dialog";
    desktop->key(QStringLiteral("Down"));
    desktop->key(QStringLiteral("Down"));
    desktop->key(QStringLiteral("Return")); // loads "beta"
    ASSERT_TRUE(gone(dialog));
    saveProject(QStringLiteral("copy"));
    EXPECT_EQ(savedValues(QStringLiteral("copy")), beta);
    desktop->key(QStringLiteral("alt+F4"));
    EXPECT_EQ(exitStatus(), 0);

    // The project opened last comes back at the next start.
    startProgram();
    saveProject(QStringLiteral("again"));
    EXPECT_EQ(savedValues(QStringLiteral("again")), beta);
    desktop->key(QStringLiteral("alt+F4"));
    EXPECT_EQ(exitStatus(), 0);
}

TEST_F(DesktopTest, InformationDialogAsksForNoButtonsAndEveryWayOutActsAsOk)
{
    startProgram();
    const auto openAbout = [this] {
        const QStringList before = windows();
        desktop->key(QStringLiteral("alt+h"));
        desktop->key(QStringLiteral("a"));
        return newWindow(before);
    };

    QString dialog = openAbout();
    ASSERT_FALSE(dialog.isEmpty()) << "the information dialog";
    EXPECT_TRUE(desktop->property(dialog, QStringLiteral("_NET_WM_WINDOW_TYPE"))
                    .startsWith(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")));
    // Motif hints: functions and decorations given; move only; border and title.
    EXPECT_EQ(desktop->property(dialog, QStringLiteral("_MOTIF_WM_HINTS")), QStringLiteral("0x3, 0x4, 0xa, 0x0, 0x0"));

    desktop->key(QStringLiteral("Escape"));
    QThread::msleep(300);
    EXPECT_TRUE(windows().contains(dialog)) << "Esc does not close it";
    desktop->key(QStringLiteral("alt+F4"));
    EXPECT_TRUE(gone(dialog)) << "Alt+F4 acts as OK";

    // Minimised by the window manager, the dialog and the main window come back.
    dialog = openAbout();
    ASSERT_FALSE(dialog.isEmpty());
    desktop->xdotool({QStringLiteral("windowminimize"), dialog});
    QThread::msleep(300);
    EXPECT_TRUE(waitUntil([&] { return !desktop->isIconic(dialog) && !desktop->isIconic(mainWindow); }, 10s));
    EXPECT_TRUE(windows().contains(dialog));

    // Where the window manager still draws a close button, it acts as OK.
    const QStringList extents =
        desktop->property(dialog, QStringLiteral("_NET_FRAME_EXTENTS")).split(QStringLiteral(", "));
    ASSERT_EQ(extents.size(), 4);
    if (desktop->property(dialog, QStringLiteral("_NET_WM_ALLOWED_ACTIONS")).contains(QStringLiteral("ACTION_CLOSE"))) {
        const QRect area = desktop->geometry(dialog);
        desktop->click(QPoint(area.right() + extents[1].toInt() - 14, area.top() - extents[2].toInt() / 2));
        EXPECT_TRUE(gone(dialog)) << "the window manager's close button";
        dialog = openAbout();
        ASSERT_FALSE(dialog.isEmpty());
    }

    desktop->key(QStringLiteral("Return"));
    EXPECT_TRUE(gone(dialog)) << "Enter";
    dialog = openAbout();
    ASSERT_FALSE(dialog.isEmpty());
    const QRect area = desktop->geometry(dialog);
    desktop->click(area.topLeft() + QPoint(area.width() / 2, area.height() - 20)); // OK
    EXPECT_TRUE(gone(dialog)) << "OK";

    desktop->key(QStringLiteral("alt+f"));
    desktop->key(QStringLiteral("x")); // "Exit"
    EXPECT_EQ(exitStatus(), 0);
}

TEST_F(DesktopTest, ALinkOpensOnAReleaseWhereverThePressWasAndOffersItsAddress)
{
    startProgram();
    const struct
    {
        const char *how;
        bool pressOnOk;
        double linkAt; // where along the dialog's width the link stands
        int button;
        const char *address;
    } cases[] = {
        {"pressed on OK, released on the home page link", true, 0.1, 1, "https://www.example.org/talvex/"},
        {"right-click on the mail link", false, 0.7, 3, "author@example.org"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        QStringList before = windows();
        desktop->key(QStringLiteral("alt+h"));
        desktop->key(QStringLiteral("a"));
        const QString dialog = newWindow(before);
        ASSERT_FALSE(dialog.isEmpty());
        const QRect area = desktop->geometry(dialog);
        const QPoint link = area.topLeft() + QPoint(int(area.width() * c.linkAt), area.height() - 20);
        before = windows();
        desktop->press(c.pressOnOk ? area.topLeft() + QPoint(area.width() / 2, area.height() - 20) : link, c.button);
        desktop->release(link, c.button);
        // No browser or mail program here: the address is offered to copy.
        const QString message = newWindow(before);
        ASSERT_FALSE(message.isEmpty()) << "the link was opened and said it could not be";
        EXPECT_TRUE(windows().contains(dialog)) << "OK was not clicked";
        desktop->key(QStringLiteral("alt+c")); // "Copy"
        ASSERT_TRUE(gone(message));
        EXPECT_EQ(desktop->clipboard(), QString::fromLatin1(c.address));
        desktop->key(QStringLiteral("Return"));
        ASSERT_TRUE(gone(dialog));
    }
    desktop->click(commandButton(330));
    EXPECT_EQ(exitStatus(), 0);
}

TEST_F(DesktopTest, AnErrorMessageGivesItsPathWholeToTheClipboard)
{
    startProgram();
    const QStringList before = windows();
    desktop->key(QStringLiteral("alt+f"));
    desktop->key(QStringLiteral("s"));
    const QString dialog = newWindow(before, QStringLiteral("Save Project"));
    ASSERT_FALSE(dialog.isEmpty());
    desktop->key(QStringLiteral("BackSpace")); // an empty name cannot be stored
    const QStringList withDialog = windows();
    desktop->key(QStringLiteral("Return"));
    const QString message = newWindow(withDialog);
    ASSERT_FALSE(message.isEmpty()) << "the error message";
    desktop->key(QStringLiteral("ctrl+c"));
    const QString copied = desktop->clipboard();
    EXPECT_TRUE(copied.contains(QStringLiteral("./talvex.PRJ"))) << copied.toStdString();
    EXPECT_FALSE(copied.contains(QChar(0x2060))) << "copied as written";
    desktop->key(QStringLiteral("Return"));
    ASSERT_TRUE(gone(message));
    desktop->key(QStringLiteral("Escape"));
    desktop->key(QStringLiteral("alt+F4"));
    EXPECT_EQ(exitStatus(), 0);
}

TEST_F(DesktopTest, TheExampleSiteIsCalculatedExaminedSavedAndReopenedAsTheBatchToolWritesIt)
{
    startProgram();
    QStringList before = windows();
    desktop->key(QStringLiteral("alt+f"));
    desktop->key(QStringLiteral("t"));
    const QString site = newWindow(before, QStringLiteral("Untitled - Site"));
    ASSERT_FALSE(site.isEmpty()) << "File > Site… opens the site window";
    const auto title = [&] { return desktop->windowName(site); };

    // Site > Open the example site, then Calculate (F9).
    desktop->key(QStringLiteral("alt+i"));
    desktop->key(QStringLiteral("x"));
    ASSERT_TRUE(waitUntil([&] { return title() == QStringLiteral("Example site - Site"); })) << title().toStdString();
    desktop->key(QStringLiteral("F9"));

    // The field shows with the largest value marked; a click there lists each source's
    // contribution, which the table copies.
    std::optional<QPoint> mark;
    ASSERT_TRUE(waitUntil([&] { return (mark = RedMark(desktop->screenshot(site))).has_value(); }, 120s))
        << "the field with its largest value appears";
    desktop->click(desktop->geometry(site).topLeft() + *mark);
    QThread::msleep(300);
    desktop->key(QStringLiteral("Tab")); // on to the contributions
    desktop->key(QStringLiteral("ctrl+a"));
    desktop->key(QStringLiteral("ctrl+c"));
    QString copied;
    EXPECT_TRUE(
        waitUntil([&] { return (copied = desktop->clipboard()).contains(QStringLiteral("Boiler house B1")); }, 5s))
        << copied.toStdString();

    // Save > Field, Isolines, Picture and Report, each through its file dialog.
    const auto saveAs = [&](const char *keys, const char *dialogTitle, const QString &path, const QString &written,
                            bool describedFirst = false) {
        const QStringList open = windows();
        desktop->key(QStringLiteral("alt+v"));
        desktop->key(QString::fromLatin1(keys));
        if (describedFirst) {
            // The report's title block first: taken as proposed.
            const QString details = newWindow(open, QStringLiteral("Report"));
            ASSERT_FALSE(details.isEmpty()) << "the report's details";
            desktop->key(QStringLiteral("Return"));
            ASSERT_TRUE(gone(details));
        }
        const QString dialog = newWindow(open, QString::fromLatin1(dialogTitle));
        ASSERT_FALSE(dialog.isEmpty()) << dialogTitle;
        desktop->key(QStringLiteral("ctrl+a"));
        desktop->type(path);
        desktop->key(QStringLiteral("Return"));
        ASSERT_TRUE(gone(dialog));
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(written).size() > 0; }, 60s)) << written.toStdString();
    };
    const QString dir = home.path() + QLatin1Char('/');
    saveAs("f", "Save the field", dir + QStringLiteral("window.tif"), dir + QStringLiteral("window_SO2_NO2.tif"));
    saveAs("i", "Save the isolines", dir + QStringLiteral("window.gpkg"), dir + QStringLiteral("window_SO2_NO2.gpkg"));
    saveAs("p", "Save the picture", dir + QStringLiteral("window.png"), dir + QStringLiteral("window_SO2_NO2.png"));
    saveAs("r", "Save the site report", dir + QStringLiteral("window.pdf"), dir + QStringLiteral("window.pdf"), true);

    // Site > Save As… under a name of our own; New; Open… brings it back.
    const QString saved = dir + QStringLiteral("plant.gpkg");
    before = windows();
    desktop->key(QStringLiteral("alt+i"));
    desktop->key(QStringLiteral("a"));
    QString dialog = newWindow(before, QStringLiteral("Save site"));
    ASSERT_FALSE(dialog.isEmpty());
    desktop->key(QStringLiteral("ctrl+a"));
    desktop->type(saved);
    desktop->key(QStringLiteral("Return"));
    ASSERT_TRUE(gone(dialog));
    ASSERT_TRUE(waitUntil([&] { return title() == QStringLiteral("plant.gpkg - Site"); })) << title().toStdString();
    desktop->key(QStringLiteral("alt+i"));
    desktop->key(QStringLiteral("n"));
    ASSERT_TRUE(waitUntil([&] { return title() == QStringLiteral("Untitled - Site"); })) << title().toStdString();
    before = windows();
    desktop->key(QStringLiteral("alt+i"));
    desktop->key(QStringLiteral("o"));
    dialog = newWindow(before, QStringLiteral("Open site"));
    ASSERT_FALSE(dialog.isEmpty());
    desktop->key(QStringLiteral("ctrl+a"));
    desktop->type(saved);
    desktop->key(QStringLiteral("Return"));
    ASSERT_TRUE(gone(dialog));
    EXPECT_TRUE(waitUntil([&] { return title() == QStringLiteral("plant.gpkg - Site"); })) << title().toStdString();

    // The batch tool given the saved site writes the same files.
    const QString batchOut =
        desktop->tool(QStringLiteral(TALVEX_BATCH),
                      {QStringLiteral("--site"), saved, QStringLiteral("--field"), dir + QStringLiteral("batch.tif"),
                       QStringLiteral("--isolines"), dir + QStringLiteral("batch.gpkg"), QStringLiteral("--site-map"),
                       dir + QStringLiteral("batch.png")});
    for (const char *layer : {"SO2", "NO2", "dust", "SO2_NO2"}) {
        SCOPED_TRACE(layer);
        const auto file = [&](const char *stem, const char *extension) -> QString {
            return dir + QLatin1String(stem) + QLatin1Char('_') + QLatin1String(layer) + QLatin1Char('.')
                   + QLatin1String(extension);
        };
        const QStringList ours = RasterValues(*desktop, file("window", "tif"));
        EXPECT_FALSE(ours.isEmpty());
        EXPECT_EQ(ours, RasterValues(*desktop, file("batch", "tif")));
        EXPECT_EQ(IsolineLevels(*desktop, file("window", "gpkg")), IsolineLevels(*desktop, file("batch", "gpkg")));
        const QImage picture(file("window", "png"));
        EXPECT_FALSE(picture.isNull());
        EXPECT_EQ(picture, QImage(file("batch", "png")));
    }
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("window.pdf")).size() > 1000);

    // Closing the main window closes the site window first, which asks about a change:
    // Esc goes back to both, "Don't Save" lets the program end.
    desktop->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), site});
    desktop->waitForFocus(site);
    desktop->key(QStringLiteral("alt+o"));
    desktop->key(QStringLiteral("a")); // Sources > Add
    desktop->key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return title() == QStringLiteral("plant.gpkg* - Site"); })) << title().toStdString();
    before = windows();
    closeByWindowManager(mainWindow);
    QString question = newWindow(before, QStringLiteral("Unsaved changes"));
    ASSERT_FALSE(question.isEmpty()) << "the site window asks";
    desktop->key(QStringLiteral("Escape"));
    ASSERT_TRUE(gone(question));
    EXPECT_TRUE(windows().contains(site));
    EXPECT_TRUE(windows().contains(mainWindow));
    before = windows();
    closeByWindowManager(mainWindow);
    question = newWindow(before, QStringLiteral("Unsaved changes"));
    ASSERT_FALSE(question.isEmpty());
    desktop->key(QStringLiteral("alt+n"));
    EXPECT_EQ(exitStatus(), 0);
}

TEST_F(DesktopTest, TheSitesEditsAreUndoneTheResultMarkedOutOfDateAndACloseStopsACalculation)
{
    startProgram();
    QStringList before = windows();
    desktop->key(QStringLiteral("alt+f"));
    desktop->key(QStringLiteral("t"));
    const QString site = newWindow(before, QStringLiteral("Untitled - Site"));
    ASSERT_FALSE(site.isEmpty()) << "File > Site… opens the site window";
    const auto title = [&] { return desktop->windowName(site); };
    desktop->key(QStringLiteral("alt+i"));
    desktop->key(QStringLiteral("x"));
    ASSERT_TRUE(waitUntil([&] { return title() == QStringLiteral("Example site - Site"); })) << title().toStdString();
    desktop->key(QStringLiteral("F9"));
    ASSERT_TRUE(waitUntil([&] { return RedMark(desktop->screenshot(site)).has_value(); }, 120s)) << "the field appears";
    EXPECT_EQ(BannerPixels(desktop->screenshot(site)), 0);

    // Sources > Add: the site has a change and the result is out of date; Ctrl+Z takes
    // both back, Ctrl+Shift+Z brings them again.
    desktop->key(QStringLiteral("alt+o"));
    desktop->key(QStringLiteral("a"));
    desktop->key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return title() == QStringLiteral("Example site* - Site"); })) << title().toStdString();
    EXPECT_TRUE(waitUntil([&] { return BannerPixels(desktop->screenshot(site)) > 1000; }, 5s))
        << "the out-of-date banner shows";
    desktop->key(QStringLiteral("ctrl+z"));
    EXPECT_TRUE(waitUntil([&] { return title() == QStringLiteral("Example site - Site"); })) << title().toStdString();
    EXPECT_TRUE(waitUntil([&] { return BannerPixels(desktop->screenshot(site)) == 0; }, 5s));
    desktop->key(QStringLiteral("ctrl+shift+z"));
    EXPECT_TRUE(waitUntil([&] { return title() == QStringLiteral("Example site* - Site"); })) << title().toStdString();
    EXPECT_TRUE(waitUntil([&] { return BannerPixels(desktop->screenshot(site)) > 1000; }, 5s));

    // The last stack of the example goes (Up from the new row, Sources > Delete); its
    // substance is calculated again, and the window is closed meanwhile: it asks, and Yes
    // stops the calculation instead of waiting for it.
    desktop->key(QStringLiteral("ctrl+z"));
    desktop->key(QStringLiteral("Up"));
    desktop->key(QStringLiteral("alt+o"));
    desktop->key(QStringLiteral("d"));
    ASSERT_TRUE(waitUntil([&] { return title() == QStringLiteral("Example site* - Site"); })) << title().toStdString();
    before = windows();
    desktop->key(QStringLiteral("F9"));
    const QString progress = newWindow(before, QStringLiteral("Calculate"));
    ASSERT_FALSE(progress.isEmpty()) << "the calculation's progress box";
    before = windows();
    closeByWindowManager(site);
    const QString question = newWindow(before, QStringLiteral("Confirm"));
    ASSERT_FALSE(question.isEmpty()) << "the question before a calculation is stopped";
    before = windows();
    desktop->key(QStringLiteral("alt+y"));
    const QString changes = newWindow(before, QStringLiteral("Unsaved changes"));
    ASSERT_FALSE(changes.isEmpty()) << "then the question about the change";
    desktop->key(QStringLiteral("alt+n"));
    EXPECT_TRUE(waitUntil([&] { return !windows().contains(site); }, 10s)) << "the site window closes at once";
    ASSERT_TRUE(windows().contains(mainWindow));
    closeByWindowManager(mainWindow);
    EXPECT_EQ(exitStatus(), 0);
}

} // namespace talvex::e2e
