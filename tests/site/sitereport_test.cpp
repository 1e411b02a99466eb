// The site report read back by poppler: the title block, every input with its unit, every
// setting, four significant digits in the body and every digit in the appendix, in the
// decimal separator it is written with; no line past the margin and no map without its
// heading on its page.

#include "site/siteoutputs.h"
#include "site/sitereporttexts.h"
#include "tests/support/pdfreaders.h"
#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <memory>
#include <utility>

namespace talvex::site {
namespace {

// Traces both formats: 5.2098123e-5 gives four significant digits, "5.210", with a typeset power
// of ten. 123456.0 rounds to "123500" and takes no power. 0 is a bare "0". The full form keeps
// every digit given, for example "5.2098123" and "1.02997".
TEST(SiteReportTexts, FourDigitsWithATypesetPowerAndEveryDigitInTheAppendix)
{
    struct Case
    {
        double value;
        const char *report; // with '.'; the same with ',' in its place
        const char *full;
    };
    const Case cases[] = {
        {5.2098123e-5, "5.210 × 10⁻⁵", "5.2098123 × 10⁻⁵"},
        {1.02997, "1.030", "1.02997"},
        {0.1, "0.1000", "0.1"},
        {123456.0, "123500", "123456"},
        {2.5e7, "2.500 × 10⁷", "2.5 × 10⁷"},
        {0, "0", "0"},
        {-0.000321, "-0.0003210", "-0.000321"},
    };
    for (const Case &c : cases) {
        for (char separator : {'.', ','}) {
            SCOPED_TRACE(std::string(c.report) + " with " + separator);
            // Replaces every '.' with the separator under test. This is safe for the "×" and
            // superscript characters, because none of their UTF-8 bytes equals '.'.
            const auto localised = [separator](std::string text) {
                for (char &ch : text)
                    ch = ch == '.' ? separator : ch;
                return text;
            };
            EXPECT_EQ(ReportNumber(c.value, separator), localised(c.report));
            EXPECT_EQ(FullNumber(c.value, separator), localised(c.full));
        }
    }
    // Positions keep their fraction and take no exponent: 5548355.5 keeps ",5", and -1000 has no
    // fractional part to show.
    EXPECT_EQ(ReportPosition(5548355.5, ','), "5548355,5");
    EXPECT_EQ(ReportPosition(-1000, '.'), "-1000");
    // With a decimal comma, list items are split by "; ", so a point reads "(-1000; -800)" and its
    // comma is not mistaken for a list break.
    EXPECT_EQ(ListSeparator(','), "; ");
    EXPECT_EQ(ListSeparator('.'), ", ");
}

// Only name, substance, MAC, position, H, M and Xf vary between stacks; D, dT, W0, A and F are
// fixed. The Kiln pattern below expects 1.2, 60, 8, 200 and 1 for these. An Xf of 0 (Boiler) is
// expected to print as a dash.
Source Stack(const char *name, const char *substance, float mac, double x, double y, float h, float m, float xf)
{
    Source source;
    source.name = name;
    source.substance = substance;
    source.x = x;
    source.y = y;
    source.stack.MAC = mac;
    source.stack.H = h;
    source.stack.D = 1.2f;
    source.stack.dT = 60;
    source.stack.M = m;
    source.stack.W0 = 8;
    source.stack.Xf = xf;
    source.stack.A = 200;
    source.stack.F = 1;
    return source;
}

// Two stacks of SO2 with a background, one of NO2 and their group.
std::shared_ptr<CalculatedSite> SmallSite()
{
    const std::vector<Source> sources = {
        Stack("Boiler", "SO2", 0.3f, -300, -100, 30, 6, 0),
        Stack("Kiln", "SO2", 0.3f, 250, 150, 45, 10, 35),
        Stack("Furnace", "NO2", 0.5f, 100, -250, 35, 5, 0),
    };
    SiteSettings settings;
    // An extent of 2000 m by 1600 m at a step of 20 m gives 2000/20+1 = 101 columns and 1600/20+1
    // = 81 rows. The grid line checked below expects exactly these counts.
    settings.extent = std::array<double, 4>{-1000, -800, 1000, 800};
    settings.step = 20;
    // A step of 30° gives 360/30 = 12 directions, from 0° to 330°.
    settings.directionStep = 30;
    settings.background["SO2"] = 0.002;
    settings.groups.push_back({"Acid", {"SO2", "NO2"}});
    auto calculated = std::make_shared<CalculatedSite>();
    calculated->prepared = PrepareSite(sources, settings);
    const PreparedSite &p = calculated->prepared;
    // Fields and summaries are matched to layers by index k, so summaries[k] describes layers[k]
    // and fields[k].
    calculated->fields = ComputeSiteField(p.site, p.layers, p.wind, p.grid);
    for (std::size_t k = 0; k < p.layers.size(); ++k)
        calculated->summaries.push_back(SummaryOf(p.site, p.layers[k], calculated->fields[k], p.wind, p.grid));
    calculated->systemName = "local metres";
    // No levels are set, so the settings' own levels are carried over; the isoline line is checked
    // against them.
    calculated->levels = settings.levels;
    return calculated;
}

class SiteReportTest : public ::testing::TestWithParam<char>
{
protected:
    // One calculated site is shared by every test and both separators, and is released when the
    // suite ends.
    static void SetUpTestSuite() { site = SmallSite(); }
    static void TearDownTestSuite() { site.reset(); }

