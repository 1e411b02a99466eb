// The reports' page flow: where its blocks go on the pages, and a document it paints read
// back with poppler: wrapped text kept whole, tables whose cells wrap, and the footers.
#include "platform/version/versioninfo.h"
#include "report/pageflow.h"
#include "tests/support/pdfreaders.h"

#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace talvex::testing {
namespace {

using report::Block;
using report::Placement;

struct PaginateCase
{
    const char *name;
    std::vector<Block> blocks;
    std::vector<Placement> expected;
};

// Each block is a height followed by a keep-with-next flag and a gap flag, with the last member
// left empty.
Block plain(qreal height)
{
    return {height, false, false, {}};
}

Block kept(qreal height)
{
    return {height, true, false, {}};
}

Block gap(qreal height)
{
    return {height, false, true, {}};
}

TEST(PageFlow, PaginatesByTheReportsRules)
{
    // The page body is 100 high. For example, plain 50 plus kept 30 makes 80, but the next block
    // of 40 would reach 120. The kept block therefore starts page 1 at top 0, and its follower
    // goes at 30.
    const qreal body = 100;
    const std::vector<PaginateCase> cases = {
        {"a block that does not fit starts a page", {plain(60), plain(60)}, {{0, 0}, {1, 0}}},
        {"a kept block starts a page with the next", {plain(50), kept(30), plain(40)}, {{0, 0}, {1, 0}, {1, 30}}},
        {"a chain of kept blocks moves as one",
         {plain(40), kept(20), kept(20), plain(30)},
         {{0, 0}, {1, 0}, {1, 20}, {1, 40}}},
        {"a kept block whose next fits stays", {plain(20), kept(30), plain(40)}, {{0, 0}, {0, 20}, {0, 50}}},
        {"a gap at the top of a page is dropped", {plain(90), gap(20), plain(30)}, {{0, 0}, {1, 0}, {1, 0}}},
        {"a block taller than a page fills a page of its own",
         {plain(30), plain(150), plain(10)},
         {{0, 0}, {1, 0}, {2, 0}}},
    };
    for (const PaginateCase &c : cases) {
        // SCOPED_TRACE names the case in every failure from this iteration.
        SCOPED_TRACE(c.name);
        const std::vector<Placement> placements = report::paginate(c.blocks, body);
        ASSERT_EQ(placements.size(), c.expected.size());
        for (std::size_t i = 0; i < placements.size(); ++i) {
            EXPECT_EQ(placements[i].page, c.expected[i].page) << "block " << i;
            EXPECT_DOUBLE_EQ(placements[i].top, c.expected[i].top) << "block " << i;
        }
    }
}

TEST(PageFlow, WrapsParagraphsAndCellsAndNumbersThePages)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("flow.pdf"));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QPdfWriter writer(&file);
    report::setUpReportPdf(writer, report::ReportPageLayout(QPageSize(QPageSize::A4)), QStringLiteral("Flow"));
    // The flow lays out blocks for the writer's full page size. take() then hands them to
    // paintPages, which returns how many pages were painted.
    report::PageFlow flow(writer, QSizeF(writer.width(), writer.height()));

    QStringList words;
    for (int i = 0; i < 60; ++i)
        words << QStringLiteral("word%1").arg(i);
    const QString paragraph = words.join(u' ');
    flow.heading(QStringLiteral("Wrapped"));
    flow.paragraph(paragraph, flow.fonts().body, 2);
    std::vector<std::vector<QString>> rows = {{QStringLiteral("Name"), QStringLiteral("Remark")}};
    QStringList remark;
    for (int i = 0; i < 20; ++i)
        remark << QStringLiteral("cell%1").arg(i);
    // The second row's long remark sits in a column of a fifth of the width, so it has to wrap
    // over several lines.
    rows.push_back({remark.join(u' '), QString()});
    // Eighty short rows push the table onto a second page.
    for (int i = 0; i < 80; ++i)
        rows.push_back({QStringLiteral("row%1").arg(i), QStringLiteral("short")});
    flow.table(rows, {0.2, 0.3});
    const int pages = report::paintPages(writer, flow.take());
    file.close();

    ASSERT_EQ(pages, 2);
    EXPECT_EQ(pdfInfo(pdf).pages, 2);
    // Nothing is cut: the paragraph is every word in order, over several lines, and so is
    // the long cell in its narrow column.
    const QString text = pdfText(pdf, false);
    // simplified() joins the wrapped lines with single spaces, so the whole paragraph matches only
    // if no word was lost or reordered.
    EXPECT_TRUE(text.simplified().contains(paragraph)) << text.toStdString();
    EXPECT_TRUE(text.simplified().contains(remark.join(u' '))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("row79")));
    // Pages in the extracted text are separated by form feeds.
    const QStringList sheets = pdfText(pdf).split(u'\f');
    const ExeFileInfo version = ReadVersionInfo();
    for (int page = 1; page <= 2; ++page) {
        // The last line of each page is its footer: product name, version and "Page n of 2".
        const QString footer = sheets[page - 1].trimmed().split(u'\n').last().simplified();
        EXPECT_EQ(footer,
                  version.productName + u' ' + version.productVersion + QStringLiteral(" Page %1 of 2").arg(page));
    }
}

TEST(PageFlow, AWordWiderThanItsRoomWrapsInsteadOfRunningPastTheEdge)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QPdfWriter writer(&file);
    report::setUpReportPdf(writer, report::ReportPageLayout(QPageSize(QPageSize::A4)), QStringLiteral("Long"));
    report::PageFlow flow(writer, QSizeF(writer.width(), writer.height()));
    // A run of 200 letters with no space cannot be broken at a blank; the caption and the table
    // cell below have the same trouble.
    const QString path = QStringLiteral("/srv/") + QString(200, u'p');
    flow.paragraph(QStringLiteral("Notes: ") + path, flow.fonts().body, 2);
    flow.caption(QString(200, u'c'));
    flow.table({{QStringLiteral("Unit"), QStringLiteral("Value")}, {QString(60, u'u'), QStringLiteral("1")}},
               {0.2, 0.2});
    report::paintPages(writer, flow.take());
    file.close();

    const PdfInfo info = pdfInfo(pdf);
    const std::vector<PdfWord> words = pdfWords(pdf);
    ASSERT_FALSE(words.empty());
    // Inside the right margin; the cell inside its column, the first fifth of the width.
    const qreal right = info.pageSize.width() - report::ReportMargins().right() / 25.4 * 72 + 1;
    QString letters;
    for (const PdfWord &word : words) {
        EXPECT_LE(word.box.right(), right) << word.text.toStdString();
        if (word.text.startsWith(u'u')) {
            // The cell's column is a fifth of the width, so half the page is a loose bound for
            // staying inside it.
            EXPECT_LT(word.box.right(), info.pageSize.width() * 0.5) << "the cell stays in its column";
        }
        letters += word.text;
    }
    // Nothing is cut.
    EXPECT_EQ(letters.count(u'p'), 200);
    EXPECT_EQ(letters.count(u'c'), 200);
    // The extra u is the one in the header "Value".
    EXPECT_EQ(letters.count(u'u'), 60 + 1); // and the header's
}

} // namespace
} // namespace talvex::testing
