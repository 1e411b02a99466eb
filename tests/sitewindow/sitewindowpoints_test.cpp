// The site window's control points and protection zone end to end: points imported and
// edited on their page, the outline and class on the Settings page, the calculation marking
// a failed point in the field and its contributions on a click, the report listing it, and
// the site file carrying it all to talvex-batch, whose report then says the same.
#include "sitewindow/sitewindow.h"

#include "platform/dialogs/dialogs.h"
#include "report/reportdetailsdialog.h"
#include "site/sitedocument.h"
#include "siteview/sitefieldcanvas.h"
#include "siteview/sitefieldview.h"
#include "sitewindow/pointspanel.h"
#include "sitewindow/pointstablemodel.h"
#include "sitewindow/zonebox.h"
#include "tests/support/batchprogram.h"
#include "tests/support/modaldialog.h"
#include "tests/support/pdfreaders.h"
#include "tests/support/scratchfolder.h"
#include "tests/support/shellcommand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace talvex::sitewindow {
namespace {

// Three stacks near Prague, two substances; the kiln's NO2 reaches past MAC north-east of it.
constexpr char SourcesCsv[] = "name,substance,lon,lat,MAC,H,D,dT,M,W0,A,F\n"
                              "Boiler 1,SO2,14.4213,50.0875,0.5,50,2,100,20,10,200,1\n"
                              "Boiler 2,SO2,14.4251,50.0861,0.5,35,1.2,80,6,9,200,1\n"
                              "Kiln,NO2,14.4301,50.0912,0.2,30,1,20,5,5,200,1\n";
// In the sources' UTM metres: a house where the kiln's NO2 is largest (1.7 MAC), a school
// held to 0.8 MAC that stays below it, and a park.
constexpr char PointsCsv[] = "name,kind,x,y\n"
                             "House 1,residential,459150,5549075\n"
                             "School,medical,459221.95,5548237.04\n"
                             "Park,recreation,458700,5548600\n";
constexpr char OutlineGeoJson[] =
    R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},"geometry":{"type":"Polygon",)"
    R"("coordinates":[[[14.42,50.086],[14.427,50.086],[14.427,50.0885],[14.42,50.0885],[14.42,50.086]]]}}]})";

QString LastError()
{
    const auto &shown = dialogs::testing::shown();
    for (auto box = shown.rbegin(); box != shown.rend(); ++box) {
        if (box->kind == dialogs::testing::ShownBox::Kind::Message)
            return box->text;
    }
    return {};
}

