#pragma once

// A real main window, shown and active, with the dialog record cleared: the fixture of
// every suite that drives the program through its main window.

#include "app/mainunit1.h"
#include "platform/dialogs/dialogs.h"
#include "tests/support/workedexamples.h"

// What the suites use to drive and inspect the window.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace talvex::testing {

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    template <typename T = QWidget> T *widget(const char *name) const
    {
        T *found = form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QLineEdit *edit(const char *name) const { return widget<QLineEdit>(name); }

    QStringList logLines() const;
    // The log lines without their time stamps.
    QStringList logTexts() const;

    // Replaces a field's text by typing, as a user would.
    void type(QLineEdit *field, const QString &text);

    // The number as the user types it with the locale's decimal separator.
    static QString localNumber(const char *number);

    // Types the example's ten inputs into their fields.
    void typeExample(const WorkedExample &example);
    void typeFirstExample() { typeExample(FirstExample); }

    void clickCalculate();

    std::unique_ptr<TForm1> form;

private:
    // Each test remembers into a store of its own: what one test (or an earlier run of
    // the suites) remembered must not be proposed to the next.
    QTemporaryDir m_config;
};

} // namespace talvex::testing
