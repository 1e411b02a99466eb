#pragma once

// A clean world for each project test: an empty per-user configuration directory (so
// the registry store starts empty), a fresh current directory for the project file,
// no queued dialog answers, and ten input fields with a log standing in for the main
// window.

#include "platform/dialogs/dialogs.h"
#include "projects/projectfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

namespace talvex::testsupport {

class ProjectWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid() && m_work.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        m_previousDirectory = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_work.path()));
        dialogs::testing::reset();
        for (std::size_t i = 0; i < m_inputs.size(); ++i)
            m_inputs[i] = QStringLiteral("in%1").arg(i);
    }

    void TearDown() override
    {
        QDir::setCurrent(m_previousDirectory);
        qunsetenv("XDG_CONFIG_HOME");
        dialogs::testing::reset();
    }

    ProjectContext context()
    {
        ProjectContext c;
        c.projectFilePath = QStringLiteral("./talvex.PRJ");
        c.inputText = [this](InputField field) { return m_inputs[static_cast<std::size_t>(field)]; };
        c.setInputText = [this](InputField field, const QString &text) {
            m_inputs[static_cast<std::size_t>(field)] = text;
        };
        c.logLine = [this](const QString &line) { m_log << line; };
        c.reportError = [this](const QString &text) { m_errors << text; };
        return c;
    }

    QString registryFile() const { return m_config.path() + QStringLiteral("/talvex/registry.reg"); }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    static QByteArray fixture(const char *name)
    {
        return read(QStringLiteral(TALVEX_TEST_DATA_DIR "/projects/") + QLatin1String(name));
    }

    QTemporaryDir m_config;
    QTemporaryDir m_work;
    QString m_previousDirectory;
    std::array<QString, InputFieldCount> m_inputs;
    QStringList m_log;
    QStringList m_errors;
};

} // namespace talvex::testsupport

// Readable failure messages for Qt texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
