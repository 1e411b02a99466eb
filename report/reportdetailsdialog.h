#pragma once

// The small dialog before a report is saved or printed: what the calculation is about
// (site, source, substance, author, notes) for the report's title block. It proposes what
// was entered for the last report, and remembers what is entered now
// (RememberedSettings::reportDetails).

#include "report/reportdata.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class ReportDetailsDialog;
}

namespace talvex::report {

class ReportDetailsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReportDetailsDialog(QWidget *parent = nullptr);
    ~ReportDetailsDialog() override;

    // Hides the lines of a single stack (source, substance), for a report about a site of
    // many.
    void leaveOutStack();

    void setDescription(const CaseDescription &about);
    CaseDescription description() const;

private:
    std::unique_ptr<Ui::ReportDetailsDialog> m_ui;
};

// Shows the dialog for this calculation; returns it described, or nothing when the user
// cancelled.
std::optional<ReportData> DescribeReport(QWidget *parent, const ReportData &data);

// The same for a site's report: the site, the author and the notes, proposed and
// remembered with the calculation report's (its source and substance are kept).
std::optional<CaseDescription> DescribeSiteReport(QWidget *parent);

} // namespace talvex::report
