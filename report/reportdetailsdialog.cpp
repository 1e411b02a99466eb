/*
 * Asks what a calculation or a site is about before its report, fills the dialog with the details
 * remembered from the last report and stores what is accepted. DescribeReport returns a copy of
 * the report data with these details. DescribeSiteReport hides the stack's rows and stores only
 * the site, author and notes.
 */
#include "report/reportdetailsdialog.h"
#include "ui_reportdetailsdialog.h"

#include "projects/rememberedsettings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

#include <string>

namespace talvex::report {
namespace {

std::string trimmed(const QString &text)
{
    // Entries are trimmed, so a field of only spaces is stored and reported empty.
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

void ReportDetailsDialog::leaveOutStack()
{
    // The rows are hidden, not removed: their edits still hold and return whatever setDescription
    // put in them.
    m_ui->formLayout->setRowVisible(m_ui->sourceEdit, false);
    m_ui->formLayout->setRowVisible(m_ui->substanceEdit, false);
}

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

std::optional<ReportData> DescribeReport(QWidget *parent, const ReportData &data)
{
    ReportDetailsDialog dialog(parent);
    RememberedSettings settings;
    dialog.setDescription(settings.reportDetails());
    // Cancelling returns nothing and leaves the remembered details as they were.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    ReportData described = data;
    described.about = dialog.description();
    settings.setReportDetails(described.about);
    return described;
}

std::optional<CaseDescription> DescribeSiteReport(QWidget *parent)
{
    ReportDetailsDialog dialog(parent);
    dialog.leaveOutStack();
    RememberedSettings settings;
    const CaseDescription remembered = settings.reportDetails();
    dialog.setDescription(remembered);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    CaseDescription described = dialog.description();
    // Starting from the remembered details keeps their source and substance for the next
    // calculation report, since this dialog did not show them.
    CaseDescription kept = remembered;
    kept.site = described.site;
    kept.author = described.author;
    kept.notes = described.notes;
    settings.setReportDetails(kept);
    // The hidden edits still held the remembered source and substance, so they are cleared from
    // what the site report gets.
    described.source.clear();
    described.substance.clear();
    return described;
}

} // namespace talvex::report
