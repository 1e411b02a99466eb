// The report of the first worked example as PDF, read back with poppler's tools: its text
// (every input and result exactly as the window shows it), its fonts, its one image (the
// map's own pixels) and its pages rendered, to find the chart and the map where the layout
// puts them. Suites whose names begin with "Locale" run again under a decimal-comma locale.
#include "calc/numbertext.h"
#include "calc/resultfields.h"
#include "map/mapclasses.h"
#include "map/mapfiles.h"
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

TEST_F(LocaleReportFile, ShowsEveryInputAsTypedWithItsDescriptionAndUnit)
{
    const QString text = pdfText(pdf);
    const struct
    {
        const char *symbol;
        const char *description;
        const char *value;
        const char *unit;
    } rows[] = {
        {"MAC", "Maximum acceptable concentration", "0.05", "mg/(m^3)"},
        {"H", "Height of tube", "50", "m"},
        {"D", "Diameter of tube at output point", "2", "m"},
        {"dT", "Temperature difference (air <> pollutant)", "100", "°K, °C, K"},
        {"M", "Mass flow of the pollutant", "20", "g/s"},
        {"W0", "Average velocity of the pollutant", "10", "m/s"},
        {"Xf", "Effectiveness of the pollutant", "1", "%"},
        {"A", "Dispersion coefficient", "200", "(s^1/3)(m^3)(K^1/3)/g"},
        {"F", "Sedimentation/settling coefficient", "1", "–"},
        {"U", "Wind velocity", "3", "m/s"},
    };
    for (const auto &row : rows) {
        EXPECT_TRUE(hasRow(text, {QString::fromUtf8(row.symbol), QString::fromUtf8(row.description), number(row.value),
                                  QString::fromUtf8(row.unit)}))
            << row.symbol << "\n"
            << text.toStdString();
    }
}

TEST_F(LocaleReportFile, ShowsTheFifteenQuantitiesAsTheResultsPageDoes)
{
    const QString text = pdfText(pdf);
    const DispersionResults &r = data->calculation.results;
    const struct
    {
        const char *symbol;
        float value;
        const char *description;
        const char *unit;
    } rows[] = {
        {"Cm", r.Cm, "Maximum concentration (worst case)", "mg/(m^3)"},
        {"Cmn", r.Cmn, "Maximum concentration", "mg/(m^3)"},
        {"Xm", r.Xm, "Distance of maximum conc. from source (worst case)", "m"},
        {"Xmn", r.Xmn, "Distance of maximum conc. from source", "m"},
        {"Vm", r.Vm, "Parameter Vm", "–"},
        {"V1", r.V1, "Parameter V1", "m^3/s"},
        {"Hm", r.Hm, "Maximum height of the tube", "m"},
        {"MTO", r.MTO, "Maximum tolerable outflow", "g/s"},
        {"Um", r.Um, "Dangerous wind velocity", "m/s"},
        {"f", r.f, "Parameter f", "–"},
        {"m", r.m, "Parameter m", "–"},
        {"n", r.n, "Parameter n", "–"},
        {"d", r.d, "Parameter d", "–"},
        {"r", r.r, "Ratio Cmn / Cm at wind velocity U", "–"},
        {"p", r.p, "Ratio Xmn / Xm at wind velocity U", "–"},
    };
    for (const auto &row : rows) {
        // The text of the results page's field: the stored value in the general format.
        const QString shown = QString::fromStdString(FormatGeneral(row.value, localeSeparator()));
        EXPECT_TRUE(hasRow(text, {QString::fromUtf8(row.symbol), QString::fromUtf8(row.description), shown,
                                  QString::fromUtf8(row.unit)}))
            << row.symbol << " " << shown.toStdString();
    }
    // The worked example's values, known to four decimals from the log.
    EXPECT_TRUE(text.contains(QStringLiteral("Calculated -> Xmn = ") + number("718.9857")));
    EXPECT_TRUE(text.contains(QStringLiteral("Calculated -> MTO = ") + number("9.8409")));
    if (localeSeparator() == ',') {
        EXPECT_TRUE(hasRow(text, {QStringLiteral("MAC"), QStringLiteral("Maximum acceptable concentration"),
                                  QStringLiteral("0,05"), QStringLiteral("mg/(m^3)")}));
        EXPECT_FALSE(text.contains(QStringLiteral("0.05")));
    }
}

