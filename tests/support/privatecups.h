#pragma once

// A cupsd of our own for the printing suites: private configuration, spool and socket in a
// temporary folder, with one cups-pdf printer whose PDFs the suite reads back. cups-pdf
// reads its settings from a fixed folder (/etc/cups), one file per printer instance, so
// starting it needs root to point the instance at the suite's own output folder; that file
// is removed again when the daemon stops. Once started, every CUPS client of the process
// (Qt included) talks to this daemon only.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvex::testing {

class PrivateCups
{
public:
    // Starts the daemon and the queue; false with the reason otherwise ("needs root: ..."
    // when the suite should skip rather than fail).
    bool start(QString *why);
    void stop();
    ~PrivateCups() { stop(); }

    QString queue() const { return QStringLiteral("TalvexPdf"); }
    QString outDir() const;

    // Runs a CUPS client program against our daemon.
    bool lp(const QString &program, QStringList arguments, QString *output = nullptr) const;

    // The queue's own default orientation (3 portrait, 4 landscape), as lpoptions reports it.
    QString defaultOrientation() const;
    void setDefaultOrientation(int value) const;

    // Waits for cups-pdf to write a PDF not in `before`; empty after a minute.
    QString waitForPdf(const QStringList &before) const;

    // Jobs the queue ever took, finished ones included.
    int jobCount() const;

    QStringList pdfs() const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_socket;
    QString m_instance;
    QString m_instanceConfig;
};

// A printing suite on `Base` whose tests share one daemon, started before the first test
// and stopped after the last. Where it could not start, each test skips when that needs
// root and fails otherwise, with the reason.
template <class Base = ::testing::Test> class WithPrivateCups : public Base
{
protected:
    static void SetUpTestSuite()
    {
        whyNot.clear();
        cups = new PrivateCups;
        if (!cups->start(&whyNot))
            cups->stop();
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
        Base::SetUp();
    }

    static inline PrivateCups *cups = nullptr;
    static inline QString whyNot;
};

} // namespace talvex::testing
