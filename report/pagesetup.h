#pragma once

// The paper every report of the program is laid out on: portrait, the report's margins, the
// paper of the user's locale, and a device resolution of 96 dots per inch (charts lay
// themselves out in screen pixels, with fonts in points), so the same painting serves a
// PDF file and a printer.

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

class QPdfWriter;

namespace talvex::report {

// The device resolution the reports are laid out at.
inline constexpr int ReportDpi = 96;

// The margins (mm) the reports ask for; a printer may need wider ones.
QMarginsF ReportMargins();

// The page layout of a report on paper of this size: portrait, with its margins.
QPageLayout ReportPageLayout(const QPageSize &paper);

// The paper of the user's locale (LC_PAPER): Letter where the locale says so, and any
// other standard size it names; A4 when it names none or cannot be read.
QPageSize LocalePaperSize();
// The standard paper of these dimensions in millimetres (Letter for 216 x 279); A4 for
// dimensions no paper has.
QPageSize PaperOfDimensions(int widthMm, int heightMm);

// Sets a PDF writer up for a report: the report's resolution, `layout`, the document's
// title and the program as its creator. Throws std::runtime_error when the writer cannot
// take the layout.
void setUpReportPdf(QPdfWriter &writer, const QPageLayout &layout, const QString &title);

} // namespace talvex::report
