#include "projects/opendlg.h"

#include "projects/dialogstyle.h"
#include "projects/registryaccess.h"
#include "ui_opendlg.h"

#include <QKeyEvent>

namespace talvex {
namespace {

// Each entry keeps the section name's bytes, so a name that is not valid text in the
// locale still finds its section and is remembered exactly.
constexpr int SectionBytesRole = Qt::UserRole;

} // namespace

TForm7::TForm7(ProjectContext context, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TForm7>())
    , m_context(std::move(context))
    , m_store(m_context.projectFilePath.toLocal8Bit().toStdString())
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
    for (const std::string &section : m_store.readSections()) {
        auto *item = new QListWidgetItem(QString::fromLocal8Bit(section), m_ui->ListBox1);
        item->setData(SectionBytesRole, QByteArray::fromStdString(section));
        item->setSizeHint(QSize(0, 14));
    }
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
    const std::string section = item->data(SectionBytesRole).toByteArray().toStdString();
    if (!m_store.sectionExists(section))
        return;

    LoadProject(m_store, section, m_context);
    {
        TRegistry registry;
        if (registry.OpenPath(LastProjectKeyPath, true, KeyReadWrite))
            registry.WriteText(LastProjectValueName, section);
    }
    m_context.logLine(QStringLiteral("Loaded project: ") + item->text());
    accept();
}

} // namespace talvex