    // Each call writes report.pdf into this test's scratch folder. It expects no error back and
    // returns the path in the form the PDF readers take.
    QString written(const SiteReportDetails &details)
    {
        const std::string path = folder.file("report.pdf");
        EXPECT_EQ(WriteSiteReport(path, site->run(), details), std::nullopt);
        return QString::fromStdString(path);
    }

    static std::shared_ptr<CalculatedSite> site;
    testing::ScratchFolder folder;
};
std::shared_ptr<CalculatedSite> SiteReportTest::site;

// Converts the UTF-8 text from the report's number helpers so it can be compared with the text
// extracted from the PDF.
QString Text(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

TEST_P(SiteReportTest, ListsEveryInputAndValueInTheSeparatorItIsWrittenWith)
{
    const char separator = GetParam();
    SiteReportDetails details;
    details.about = {"North plant", "", "", "A. Engineer", "Permit renewal"};
    details.decimalSeparator = separator;
    const QString pdf = written(details);
    const QString text = testing::pdfText(pdf);
    const testing::PdfInfo info = testing::pdfInfo(pdf);
    // More than one page is required so the page counter is tested beyond "1 of 1".
    ASSERT_GT(info.pages, 1);
    EXPECT_EQ(info.title, QStringLiteral("Site report - North plant"));

    // The title block and the pages counted.
    for (const char *line : {"Site: North plant", "Author: A. Engineer", "Notes: Permit renewal"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line;
    // Both %1 receive the page count, so this matches only the last page's footer, for example
    // "Page 3 of 3".
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %1").arg(info.pages))) << text.toStdString();

    // The sources' columns with their units under them, Xf among them; an Xf not given is a
    // dash.
    const std::vector<testing::PdfWord> words = testing::pdfWords(pdf);
    // A unit counts as under its symbol when both are on page 1, their left edges are within 1
    // point, and the unit's top is below the symbol's top but no more than 4 points past the
    // symbol's bottom.
    const auto under = [&words](const QString &symbol, const QString &unit) {
        for (const testing::PdfWord &top : words) {
            for (const testing::PdfWord &below : words) {
                if (top.text == symbol && below.text == unit && top.page == 1 && below.page == 1
                    && std::abs(top.box.left() - below.box.left()) < 1 && below.box.top() > top.box.top()
                    && below.box.top() < top.box.bottom() + 4)
                    return true;
            }
        }
        return false;
    };
    for (const auto &[symbol, unit] : {std::pair{"x", "m"},
                                       {"MAC", "mg/m³"},
                                       {"H", "m"},
                                       {"D", "m"},
                                       {"dT", "K"},
                                       {"M", "g/s"},
                                       {"W0", "m/s"},
                                       {"Xf", "%"}})
        EXPECT_TRUE(under(QString::fromUtf8(symbol), QString::fromUtf8(unit))) << symbol << " over " << unit;
    // "[.,]" accepts either separator, so one pattern serves both parameters.
    const QRegularExpression kiln(QStringLiteral("Kiln\\s+SO2\\s+250\\s+150\\s+0[.,]3\\s+45\\s+1[.,]2\\s+60\\s+10\\s+8"
                                                 "\\s+35\\s+200\\s+1"));
    EXPECT_TRUE(kiln.match(text).hasMatch()) << text.toStdString();
    // The dash for Boiler's Xf of 0 must follow on the same extracted line, since "." in the
    // pattern does not match a line break.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Boiler\\s+SO2\\s+-300\\s+-100\\s.*–")).match(text).hasMatch());

    // Every setting: the grid, the winds and their rule, the levels, the background and the group.
    const QString list = Text(ListSeparator(separator));
    const QString grid = QStringLiteral("Grid: 101 × 81 receptors from (-1000") + list
                         + QStringLiteral("-800) to (1000") + list + QStringLiteral("800) every 20 m");
    EXPECT_TRUE(text.contains(grid)) << grid.toStdString() << '\n' << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Wind: 12 directions every 30° from 0° to 330°")));
    EXPECT_TRUE(text.contains(QStringLiteral("Wind speeds: method")));
    QStringList levels;
    for (double level : site->levels)
        levels << Text(FullNumber(level, separator));
    EXPECT_TRUE(text.contains(QStringLiteral("Isolines at ") + levels.join(list) + QStringLiteral(" × MAC")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Background, mg/m³")));
    EXPECT_TRUE(text.contains(Text(ReportNumber(0.002, separator))));
    // Group members are expected to be joined by ", " under both separators.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Acid\\s+SO2, NO2")).match(text).hasMatch()) << text.toStdString();

    // Each layer's values to four digits in its section and with all digits in the appendix.
    const qsizetype appendix = text.indexOf(QStringLiteral("Appendix: values at full precision"));
    ASSERT_GT(appendix, 0);
    for (const LayerSummary &s : site->summaries) {
        SCOPED_TRACE(s.name);
        const QString largest = QStringLiteral("Largest value ") + Text(ReportNumber(s.largest, separator));
        EXPECT_TRUE(text.left(appendix).contains(largest)) << largest.toStdString();
        EXPECT_TRUE(text.mid(appendix).contains(Text(FullNumber(s.largest, separator))));
        for (const SourceShare &share : s.contributions)
            EXPECT_TRUE(text.mid(appendix).contains(Text(FullNumber(share.value, separator)))) << share.name;
    }
    // A group's values are shares of MAC, said once.
    EXPECT_FALSE(text.contains(QStringLiteral("MAC (")));
    // No exponent of a program's text anywhere.
    EXPECT_FALSE(QRegularExpression(QStringLiteral("\\d[eE][-+]?\\d")).match(text).hasMatch()) << text.toStdString();
    // Only the separator asked for sits between digits (but in the footer's version).
    const QChar other = separator == '.' ? QLatin1Char(',') : QLatin1Char('.');
    QString body = text;
    // Drops "Talvex" and the word after it, so the version number in the footer cannot trip the
    // separator check.
    body.remove(QRegularExpression(QStringLiteral("Talvex \\S+")));
    EXPECT_FALSE(QRegularExpression(QStringLiteral("\\d\\") + other + QStringLiteral("\\d")).match(body).hasMatch())
        << body.toStdString();
}

TEST_P(SiteReportTest, NoLineRunsOffThePageAndEveryMapHasItsHeadingOnItsPage)
{
    SiteReportDetails details;
    // A 300-letter word with no break point, placed after a short one, tests that the notes still
    // stay within the margin.
    details.about.notes = std::string(40, 'x') + " " + std::string(300, 'n');
    details.decimalSeparator = GetParam();
    const QString pdf = written(details);
    const testing::PdfInfo info = testing::pdfInfo(pdf);
    const std::vector<testing::PdfWord> words = testing::pdfWords(pdf);
    ASSERT_FALSE(words.empty());
    for (const testing::PdfWord &word : words)
        EXPECT_LE(word.box.right(), info.pageSize.width() - 20) << word.text.toStdString() << " on " << word.page;

    // "Map of Substance SO2": the heading's page is its picture's, for every layer.
    std::vector<int> headings;
    // A heading is found as the word "Map" directly followed by "of"; the bound k + 1 keeps
    // words[k + 1] in range.
    for (std::size_t k = 0; k + 1 < words.size(); ++k) {
        if (words[k].text == u"Map" && words[k + 1].text == u"of")
            headings.push_back(words[k].page);
    }
    std::vector<int> pictures;
    for (const testing::PdfImage &image : testing::pdfImageList(pdf))
        pictures.push_back(image.page);
    EXPECT_EQ(headings.size(), site->prepared.layers.size());
    // Comparing the vectors checks both the count and the order, so the n-th heading and the n-th
    // image must share a page.
    EXPECT_EQ(headings, pictures);
}

INSTANTIATE_TEST_SUITE_P(Separators, SiteReportTest, ::testing::Values('.', ','),
                         [](const ::testing::TestParamInfo<char> &info) {
                             // Gives the two instantiations readable names in place of the
                             // characters '.' and ','.
                             return info.param == '.' ? std::string("Point") : std::string("Comma");
                         });

} // namespace
} // namespace talvex::site
