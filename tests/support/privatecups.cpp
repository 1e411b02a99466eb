/*
 * Runs a cupsd of its own as a child process, with every writable path inside a temporary folder,
 * and adds one cups-pdf queue whose PDFs land in outDir(). start() must come first and works in a
 * fixed order: it makes the folders, writes both daemon configuration files, starts the daemon,
 * waits for its socket, writes the instance's settings file in /etc/cups, registers the queue, and
 * only then points CUPS_SERVER at the socket. Every other call goes through lp(), which adds "-h
 * socket" so each client reaches this daemon. stop() can run twice, since the destructor calls it
 * again after a failed start.
 */
#include "tests/support/privatecups.h"

#include "tests/support/picturereaders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace talvex::testing {
namespace {

// Replaces the whole file; false only when it cannot be opened for writing.
bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text.toUtf8());
    return true;
}

// A whole PDF file ends with its end-of-file marker (and perhaps a line break).
bool endsAsPdf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 8)
        return false;
    // Only the last 64 bytes are read (the whole file when shorter), since the marker sits at the
    // very end; files under 8 bytes never count as finished.
    file.seek(std::max<qint64>(0, file.size() - 64));
    return file.readAll().contains("%%EOF");
}

} // namespace

bool PrivateCups::start(QString *why)
{
    // The reason must begin with "needs root", because WithPrivateCups matches that prefix to skip
    // the tests rather than fail them.
    if (geteuid() != 0) {
        *why = QStringLiteral("needs root: cups-pdf only reads its settings from /etc/cups");
        return false;
    }
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    const QDir dir(m_dir.path());
    // These are the folders named in cups-files.conf below; "out" is the one cups-pdf writes into.
    for (const char *sub : {"etc", "spool", "tmp", "state", "cache", "log", "out"})
        dir.mkpath(QString::fromLatin1(sub));
    // The daemon's helpers run as lp: they must reach the folder and write temp files.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                            | QFileDevice::ExeGroup);
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("tmp"))).constData(), 01777);

    // Each %1 in cups-files.conf becomes this folder, so the spool, state, cache and logs stay
    // private while helper programs and data come from the system's install.
    const QString root = m_dir.path();
    m_socket = dir.filePath(QStringLiteral("cups.sock"));
    writeText(dir.filePath(QStringLiteral("etc/cups-files.conf")),
              QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/tmp\nStateDir %1/state\n"
                             "CacheDir %1/cache\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                             "PageLog %1/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                             "FileDevice No\nUser lp\nGroup lp\nSystemGroup root\n")
                  .arg(root));
    // The daemon listens only on the socket path and opens every location to all clients, so
    // lpadmin and lpoptions need no credentials.
    writeText(dir.filePath(QStringLiteral("etc/cupsd.conf")),
              QStringLiteral("Listen %1\nLogLevel info\nWebInterface No\nBrowsing No\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                  .arg(m_socket));

    // Merged channels let the failure reason at the socket check carry both of the daemon's
    // streams.
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    // -f keeps cupsd in the foreground, so this QProcess owns it and stop() can end it; -c and -s
    // point it at the two files written above.
    m_daemon.start(QStringLiteral("cupsd"),
                   {QStringLiteral("-f"), QStringLiteral("-c"), dir.filePath(QStringLiteral("etc/cupsd.conf")),
                    QStringLiteral("-s"), dir.filePath(QStringLiteral("etc/cups-files.conf"))});
    if (!m_daemon.waitForStarted(10000)) {
        *why = QStringLiteral("cupsd (package cups) does not start");
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    // Polls every 50 ms for up to 20 s, leaving early when the daemon has already exited, for
    // instance on a configuration it rejects.
    while (!QFileInfo::exists(m_socket) && timer.elapsed() < 20000 && m_daemon.state() == QProcess::Running)
        QThread::msleep(50);
    if (!QFileInfo::exists(m_socket)) {
        *why = QStringLiteral("cupsd made no socket: ") + QString::fromLocal8Bit(m_daemon.readAll());
        return false;
    }

    // The process id keeps the instance name, and so its settings file in /etc/cups, apart from
    // other suites running at the same time.
    m_instance = QStringLiteral("talvextest%1").arg(::getpid());
    m_instanceConfig = QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(m_instance);
    // Points cups-pdf's output at outDir(), so the suite finds the PDFs in its own temporary
    // folder.
    if (!writeText(m_instanceConfig, QStringLiteral("Out %1\nAnonDirName %1\nLabel 0\nTitlePref 1\n").arg(outDir()))) {
        *why = QStringLiteral("cannot write ") + m_instanceConfig;
        return false;
    }
    QString output;
    // The device URI cups-pdf:/<instance> selects the settings file just written; -E enables the
    // queue and lets it accept jobs.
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

void PrivateCups::stop()
{
    // Asks the daemon to end, and kills it when it has not ended after 10 s.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(10000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    // Empty when start() returned before naming the file; then nothing in /etc/cups is touched.
    if (!m_instanceConfig.isEmpty())
        QFile::remove(m_instanceConfig);
}

QString PrivateCups::outDir() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("out"));
}

bool PrivateCups::lp(const QString &program, QStringList arguments, QString *output) const
{
    // The arguments come by value, so "-h" and the socket go in front without changing the
    // caller's list: {"-p", "Q"} becomes {"-h", socket, "-p", "Q"}.
    arguments.prepend(m_socket);
    arguments.prepend(QStringLiteral("-h"));
    // Every client gets at most a minute.
    return runTool(program, arguments, 60000, output);
}

QString PrivateCups::defaultOrientation() const
{
    QString output;
    lp(QStringLiteral("lpoptions"), {QStringLiteral("-p"), queue()}, &output);
    // One digit only: output holding "orientation-requested=4" gives "4"; without that option, or
    // when lpoptions fails, the result is empty.
    static const QRegularExpression orientation(QStringLiteral("orientation-requested=(\\d)"));
    return orientation.match(output).captured(1);
}

void PrivateCups::setDefaultOrientation(int value) const
{
    // The result of lpadmin is not passed on.
    lp(QStringLiteral("lpadmin"), {QStringLiteral("-p"), queue(), QStringLiteral("-o"),
                                   QStringLiteral("orientation-requested-default=%1").arg(value)});
}

QString PrivateCups::waitForPdf(const QStringList &before) const
{
    QElapsedTimer timer;
    timer.start();
    // Each pass lists the folder anew; a candidate costs a further 300 ms, so the minute can run
    // over slightly. Example: before = {"a.pdf"}, "b.pdf" has 1000 bytes, still 1000 bytes 300 ms
    // later and contains "%%EOF" near its end, so its path is returned.
    while (timer.elapsed() < 60000) {
        for (const QString &name : QDir(outDir()).entryList({QStringLiteral("*.pdf")}, QDir::Files)) {
            const QString path = QDir(outDir()).filePath(name);
            // cups-pdf writes the file, then hands it over; on a busy machine its size can
            // hold still mid-write, so wait until it also ends with the PDF's end marker.
            if (!before.contains(name) && QFileInfo(path).size() > 0) {
                const qint64 size = QFileInfo(path).size();
                QThread::msleep(300);
                if (QFileInfo(path).size() == size && endsAsPdf(path))
                    return path;
            }
        }
        QThread::msleep(100);
    }
    return {};
}

int PrivateCups::jobCount() const
{
    QString output;
    // -W all lists finished jobs too; each output line counts as one job, so empty output, or a
    // failed lpstat, gives 0.
    lp(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"), queue()}, &output);
    return int(output.count(QLatin1Char('\n')));
}

QStringList PrivateCups::pdfs() const
{
    // Only file names, not paths, which is what waitForPdf() expects as `before`.
    return QDir(outDir()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
}

} // namespace talvex::testing
