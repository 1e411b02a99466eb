// The report of the first worked example as PDF, read back with poppler's tools: its text
// (every input and result exactly as the window shows it), its fonts, its one image (the
// map's own pixels) and its pages rendered, to find the chart and the map where the layout
// puts them. Suites whose names begin with "Locale" run again under a decimal-comma locale.
#include "calc/numbertext.h"
#include "calc/quantities.h"
#include "map/mapclasses.h"
#include "map/mapfiles.h"
#include "map/mapgeometry.h"
#include "map/mappicture.h"
#include "platform/version/versioninfo.h"
#include "report/reportdocument.h"
#include "report/reportpages.h"
#include "tests/support/pdfreaders.h"
#include "tests/support/picturereaders.h"
#include "tests/support/reportexample.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace talvex::testing {
namespace {

class ReportFile : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<QTemporaryDir>();
        data = std::make_unique<report::ReportData>(ReportOf(FirstExample));
        pdf = dir->filePath(QStringLiteral("first.pdf"));
        report::SaveReport(pdf, *data);
    }
    static void TearDownTestSuite()
    {
        data.reset();
        dir.reset();
    }

    static QString number(const char *text)
    {
        QString shown = QString::fromLatin1(text);
        shown.replace(u'.', QChar::fromLatin1(localeSeparator()));
        return shown;
    }

    // True when some line of `text` holds the fields in this order, apart by blanks only.
    static bool hasRow(const QString &text, const QStringList &fields)
    {
        QStringList escaped;
        for (const QString &field : fields)
            escaped << QRegularExpression::escape(field);
        const QRegularExpression row(QStringLiteral("^\\s*") + escaped.join(QStringLiteral("\\s+"))
                                         + QStringLiteral("\\s*$"),
                                     QRegularExpression::MultilineOption);
        return row.match(text).hasMatch();
    }

    static inline std::unique_ptr<QTemporaryDir> dir;
    static inline std::unique_ptr<report::ReportData> data;
    static inline QString pdf;
};

using LocaleReportFile = ReportFile;

// The pages of the first worked example's report.
constexpr int ReportPages = 3;

// The map as the page shows it: the picture without its own labels, below the band of the
// distance scale.
QImage pageMap(const CalculationData &data, const map::MapGeometry &geometry)
{
    const QImage whole = map::MapPicture(data, geometry).renderWhole(1, map::MapPicture::Labels::Omitted);
    return whole.copy(0, map::Margin, whole.width(), whole.height() - map::Margin)
        .convertToFormat(QImage::Format_RGB32);
}

QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString unitOf(std::string_view unit)
{
    return unit.empty() ? QStringLiteral("–") : utf8(unit);
}

TEST_F(LocaleReportFile, ShowsEveryInputAsTypedWithItsDescriptionAndUnit)
{
    const QString text = pdfText(pdf);
    const auto typed = InputTexts(FirstExample);
    for (const InputQuantity &input : InputQuantities) {
        const QString value = number(typed[static_cast<std::size_t>(input.id)].c_str());
        EXPECT_TRUE(hasRow(text, {utf8(input.symbol), utf8(input.description), value, unitOf(input.unit)}))
            << input.symbol << "\n"
            << text.toStdString();
    }
    // Typeset units, not the input page's plain-text ones.
    EXPECT_TRUE(hasRow(text, {QStringLiteral("MAC"), QStringLiteral("maximum acceptable ground-level concentration"),
                              number("0.05"), QStringLiteral("mg/m³")}));
    if (localeSeparator() == ',') {
        EXPECT_FALSE(text.contains(QStringLiteral("0.05")));
    }
}

