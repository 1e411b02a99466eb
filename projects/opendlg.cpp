#include "projects/opendlg.h"

#include "projects/dialogstyle.h"
#include "projects/rememberedsettings.h"
#include "ui_opendlg.h"

#include <QKeyEvent>

namespace talvex {

TForm7::TForm7(ProjectContext context, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TForm7>())
    , m_context(std::move(context))
{
    m_ui->setupUi(this);
    ApplyProjectDialogStyle(*this);
    FormCreate();
}

// Nothing is left to flush when the dialog goes: each write of the store has replaced
// the file completely before it returned.
TForm7::~TForm7() = default;

void TForm7::FormCreate()
{
    move(259, 173);
    // Every project is listed, however many there are and however long their names: a
    // saved project that cannot be opened would be lost. The list is filled in one step
    // with rows of one height, so a hundred thousand entries show at once. Each row's
    // section name is kept as the file's bytes, so a name that is not valid text in the
    // locale still finds its section and is remembered exactly.
    m_sections = ReadProjectFile(m_context, this).names();
    QStringList names;
    names.reserve(static_cast<qsizetype>(m_sections.size()));
    for (const std::string &section : m_sections)
        names.append(QString::fromLocal8Bit(section));
    m_ui->ListBox1->setUniformItemSizes(true);
    m_ui->ListBox1->addItems(names);
    for (int row = 0; row < m_ui->ListBox1->count(); ++row)
        m_ui->ListBox1->item(row)->setSizeHint(QSize(0, 14));
    m_ui->ListBox1->setCurrentRow(-1);
    m_ui->ListBox1->clearSelection();
    setWindowTitle(QStringLiteral("Open Project"));
    m_ui->SpeedButton1->setText(QStringLiteral("Open Project"));

    // A double click anywhere in the list acts on the selected entry, also on the empty
    // area below the entries; the viewport sees every double click.
    m_ui->ListBox1->viewport()->installEventFilter(this);
    m_ui->ListBox1->installEventFilter(this);
    // The button loads the selected entry too: a user who clicks "Open Project" expects it.
    connect(m_ui->SpeedButton1, &QPushButton::clicked, this, &TForm7::ListBox1DblClick);
}

bool TForm7::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->ListBox1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        QDialog::eventFilter(watched, event);
        ListBox1DblClick();
        return true;
    }
    if (watched == m_ui->ListBox1 && event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ListBox1DblClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm7::ListBox1DblClick()
{
    const QList<QListWidgetItem *> selected = m_ui->ListBox1->selectedItems();
    if (selected.isEmpty())
        return;
    const QListWidgetItem *item = selected.constFirst();
    const std::string &section = m_sections.at(static_cast<std::size_t>(m_ui->ListBox1->row(item)));
    // The file as it is now, read once for the existence test and the ten values.
    const std::optional<ProjectTexts> texts = ReadProjectFile(m_context, this).project(section);
    if (!texts)
        return;

    LoadProject(*texts, m_context);
    RememberedSettings().setLastProject(section);
    m_context.logLine(QStringLiteral("Loaded project: ") + item->text());
    if (m_context.projectNamed)
        m_context.projectNamed(item->text());
    accept();
}

} // namespace talvex