TEST_F(ReportFile, HeaderSummaryLogAndFooters)
{
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Calculation report")));
    EXPECT_TRUE(text.contains(VersionLine()));
    EXPECT_TRUE(text.contains(QStringLiteral("Project: Stack A")));

    EXPECT_TRUE(hasRow(text, {QStringLiteral("Records"), QStringLiteral("2270, one per metre from 0 m to 2269 m")}));
    EXPECT_TRUE(hasRow(text, {QStringLiteral("MAC exceeded"), QStringLiteral("from 275 m to 2268 m")}));
    const QString largest = QString::fromStdString(FormatGeneral(data->calculation.profile[718], '.'));
    EXPECT_TRUE(hasRow(text, {QStringLiteral("Largest value"), largest + QStringLiteral(" mg/(m^3) at 718 m")}));
    EXPECT_TRUE(hasRow(text, {QStringLiteral("End of the profile"), QStringLiteral("below MAC again at 2269 m")}));

    // The calculation's log, line by line and in order.
    ASSERT_EQ(data->logLines.size(), 17u);
    EXPECT_EQ(data->logLines[1], QStringLiteral("Calculated -> V1 = 31.4159"));
    qsizetype at = 0;
    for (const QString &line : data->logLines) {
        const qsizetype found = text.indexOf(line, at);
        EXPECT_GE(found, at) << line.toStdString();
        at = std::max(at, found);
    }

    const PdfInfo info = pdfInfo(pdf);
    ASSERT_EQ(info.pages, 2);
    EXPECT_NEAR(info.pageSize.width(), 595.28, 0.5); // A4 portrait
    EXPECT_NEAR(info.pageSize.height(), 841.89, 0.5);
    const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    for (int page = 1; page <= 2; ++page) {
        EXPECT_TRUE(hasRow(pages[page - 1].trimmed().split(u'\n').last(),
                           {QStringLiteral("Talvex"), QStringLiteral("Page %1 of 2").arg(page)}))
            << "page " << page;
    }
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
    EXPECT_EQ(list[0].height, 430);
    EXPECT_NE(list[0].encoding, QStringLiteral("jpeg")) << "the map must be stored losslessly";

    // The map as "Save plot" writes it, read back from its file.
    const int length = static_cast<int>(data->calculation.profile.size());
    const map::MapPicture saved(data->calculation, map::MapGeometry{length, 200, 1});
    const QString bmp = dir->filePath(QStringLiteral("MAC_plot.bmp"));
    map::WriteMapFile(saved, bmp, map::MapFileFormat::Bmp);
    const QImage expected(bmp);
    ASSERT_EQ(expected.size(), QSize(2300, 430));
    const std::vector<QImage> images = pdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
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

    static const QRegularExpression scale(QStringLiteral("1 pixel = (\\d+) m"));
    const int k = scale.match(pdfText(pdf, false).simplified()).captured(1).toInt();
    ASSERT_GT(k, 1);
    const int length = static_cast<int>(data.calculation.profile.size());
    const map::HalfWidthSearch search = map::LateralHalfWidth(data.calculation.profile, 0.005f, 3);
    const QSize room = report::MapRoomFor(
        QSizeF(report::ReportPageLayout(report::LocalePaperSize()).paintRectPixels(report::ReportDpi).size()));
    const map::MapGeometry geometry{length, search.halfWidth, k};
    const map::MapGeometry finer{length, search.halfWidth, k - 1};
    EXPECT_TRUE(geometry.width() <= room.width() && geometry.height() <= room.height());
    EXPECT_FALSE(finer.width() <= room.width() && finer.height() <= room.height());

    const std::vector<QImage> images = pdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].convertToFormat(QImage::Format_RGB32),
              map::MapPicture(data.calculation, geometry).renderWhole().convertToFormat(QImage::Format_RGB32));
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