// The quantities to four significant digits in their table, and every input and result
// with all the digits of the results page in the appendix.
TEST_F(LocaleReportFile, ShowsTheQuantitiesToFourDigitsAndInFullInTheAppendix)
{
    const QString text = pdfText(pdf);
    const qsizetype appendix = text.indexOf(QStringLiteral("Appendix: values at full precision"));
    ASSERT_GT(appendix, 0);
    const QString body = text.left(appendix);
    const QString tail = text.mid(appendix);
    const struct
    {
        const char *symbol;
        const char *digits; // four significant digits of the worked example
        const char *unit;
    } rows[] = {
        {"Cm", "0.1016", "mg/m³"}, {"Cmn", "0.1015", "mg/m³"}, {"Xm", "708.9", "m"}, {"Xmn", "719.0", "m"},
        {"Vm", "2.584", "–"},      {"V1", "31.42", "m³/s"},    {"Hm", "71.28", "m"}, {"MTO", "9.841", "g/s"},
        {"Um", "2.872", "m/s"},    {"f", "0.8000", "–"},       {"m", "0.9302", "–"}, {"n", "1.000", "–"},
        {"d", "14.18", "–"},       {"r", "0.9987", "–"},       {"p", "1.014", "–"},
    };
    for (const auto &row : rows) {
        const ResultQuantity *result = nullptr;
        for (const ResultQuantity &quantity : ResultQuantities)
            result = quantity.symbol == row.symbol ? &quantity : result;
        ASSERT_NE(result, nullptr) << row.symbol;
        EXPECT_TRUE(hasRow(body, {QString::fromLatin1(row.symbol), utf8(result->description), number(row.digits),
                                  QString::fromUtf8(row.unit)}))
            << row.symbol << "\n"
            << body.toStdString();
        // The text of the results page's field: the stored value in the general format.
        const QString shown =
            QString::fromStdString(FormatGeneral(data->data.results.*result->member, localeSeparator()));
        EXPECT_TRUE(hasRow(
            tail, {QString::fromLatin1(row.symbol), utf8(result->description), shown, QString::fromUtf8(row.unit)}))
            << row.symbol << " " << shown.toStdString();
    }
    for (const InputQuantity &input : InputQuantities) {
        const QString stored =
            QString::fromStdString(FormatGeneral(data->data.source.*input.member, localeSeparator()));
        EXPECT_TRUE(hasRow(tail, {utf8(input.symbol), utf8(input.description), stored, unitOf(input.unit)}))
            << input.symbol << " " << stored.toStdString();
    }
    // The two quantities that surprise readers are explained in a sentence each.
    EXPECT_TRUE(body.simplified().contains(QStringLiteral("Hm is not a height of this stack")));
    EXPECT_TRUE(body.simplified().contains(QStringLiteral("MTO is the largest mass flow this stack may emit")));
    // The worked example's values, known to four decimals from the log.
    EXPECT_TRUE(text.contains(QStringLiteral("Calculated -> Xmn = ") + number("718.9857")));
    EXPECT_TRUE(text.contains(QStringLiteral("Calculated -> MTO = ") + number("9.8409")));
}

TEST_F(ReportFile, HeaderSummaryLogAndFooters)
{
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Calculation report")));
    // No copyright notice heads the document; the footer names the program and its version.
    EXPECT_FALSE(text.contains(ReadVersionInfo().legalCopyright));
    EXPECT_TRUE(text.contains(QStringLiteral("Project: Stack A")));

    EXPECT_TRUE(hasRow(text, {QStringLiteral("Records"), QStringLiteral("2270, one per metre from 0 m to 2269 m")}));
    EXPECT_TRUE(hasRow(text, {QStringLiteral("MAC exceeded"), QStringLiteral("from 275 m to 2268 m")}));
    EXPECT_TRUE(hasRow(text, {QStringLiteral("Largest value"), QStringLiteral("0.1015 mg/m³ at 718 m")}));
    EXPECT_TRUE(hasRow(text, {QStringLiteral("End of the profile"), QStringLiteral("below MAC again at 2269 m")}));

    // The calculation's log, line by line and in order.
    ASSERT_EQ(data->logLines.size(), 17u);
    EXPECT_EQ(data->logLines[1], "Calculated -> V1 = 31.4159");
    qsizetype at = 0;
    for (const std::string &line : data->logLines) {
        const qsizetype found = text.indexOf(QString::fromStdString(line), at);
        EXPECT_GE(found, at) << line;
        at = std::max(at, found);
    }

    const PdfInfo info = pdfInfo(pdf);
    ASSERT_EQ(info.pages, ReportPages);
    EXPECT_NEAR(info.pageSize.width(), 595.28, 0.5); // A4 portrait
    EXPECT_NEAR(info.pageSize.height(), 841.89, 0.5);
    const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), ReportPages);
    const QString program = QStringLiteral("Talvex ") + ReadVersionInfo().productVersion;
    for (int page = 1; page <= ReportPages; ++page) {
        EXPECT_TRUE(hasRow(pages[page - 1].trimmed().split(u'\n').last(),
                           {program, QStringLiteral("Page %1 of %2").arg(page).arg(ReportPages)}))
            << "page " << page;
    }
}

