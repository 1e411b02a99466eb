#pragma once

// C library locales for the tests that need glibc's own locale data (the paper size, the
// batch tool's decimal separator): de_DE.UTF-8 and en_US.UTF-8 built with localedef. CTest
// builds them once per run into the folder named by TALVEX_TEST_LOCALES; a suite run by
// hand builds them into a temporary folder of its own.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace talvex::testing {

class TestLocales
{
public:
    static const TestLocales &instance()
    {
        static const TestLocales locales;
        return locales;
    }

    bool available() const { return m_why.isEmpty(); }
    const QString &whyNot() const { return m_why; }
    // The folder to name in LOCPATH.
    const QString &path() const { return m_path; }

private:
    TestLocales()
    {
        const QString given = qEnvironmentVariable("TALVEX_TEST_LOCALES");
        if (!given.isEmpty() && complete(given)) {
            m_path = given;
            return;
        }
        m_own = std::make_unique<QTemporaryDir>();
        m_path = m_own->path();
        for (const char *name : {"de_DE", "en_US"}) {
            QProcess localedef;
            localedef.start(QStringLiteral("localedef"),
                            {QStringLiteral("-i"), QString::fromLatin1(name), QStringLiteral("-f"),
                             QStringLiteral("UTF-8"), QDir(m_path).filePath(QString::fromLatin1(name) + u".UTF-8")});
            if (!localedef.waitForFinished(120000) || localedef.exitCode() != 0) {
                m_why = QStringLiteral("cannot build the locales with localedef (Debian package locales)");
                return;
            }
        }
    }

    static bool complete(const QString &folder)
    {
        return QFileInfo::exists(QDir(folder).filePath(QStringLiteral("de_DE.UTF-8/LC_PAPER")))
               && QFileInfo::exists(QDir(folder).filePath(QStringLiteral("en_US.UTF-8/LC_PAPER")));
    }

    std::unique_ptr<QTemporaryDir> m_own;
    QString m_path;
    QString m_why;
};

// Sets environment variables (an empty optional removes one) and restores them at the end.
class EnvironmentOverride
{
public:
    EnvironmentOverride(std::initializer_list<std::pair<const char *, std::optional<QString>>> values)
    {
        for (const auto &[name, value] : values) {
            m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                                       : std::optional<QByteArray>());
            if (value)
                qputenv(name, value->toLocal8Bit());
            else
                qunsetenv(name);
        }
    }
    ~EnvironmentOverride()
    {
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    EnvironmentOverride(const EnvironmentOverride &) = delete;
    EnvironmentOverride &operator=(const EnvironmentOverride &) = delete;

private:
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

} // namespace talvex::testing