template <typename T> T *Child(const QWidget &window, const char *name)
{
    T *widget = window.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// The report's text without the time it was made.
QString ReportText(const QString &pdf)
{
    QString text = testing::pdfText(pdf);
    text.remove(QRegularExpression(QStringLiteral("\\d{4}-\\d{2}-\\d{2}[ T]\\d{2}:\\d{2}(:\\d{2})?")));
    return text;
}

TEST(SiteWindowPoints, AFailedPointIsMarkedClickedReportedAndSavedWithTheSite)
{
    dialogs::testing::reset();
    SiteWindow window([] { return std::array<QString, InputFieldCount>{}; });
    window.show();
    testing::ScratchFolder folder;
    const QString dir = QString::fromStdString(folder.path()) + QLatin1Char('/');
    testing::writeFile(folder.file("sources.csv"), SourcesCsv);
    testing::writeFile(folder.file("points.csv"), PointsCsv);
    testing::writeFile(folder.file("outline.geojson"), OutlineGeoJson);

    dialogs::testing::queueOpenFile(dir + QStringLiteral("sources.csv"));
    window.importSources();
    Child<QCheckBox>(window, "stepGiven")->setChecked(true);
    Child<QLineEdit>(window, "stepEdit")->setText(QStringLiteral("25"));
    Child<QLineEdit>(window, "directionStepEdit")->setText(QStringLiteral("10"));

    dialogs::testing::queueOpenFile(dir + QStringLiteral("points.csv"));
    window.importPoints();
    PointsTableModel &points = window.pointsPanel().model();
    ASSERT_EQ(points.rowCount(), 3) << LastError().toStdString();
    EXPECT_EQ(points.data(points.index(1, static_cast<int>(PointColumn::Kind))).toString(), QStringLiteral("medical"));
    dialogs::testing::queueOpenFile(dir + QStringLiteral("outline.geojson"));
    window.importOutline();
    EXPECT_EQ(LastError(), QString());
    Child<QComboBox>(window, "zoneWidthBox")->setCurrentIndex(4); // class 4: 100 m
    Child<QLineEdit>(window, "windRoseEdit")->setText(QStringLiteral("10, 10, 10, 10, 20, 10, 10, 20"));

    // A point added with a bad position is named, and calculates nothing until deleted.
    Child<QPushButton>(window, "addPointButton")->click();
    ASSERT_EQ(points.rowCount(), 4);
    // The first point added after the imported ones starts at the last of them.
    EXPECT_EQ(points.data(points.index(3, static_cast<int>(PointColumn::X))).toString(), QStringLiteral("458700"));
    points.setData(points.index(3, static_cast<int>(PointColumn::X)), QStringLiteral("east"));
    EXPECT_FALSE(window.calculate());
    EXPECT_TRUE(LastError().contains(QStringLiteral("Points, row 4, x: is not a number"))) << LastError().toStdString();
    points.removePointRows({3});
    dialogs::testing::reset();

    ASSERT_TRUE(window.calculate()) << LastError().toStdString();
    const std::shared_ptr<const site::CalculatedSite> calculated = window.calculated();
    ASSERT_TRUE(calculated->points);
    ASSERT_TRUE(calculated->zone);
    const auto &layers = calculated->points->layerNames;
    const std::size_t no2 = static_cast<std::size_t>(std::find(layers.begin(), layers.end(), "NO2") - layers.begin());
    ASSERT_LT(no2, layers.size());
    EXPECT_EQ(calculated->points->failingPoints(no2), std::vector<std::size_t>{0});
    EXPECT_TRUE(calculated->zone->corrected);

    // In the field of NO2 the house is marked red and the school green.
    siteview::SiteFieldView &view = window.fieldView();
    view.setLayer(no2);
    siteview::SiteFieldCanvas *canvas = view.field();
    const auto colourAt = [&](std::size_t point) {
        const QImage shown = canvas->viewport()->grab().toImage();
        const site::ControlPoint &p = calculated->points->points[point];
        return shown.pixelColor(canvas->viewportPointOf(QPointF(p.x, p.y)).toPoint() * shown.devicePixelRatio());
    };
    EXPECT_EQ(colourAt(0), QColor(220, 0, 0));
    EXPECT_EQ(colourAt(1), QColor(0, 150, 60));
    // In SO2, which the house meets, it is green (its ring and label still tell of NO2).
    view.setLayer(no2 == 0 ? 1 : 0);
    EXPECT_EQ(colourAt(0), QColor(0, 150, 60));
    view.setLayer(no2);

    // A click on the house's mark shows its contributions and that it fails.
    const site::ControlPoint &house = calculated->points->points[0];
    QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {},
                      (canvas->viewportPointOf(QPointF(house.x, house.y)) + QPointF(2, 1)).toPoint());
    const QString title = Child<QLabel>(window, "contributionTitle")->text();
    EXPECT_TRUE(title.startsWith(QStringLiteral("House 1 (residential): "))) << title.toStdString();
    EXPECT_TRUE(title.contains(QStringLiteral(", fails;"))) << title.toStdString();

    // The report lists the points, the rhumbs with the rose's correction, and the failure.
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{dir + QStringLiteral("window.pdf"), 1});
    // The report asks for its title block first (what another window remembered may be in
    // it): the same site and author as the batch tool's below.
    testing::WhenShown<report::ReportDetailsDialog>([](report::ReportDetailsDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("siteEdit"))->setText(QStringLiteral("Points plant"));
        dialog.findChild<QLineEdit *>(QStringLiteral("authorEdit"))->setText(QStringLiteral("A. Engineer"));
        dialog.findChild<QPlainTextEdit *>(QStringLiteral("notesEdit"))->setPlainText(QString());
        dialog.accept();
    });
    window.saveReport();
    ASSERT_EQ(LastError(), QString());
    const QString report = ReportText(dir + QStringLiteral("window.pdf"));
    for (const char *expected :
         {"Control points", "School", "medical", "Protection zone", "Required width: 100 m (class 4)",
          "the correction of the 1986 norm", "Map of the zones and points", "Checks of the control points",
          "House 1 (residential) at (459150, 5549075) fails in NO2"})
        EXPECT_TRUE(report.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(report.contains(QStringLiteral("School (medical) at")));

    // An edit of a point or of the zone makes the result out of date, as one of a source
    // does; putting it back makes it current again.
    EXPECT_FALSE(window.resultOutOfDate());
    const QModelIndex schoolX = points.index(1, static_cast<int>(PointColumn::X));
    const QString schoolXText = points.data(schoolX).toString();
    points.setData(schoolX, QString(schoolXText + QStringLiteral("1")));
    EXPECT_TRUE(window.resultOutOfDate());
    points.setData(schoolX, schoolXText);
    EXPECT_FALSE(window.resultOutOfDate());
    Child<QComboBox>(window, "zoneWidthBox")->setCurrentIndex(3);
    EXPECT_TRUE(window.resultOutOfDate());
    Child<QComboBox>(window, "zoneWidthBox")->setCurrentIndex(4);
    EXPECT_FALSE(window.resultOutOfDate());

    // Saved, the site carries its points, outline and zone to the batch tool, whose report
    // says the same.
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{dir + QStringLiteral("plant.gpkg"), 1});
    ASSERT_TRUE(window.saveSiteAs()) << LastError().toStdString();
    const testing::CommandRun layerList = testing::runCommand({"ogrinfo", "-ro", "-q", folder.file("plant.gpkg")});
    EXPECT_NE(layerList.output.find("points (Point)"), std::string::npos) << layerList.output;
    EXPECT_NE(layerList.output.find("outline (Polygon)"), std::string::npos) << layerList.output;
    const auto batch = testing::RunBatchProgram(QStringLiteral(TALVEX_BATCH_EXE),
                                                {QStringLiteral("--site"), dir + QStringLiteral("plant.gpkg"),
                                                 QStringLiteral("--site-report"), dir + QStringLiteral("batch.pdf"),
                                                 QStringLiteral("--report-site"), QStringLiteral("Points plant"),
                                                 QStringLiteral("--report-author"), QStringLiteral("A. Engineer")});
    ASSERT_EQ(batch.status, 0) << batch.err.toStdString();
    EXPECT_EQ(report, ReportText(dir + QStringLiteral("batch.pdf")));
}

