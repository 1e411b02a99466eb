/*
 * Chooses the paper and layout every report is laid out on: the user's LC_PAPER paper read through
 * glibc and snapped to a standard size or A4, portrait, the fixed millimetre margins, and a PDF
 * writer set to ReportDpi. LocalePaperSize reads the locale and passes its two dimensions to
 * PaperOfDimensions.
 */
#include "report/pagesetup.h"

#include "platform/version/versioninfo.h"

#include <QPdfWriter>

#include <cstdint>
#include <langinfo.h>
#include <locale.h>
#include <stdexcept>

namespace talvex::report {
namespace {

// glibc gives the paper's dimensions in millimetres as a number in place of a text.
int paperDimension(nl_item item, locale_t locale)
{
    // glibc returns these items as a pointer whose value is the number itself; the cast takes that
    // value and the mask keeps its low 32 bits.
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(nl_langinfo_l(item, locale)) & 0xffffffffu);
}

} // namespace

QMarginsF ReportMargins()
{
    return {16, 14, 16, 12};
}

QPageLayout ReportPageLayout(const QPageSize &paper)
{
    return QPageLayout(paper, QPageLayout::Portrait, ReportMargins(), QPageLayout::Millimeter);
}

QPageSize PaperOfDimensions(int widthMm, int heightMm)
{
    if (widthMm <= 0 || heightMm <= 0)
        return QPageSize(QPageSize::A4);
    const QPageSize paper(QSizeF(widthMm, heightMm), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    // FuzzyMatch snaps near-standard dimensions to a named paper; dimensions that match none stay
    // Custom and become A4.
    return paper.id() == QPageSize::Custom ? QPageSize(QPageSize::A4) : paper;
}

QPageSize LocalePaperSize()
{
    // A locale object of its own: the program's global locale stays untouched.
    const locale_t locale = newlocale(LC_PAPER_MASK, "", locale_t(nullptr));
    if (!locale)
        return QPageSize(QPageSize::A4);
    const int width = paperDimension(_NL_PAPER_WIDTH, locale);
    const int height = paperDimension(_NL_PAPER_HEIGHT, locale);
    freelocale(locale);
    return PaperOfDimensions(width, height);
}

void setUpReportPdf(QPdfWriter &writer, const QPageLayout &layout, const QString &title)
{
    writer.setResolution(ReportDpi);
    if (!writer.setPageLayout(layout))
        throw std::runtime_error("the page layout is not possible");
    writer.setTitle(title);
    writer.setCreator(VersionLine());
}

} // namespace talvex::report