TEST_F(ReportFile, TitleBlockChecksAndTheMapsLegend)
{
    report::ReportData described = *data;
    described.about = {"Brick works Ostrov", "Kiln stack K2", "SO₂", "J. Novák", "Permit renewal.\nVariant B."};
    const QString path = dir->filePath(QStringLiteral("described.pdf"));
    report::SaveReport(path, described);
    const QString text = pdfText(path);
    for (const char *line : {"Site: Brick works Ostrov", "Source: Kiln stack K2", "Substance: SO₂", "Author: J. Novák",
                             "Notes: Permit renewal.", "Variant B."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();

    // The worked example is plausible; the section says so.
    const qsizetype checks = text.indexOf(QStringLiteral("\nChecks\n"));
    ASSERT_GT(checks, 0) << text.toStdString();
    EXPECT_TRUE(text.mid(checks).contains(QStringLiteral("No input is doubtful")));

    // The legend as the page draws it, in legible text, and no pixel scale on paper.
    const QString plain = pdfText(pdf).simplified();
    EXPECT_TRUE(plain.contains(QStringLiteral("below MAC 100 % 150 % 200 % 300 % of MAC and more")))
        << plain.toStdString();
    EXPECT_FALSE(plain.contains(QStringLiteral("pixel")));
}

TEST(ReportChecks, DoubtfulInputsAreListedInTheChecksSection)
{
    QTemporaryDir dir;
    WorkedExample example = FirstExample;
    example.h = -50;
    example.u = 0.3f;
    const report::ReportData data = ReportOf(example);
    const QString pdf = dir.filePath(QStringLiteral("doubtful.pdf"));
    report::SaveReport(pdf, data);
    const QString text = pdfText(pdf).simplified();
    const qsizetype checks = text.indexOf(QStringLiteral(" Checks "));
    ASSERT_GT(checks, 0);
    const QString section = text.mid(checks, text.indexOf(QStringLiteral("Concentration profile"), checks) - checks);
    EXPECT_TRUE(section.contains(QStringLiteral("Warning: H = -50 m is negative"))) << section.toStdString();
    EXPECT_TRUE(section.contains(QStringLiteral("Note: U = 0.3 m/s is below 0.5 m/s"))) << section.toStdString();
    EXPECT_LT(section.indexOf(QStringLiteral("Warning:")), section.indexOf(QStringLiteral("Note:")));
}

TEST_F(ReportFile, FontsAreEmbedded)
{
    const std::vector<PdfFont> fonts = pdfFonts(pdf);
    ASSERT_FALSE(fonts.empty());
    for (const PdfFont &font : fonts)
        EXPECT_TRUE(font.embedded) << font.name.toStdString();
}

TEST_F(ReportFile, TheOnlyImageIsTheMapWithThePixelsOfSavePlot)
{
    // Text and chart are vector drawing: the map is the one picture in the file.
    const std::vector<PdfImage> list = pdfImageList(pdf);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].page, 2);
    EXPECT_EQ(list[0].width, 2300);
    EXPECT_EQ(list[0].height, 430 - map::Margin);
    EXPECT_NE(list[0].encoding, QStringLiteral("jpeg")) << "the map must be stored losslessly";

    // The map as "Save plot" writes it, read back from its file: the same pixels, without
    // the picture's own scales and legend (the page draws them legibly) and the band
    // along the top that held the distance scale.
    const int length = static_cast<int>(data->data.profile.size());
    const map::MapPicture saved(data->data, map::MapGeometry{length, 200, 1});
    const QString bmp = dir->filePath(QStringLiteral("MAC_plot.bmp"));
    map::WriteMapFile(saved, bmp, map::MapFileFormat::Bmp);
    const QImage plot = QImage(bmp).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(plot.size(), QSize(2300, 430));
    const std::vector<QImage> images = pdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    const QImage page = images[0].convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(page, pageMap(data->data, map::MapGeometry{length, 200, 1}));
    // Wherever the saved plot has no label, the page's map has its pixel.
    const QImage labelled = saved.renderWhole();
    const QImage unlabelled = saved.renderWhole(1, map::MapPicture::Labels::Omitted);
    int same = 0, differ = 0;
    for (int y = map::Margin; y < plot.height(); ++y) {
        for (int x = 0; x < plot.width(); ++x) {
            if (labelled.pixel(x, y) != unlabelled.pixel(x, y))
                continue; // a scale or legend pixel
            (page.pixel(x, y - map::Margin) == plot.pixel(x, y) ? same : differ)++;
        }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(same, 2300 * 300);
}

// With MAC 0.005 the map at one metre a pixel (9,310 pixels wide) holds more pixels than a
// printer can place on the page: the report draws it at the finest coarser scale that fits.
TEST(ReportMap, AMapTooLargeForThePageIsDrawnAtACoarserScale)
{
    QTemporaryDir dir;
    WorkedExample example = FirstExample;
    example.mac = 0.005f;
    const report::ReportData data = ReportOf(example);
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    report::SaveReport(pdf, data);

    const std::vector<QImage> images = pdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    const int length = static_cast<int>(data.data.profile.size());
    const map::HalfWidthSearch search = map::LateralHalfWidth(data.data.profile, 0.005f, 3);
    // The scale the picture was drawn at, from its width.
    int k = 1;
    while (k < length && map::MapGeometry{length, search.halfWidth, k}.width() > images[0].width())
        ++k;
    ASSERT_EQ(map::MapGeometry({length, search.halfWidth, k}).width(), images[0].width());
    ASSERT_GT(k, 1);
    const QSize room = report::MapRoomFor(
        QSizeF(report::ReportPageLayout(report::LocalePaperSize()).paintRectPixels(report::ReportDpi).size()));
    const map::MapGeometry geometry{length, search.halfWidth, k};
    const map::MapGeometry finer{length, search.halfWidth, k - 1};
    EXPECT_TRUE(geometry.width() <= room.width() && geometry.height() <= room.height());
    EXPECT_FALSE(finer.width() <= room.width() && finer.height() <= room.height());

    EXPECT_EQ(images[0].convertToFormat(QImage::Format_RGB32), pageMap(data.data, geometry));
}

TEST_F(LocaleReportFile, DatesTheCalculationInIso8601WhateverTheLanguage)
{
    const QDateTime when(QDate(2026, 3, 6), QTime(14, 3, 27));
    const int offset = when.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2:%3")
                             .arg(QChar(offset < 0 ? u'-' : u'+'))
                             .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Calculated: 2026-03-06T14:03:27") + zone)) << zone.toStdString();
}

TEST_F(LocaleReportFile, ChartAndMapStandWhereTheLayoutPutsThem)
{
    const std::vector<PdfWord> words = pdfWords(pdf);
    const auto headingTop = [&words](const QString &second) {
        for (std::size_t i = 0; i + 1 < words.size(); ++i) {
            if (words[i].page == 2 && words[i].text == u"Concentration" && words[i + 1].text == second)
                return words[i].box.top();
        }
        return -1.0;
    };
    const qreal chartTop = headingTop(QStringLiteral("chart"));
    const qreal mapTop = headingTop(QStringLiteral("map"));
    ASSERT_GE(chartTop, 0);
    ASSERT_GT(mapTop, chartTop + 200);

    // The chart's axis labels are text in the locale's digits: 2,000 m (2.000 with a
    // decimal comma) on the distance axis.
    const QString thousands = QStringLiteral("2") + QLocale::system().groupSeparator() + QStringLiteral("000");
    bool labelInChart = false;
    for (const PdfWord &word : words)
        labelInChart |=
            word.page == 2 && word.text == thousands && word.box.top() > chartTop && word.box.bottom() < mapTop;
    EXPECT_TRUE(labelInChart) << thousands.toStdString();

    // Rendered at 72 dpi a pixel is a point: the red curve lies between the two headings,
    // the map's greys below the second.
    const QImage page = pdfPage(pdf, 2, 72).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    int red = 0, redOutside = 0, grey = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QRgb pixel = page.pixel(x, y);
            if (isReddish(pixel))
                (y > chartTop && y < mapTop ? red : redOutside)++;
            const int g = qGray(pixel);
            if (y > mapTop && qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel) && g > 60 && g < 215)
                ++grey;
        }
    }
    EXPECT_GT(red, 300);
    EXPECT_GT(grey, 2000);
    // Outside the chart only the map's red cross and its legend mark are red.
    EXPECT_LT(redOutside, red / 5);
}

} // namespace
} // namespace talvex::testing