// A site file's control points, outline and zone's settings show on their pages and are
// saved again as the site had them; a new site has none.
TEST(SiteWindowPoints, ASiteFilesPointsOutlineAndZoneAreShownAndSavedAgain)
{
    dialogs::testing::reset();
    SiteWindow window([] { return std::array<QString, InputFieldCount>{}; });
    testing::ScratchFolder folder;
    site::SiteDocument opened;
    site::Source source;
    source.name = "A";
    source.substance = "SO2";
    source.stack = {0.5f, 0, 50, 2, 100, 20, 10, 0, 200, 1};
    source.x = 1000.5;
    source.y = 2000;
    opened.sources = {source};
    opened.systemName = "local metres";
    opened.points = {{"School", site::PointKind::Other, 10.125, 20}};
    opened.outline = site::Polygon{{{{0, 0}, {50, 0}, {50, 50}}}};
    opened.settings.zone.zoneClass = 4;
    opened.settings.zone.rhumbs = 16;
    const std::string path = folder.file("site.gpkg");
    site::WriteSiteDocument(path, opened);
    ASSERT_TRUE(window.openSiteFile(QString::fromStdString(path))) << LastError().toStdString();

    PointsTableModel &points = window.pointsPanel().model();
    ASSERT_EQ(points.rowCount(), 1);
    EXPECT_EQ(points.data(points.index(0, static_cast<int>(PointColumn::Kind))).toString(), QStringLiteral("other"));
    EXPECT_EQ(Child<QComboBox>(window, "zoneWidthBox")->currentIndex(), 4);
    EXPECT_EQ(Child<QComboBox>(window, "rhumbsBox")->currentText(), QStringLiteral("16"));

    const std::string again = folder.file("again.gpkg");
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{QString::fromStdString(again), 1});
    ASSERT_TRUE(window.saveSiteAs()) << LastError().toStdString();
    const site::SiteDocument saved = site::ReadSiteDocument(again);
    ASSERT_EQ(saved.points.size(), 1u);
    EXPECT_EQ(saved.points[0].name, "School");
    EXPECT_EQ(saved.points[0].kind, site::PointKind::Other);
    EXPECT_EQ(saved.points[0].x, 10.125);
    ASSERT_TRUE(saved.outline);
    EXPECT_EQ(saved.outline->rings, opened.outline->rings);
    EXPECT_EQ(saved.settings.zone.zoneClass, 4);
    EXPECT_EQ(saved.settings.zone.rhumbs, 16);

    // Without points, a new one starts among the sources.
    points.removePointRows({0});
    Child<QPushButton>(window, "addPointButton")->click();
    EXPECT_EQ(points.data(points.index(0, static_cast<int>(PointColumn::X))).toString(), QStringLiteral("1000.5"));
    dialogs::testing::queueAnswer(dialogs::Answer::No); // the change is not saved

    window.newSite();
    EXPECT_EQ(points.rowCount(), 0);
    EXPECT_FALSE(window.zoneBox().outline());
    EXPECT_EQ(Child<QComboBox>(window, "zoneWidthBox")->currentIndex(), 0);
}

} // namespace
} // namespace talvex::sitewindow
