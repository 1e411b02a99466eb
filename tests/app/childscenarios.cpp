#include "tests/app/childscenarios.h"

#include "app/mainunit1.h"
#include "tests/support/childrun.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <cstring>

namespace talvex::testing {
namespace {

// After a failed start of the spreadsheet server, the Close command ends the process
// with status 255 at once. Returning normally would give status 1.
int closeAfterExcelStartFailed()
{
    TForm1 form;
    form.show();
    form.setExcelStartFailed(true);
    QTest::mouseClick(form.findChild<QWidget *>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
    return 1;
}

// The same through the window system's close request (close box, Alt+F4).
int windowCloseAfterExcelStartFailed()
{
    TForm1 form;
    form.show();
    form.setExcelStartFailed(true);
    form.close();
    QCoreApplication::processEvents();
    return 1;
}

// The image format plugins loaded once the application object has given every window the
// program's icon and the main window is shown, as the exit status (0: none). Neither the
// icon's PNG sizes nor the window's own pictures need one.
int imageFormatPluginsAtStart()
{
    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 101;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return 100;
    QSet<QByteArray> plugins;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (line.contains("/imageformats/"))
            plugins.insert(line.mid(line.lastIndexOf('/') + 1));
    }
    return static_cast<int>(plugins.size());
}

// The scenario named on the command line; -1 when there is none (the normal test run),
// otherwise the exit status to end with (if the scenario returns).
int runChildScenario(int argc, char **argv)
{
    const std::size_t prefixLength = std::strlen(ChildScenarioOption);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], ChildScenarioOption, prefixLength) != 0)
            continue;
        const QString name = QString::fromLocal8Bit(argv[i] + prefixLength);
        if (name == u"close-after-excel-failure")
            return closeAfterExcelStartFailed();
        if (name == u"window-close-after-excel-failure")
            return windowCloseAfterExcelStartFailed();
        if (name == u"image-format-plugins-at-start")
            return imageFormatPluginsAtStart();
        return 2;
    }
    return -1;
}

const ChildRun scenarios(&runChildScenario);

} // namespace

ChildResult runChild(const QString &scenario)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QString::fromLatin1(ChildScenarioOption) + scenario});
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start();
    ChildResult result;
    result.started = child.waitForStarted(30000);
    if (!result.started)
        return result;
    child.waitForFinished(120000);
    result.crashed = child.exitStatus() != QProcess::NormalExit;
    result.exitCode = child.exitCode();
    return result;
}

} // namespace talvex::testing
