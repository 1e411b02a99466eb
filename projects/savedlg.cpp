#include "projects/savedlg.h"

#include "platform/dialogs/dialogs.h"
#include "platform/fieldfocus/fieldfocus.h"
#include "platform/inifile/inifile.h"
#include "platform/longwork/longwork.h"
#include "projects/dialogstyle.h"
#include "ui_savedlg.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace talvex {

TForm6::TForm6(ProjectContext context, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TForm6>())
    , m_context(std::move(context))
{
    m_ui->setupUi(this);
    ApplyProjectDialogStyle(*this);
    FormCreate();
}

// Nothing is left to flush when the dialog goes: each write of the store has replaced
// the file completely before it returned.
TForm6::~TForm6() = default;

void TForm6::FormCreate()
{
    setWindowTitle(QStringLiteral("Save Project"));
    m_ui->SpeedButton1->setText(QStringLiteral("Save Project"));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_ui->Edit1->installEventFilter(this);
    // The button saves too: a user who clicks "Save Project" expects exactly that.
    connect(m_ui->SpeedButton1, &QPushButton::clicked, this, &TForm6::SpeedButton1Click);
    // The proposed name is selected, so typing replaces it.
    SelectWholeTextOnFocus(m_ui->Edit1);
    GiveFocus(m_ui->Edit1);
}

bool TForm6::eventFilter(QObject *watched, QEvent *event)
{
    // Edit1KeyPress: Enter (13) and Ctrl+Enter or Ctrl+J (line feed, 10) save; every
    // other key is typed into the name as usual.
    if (watched == m_ui->Edit1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool lineFeed = key->key() == Qt::Key_J && key->modifiers().testFlag(Qt::ControlModifier);
        if (enter || lineFeed) {
            SpeedButton1Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm6::done(int result)
{
    // Not closed under a save that is still running.
    if (!m_saving)
        QDialog::done(result);
}

void TForm6::SpeedButton1Click()
{
    if (m_saving)
        return;
    const QString name = m_ui->Edit1->text();
    const std::string section = ProjectSectionName(name);
    const std::string path = m_context.projectFilePath.toLocal8Bit().toStdString();
    try {
        // A file that cannot be read is reported by the write below, with its reason.
        atomicfile::FileError unread;
        // Closing the question without an answer writes nothing, like No.
        if (ProjectFile::read(path, unread).holds(section)
            && dialogs::confirm(this, QString::fromLatin1(OverwriteQuestion)) != dialogs::Answer::Yes)
            return;
        ProjectTexts texts;
        for (std::size_t i = 0; i < texts.size(); ++i)
            texts[i] = m_context.inputText(static_cast<InputField>(i)).toLocal8Bit().toStdString();
        // One replacement of the file for all ten values: a failure leaves none behind.
        // It may wait a few seconds for another program's lock on the file, so it runs
        // beside the window, which stays served but takes no input meanwhile.
        m_saving = true;
        setEnabled(false);
        const struct Restore
        {
            TForm6 &dialog;
            ~Restore()
            {
                dialog.setEnabled(true);
                dialog.m_saving = false;
                // Back in the name, for another try after a message.
                GiveFocus(dialog.m_ui->Edit1);
            }
        } restore{*this};
        runWhileServing([&] { SaveProject(path, section, texts); });
    } catch (const profile::ProfileError &error) {
        ReportProjectError(m_context, this, QString::fromLocal8Bit(error.what()));
        return;
    }
    m_context.logLine(QStringLiteral("Saved project: ") + name);
    if (m_context.projectNamed)
        m_context.projectNamed(name);
    accept();
}

} // namespace talvex
