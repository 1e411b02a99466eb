/*
 * Each test gets a fresh TForm1 built in SetUp and destroyed in TearDown, with the dialogs testing
 * record reset on both sides so that boxes from one test never reach the next. The helpers find
 * children by object name, read the log list, and type values key by key so that the window's own
 * editing and focus handlers run.
 */
#pragma once

// A real main window, shown and active, with the dialog record cleared.

#include "app/mainunit1.h"
#include "calc/inputvalidation.h"
#include "platform/dialogs/dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace talvex::testing {

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared before the window is built, so any box shown while it starts is left in the
        // record for the test to see.
        dialogs::testing::reset();
        form = std::make_unique<TForm1>();
        form->show();
        form->activateWindow();
        // A fatal failure here stops the test before its body runs, so no test works on a window
        // that never became active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void TearDown() override
    {
        // The window is destroyed before the record is cleared, so boxes shown while it closes are
        // not carried into the next test.
        form.reset();
        dialogs::testing::reset();
    }

    template <typename T = QWidget> T *widget(const char *name) const
    {
        T *found = form->findChild<T *>(QString::fromLatin1(name));
        // A missing child records a non-fatal failure naming the object and still returns null.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QLineEdit *edit(const char *name) const { return widget<QLineEdit>(name); }

    QStringList logLines() const
    {
        QStringList lines;
        const QListWidget *list = widget<QListWidget>("ListBox1");
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines;
    }

    // The log lines without their time stamps.
    QStringList logTexts() const
    {
        QStringList texts;
        for (const QString &line : logLines())
            texts << line.section(QStringLiteral(" - "), 1);
        return texts;
    }

    // Replaces a field's text by typing, as a user would.
    void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        // Selecting all and erasing first means the typed text replaces the old value, whether or
        // not the focus change already selected it.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    // The number as the user types it with the locale's decimal separator.
    static QString localNumber(const char *number)
    {
        QString text = QString::fromLatin1(number);
        // In a locale with a comma separator, "0.05" becomes "0,05".
        text.replace(u'.', QLocale::system().decimalPoint());
        return text;
    }

    void typeFirstExample()
    {
        const struct
        {
            InputField field;
            const char *text;
        } values[] = {
            {InputField::MAC, "0.05"}, {InputField::H, "50"},  {InputField::D, "2"},  {InputField::dT, "100"},
            {InputField::M, "20"},     {InputField::W0, "10"}, {InputField::Xf, "1"}, {InputField::A, "200"},
            {InputField::F, "1"},      {InputField::U, "3"},
        };
        // Each field is reached through its InputField value, so the list does not depend on the
        // edits' object names.
        for (const auto &value : values)
            type(form->inputEdit(value.field), localNumber(value.text));
    }

    void clickCalculate() { QTest::mouseClick(widget("SpeedButton5"), Qt::LeftButton); }

    std::unique_ptr<TForm1> form;
};

} // namespace talvex::testing
