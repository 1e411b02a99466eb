#include "report/reportdetailsdialog.h"
#include "ui_reportdetailsdialog.h"

#include "projects/projectfile.h"
#include "projects/registryaccess.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <array>
#include <string>

namespace talvex::report {
namespace {

// The names of the remembered texts beside the program's other settings.
struct RememberedText
{
    const char *name;
    std::string CaseDescription::*member;
};

constexpr std::array<RememberedText, 5> RememberedTexts = {{
    {"report.site", &CaseDescription::site},
    {"report.source", &CaseDescription::source},
    {"report.substance", &CaseDescription::substance},
    {"report.author", &CaseDescription::author},
    {"report.notes", &CaseDescription::notes},
}};

std::string trimmed(const QString &text)
{
    return text.trimmed().toStdString();
}

} // namespace

ReportDetailsDialog::ReportDetailsDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::ReportDetailsDialog>())
{
    m_ui->setupUi(this);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ReportDetailsDialog::~ReportDetailsDialog() = default;

void ReportDetailsDialog::setDescription(const CaseDescription &about)
{
    m_ui->siteEdit->setText(QString::fromStdString(about.site));
    m_ui->sourceEdit->setText(QString::fromStdString(about.source));
    m_ui->substanceEdit->setText(QString::fromStdString(about.substance));
    m_ui->authorEdit->setText(QString::fromStdString(about.author));
    m_ui->notesEdit->setPlainText(QString::fromStdString(about.notes));
}

CaseDescription ReportDetailsDialog::description() const
{
    CaseDescription about;
    about.site = trimmed(m_ui->siteEdit->text());
    about.source = trimmed(m_ui->sourceEdit->text());
    about.substance = trimmed(m_ui->substanceEdit->text());
    about.author = trimmed(m_ui->authorEdit->text());
    about.notes = trimmed(m_ui->notesEdit->toPlainText());
    return about;
}

CaseDescription LoadRememberedDescription()
{
    CaseDescription about;
    TRegistry registry;
    if (registry.OpenPath(LastProjectKeyPath, false, KeyRead)) {
        for (const RememberedText &text : RememberedTexts)
            about.*text.member = registry.ReadText(text.name);
    }
    return about;
}

void RememberDescription(const CaseDescription &about)
{
    TRegistry registry;
    if (!registry.OpenPath(LastProjectKeyPath, true, KeyReadWrite))
        return;
    for (const RememberedText &text : RememberedTexts)
        registry.WriteText(text.name, about.*text.member);
}

std::optional<ReportData> DescribeReport(QWidget *parent, const ReportData &data)
{
    ReportDetailsDialog dialog(parent);
    dialog.setDescription(LoadRememberedDescription());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    ReportData described = data;
    described.about = dialog.description();
    RememberDescription(described.about);
    return described;
}

} // namespace talvex::report
