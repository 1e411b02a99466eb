/*
 * Each test gets its own configuration directory through XDG_CONFIG_HOME, a cleared dialog record
 * and a fresh main window that must become active. Teardown destroys the window before clearing
 * the record and the variable. The helpers read the log list and type into fields with real key
 * events.
 */
#include "tests/support/mainwindowfixture.h"

namespace talvex::testing {

void MainWindowTest::SetUp()
{
    ASSERT_TRUE(m_config.isValid());
    // Set before the form is created, so anything it reads from XDG_CONFIG_HOME while being built
    // sees this test's directory.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    dialogs::testing::reset();
    form = std::make_unique<TForm1>();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
}

void MainWindowTest::TearDown()
{
    form.reset();
    dialogs::testing::reset();
    qunsetenv("XDG_CONFIG_HOME");
}

QStringList MainWindowTest::logLines() const
{
    QStringList lines;
    const QListWidget *list = widget<QListWidget>("ListBox1");
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

QStringList MainWindowTest::logTexts() const
{
    QStringList texts;
    for (const QString &line : logLines())
        texts << line.section(QStringLiteral(" - "), 1);
    return texts;
}

void MainWindowTest::type(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    // Backspace deletes the selected old text, so only the new keys remain.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

QString MainWindowTest::localNumber(const char *number)
{
    QString text = QString::fromLatin1(number);
    text.replace(u'.', QLocale::system().decimalPoint());
    return text;
}

void MainWindowTest::typeExample(const WorkedExample &example)
{
    const auto texts = InputTexts(example);
    for (std::size_t i = 0; i < texts.size(); ++i)
        type(form->inputEdit(static_cast<InputField>(i)), localNumber(texts[i].c_str()));
}

void MainWindowTest::clickCalculate()
{
    QTest::mouseClick(widget("SpeedButton5"), Qt::LeftButton);
}

} // namespace talvex::testing
