// talvex-batch --site run as a user runs it; every file it writes read back by GDAL's own
// gdalinfo and ogrinfo, ImageMagick and poppler.

#include "site/sitedocument.h"
#include "tests/support/batchprogram.h"
#include "tests/support/benchmarksite.h"
#include "tests/support/pdfreaders.h"
#include "tests/support/picturereaders.h"
#include "tests/support/requestrecorder.h"
#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace talvex::site {
namespace {

using testing::ScratchFolder;

const QString Batch = QStringLiteral(TALVEX_BATCH_EXE);

testing::BatchProgramRun RunSite(const QStringList &arguments)
{
    return testing::RunBatchProgram(Batch, arguments);
}

// The benchmark site as a sheet of local metres.
std::string BenchmarkSiteCsv()
{
    std::string csv = "name,substance,x,y,MAC,H,D,dT,M,W0,A,F,Xf\n";
    char line[256];
    for (const Source &s : testing::BenchmarkSite().sources) {
        std::snprintf(line, sizeof line, "%s,%s,%.17g,%.17g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g\n",
                      s.name.c_str(), s.substance.c_str(), s.x, s.y, s.stack.MAC, s.stack.H, s.stack.D, s.stack.dT,
                      s.stack.M, s.stack.W0, s.stack.A, s.stack.F, s.stack.Xf);
        csv += line;
    }
    return csv;
}

// Three stacks near Prague, two substances.
constexpr char PlacedSiteCsv[] = "name,substance,lon,lat,MAC,H,D,dT,M,W0,A,F\n"
                                 "Boiler 1,SO2,14.4213,50.0875,0.5,50,2,100,20,10,200,1\n"
                                 "Boiler 2,SO2,14.4251,50.0861,0.5,35,1.2,80,6,9,200,1\n"
                                 "Kiln,NO2,14.4301,50.0912,0.2,30,1,20,5,5,200,1\n";

QString Tool(const QString &program, const QStringList &arguments)
{
    QString output;
    EXPECT_TRUE(testing::runTool(program, arguments, 60000, &output)) << program.toStdString() << " failed";
    return output;
}

TEST(SiteCommand, WritesFieldIsolinesPictureAndReportOfTheBenchmarkSite)
{
    ScratchFolder folder;
    const std::string sources = folder.file("plant.csv");
    testing::writeFile(sources, BenchmarkSiteCsv());
    const QString dir = QString::fromStdString(folder.path()) + QStringLiteral("/");
    const auto run =
        RunSite({QStringLiteral("--site"), QString::fromStdString(sources), QStringLiteral("--grid"),
                 QStringLiteral("-2000,-2000,2000,2000"), QStringLiteral("--step"), QStringLiteral("20"),
                 QStringLiteral("--wind-speeds"), QStringLiteral("1.5,4"), QStringLiteral("--field"),
                 dir + QStringLiteral("field.tif"), QStringLiteral("--isolines"), dir + QStringLiteral("lines.gpkg"),
                 QStringLiteral("--site-map"), dir + QStringLiteral("map.png"), QStringLiteral("--site-report"),
                 dir + QStringLiteral("report.pdf")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("Grid: 201 x 201 receptors from (-2000, -2000) to (2000, 2000) every 20 m")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Wind: 360 directions every 1 deg\nSO2: speeds 1.5, 4 m/s (list)\n")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Substance SO2 (MAC 0.2 mg/m^3)")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("contributions to the largest value:")));

    // The raster: 201 x 201 Float32 pixels of 20 m centred on the receptors, four described bands.
    const QString info = Tool(QStringLiteral("gdalinfo"), {QStringLiteral("-json"), QStringLiteral("-stats"),
                                                           dir + QStringLiteral("field_SO2.tif")});
    const QJsonObject raster = QJsonDocument::fromJson(info.toUtf8()).object();
    EXPECT_EQ(raster[QStringLiteral("size")].toArray(), (QJsonArray{201, 201}));
    EXPECT_EQ(raster[QStringLiteral("geoTransform")].toArray(), (QJsonArray{-2010.0, 20.0, 0.0, 2010.0, 0.0, -20.0}));
    const QJsonArray bands = raster[QStringLiteral("bands")].toArray();
    ASSERT_EQ(bands.size(), 4);
    const QStringList descriptions = {QStringLiteral("concentration of SO2, mg/m3"), QStringLiteral("share of MAC"),
                                      QStringLiteral("worst wind direction, degrees from north the wind blows from"),
                                      QStringLiteral("worst wind speed, m/s")};
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(bands[b][QStringLiteral("type")].toString(), QStringLiteral("Float32"));
        EXPECT_EQ(bands[b][QStringLiteral("description")].toString(), descriptions[b]);
    }
    // The largest value printed is the raster's largest (as GDAL's statistics keep it).
    const auto statistic = [&](int band) {
        return bands[band][QStringLiteral("metadata")][QString()][QStringLiteral("STATISTICS_MAXIMUM")]
            .toString()
            .toDouble();
    };
    const QRegularExpression printed(QStringLiteral("largest value: ([0-9.e+-]+) mg/m\\^3"));
    const QRegularExpressionMatch match = printed.match(run.out);
    ASSERT_TRUE(match.hasMatch()) << run.out.toStdString();
    const double largest = match.captured(1).toDouble();
    EXPECT_NEAR(statistic(0), largest, 1e-5 * largest);
    EXPECT_NEAR(statistic(1), largest / 0.2, 1e-5 * largest);

    const QString lines =
        Tool(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-geom=SUMMARY"),
                                         dir + QStringLiteral("lines_SO2.gpkg")});
    EXPECT_TRUE(lines.contains(QStringLiteral("level (Real)"))) << lines.toStdString();
    // Every line lies at one of the default levels.
    const QRegularExpression level(QStringLiteral("level \\(Real\\) = ([0-9.]+)"));
    const QStringList defaults = {QStringLiteral("0.05"), QStringLiteral("0.1"), QStringLiteral("0.5"),
                                  QStringLiteral("0.8"),  QStringLiteral("1"),   QStringLiteral("1.5"),
                                  QStringLiteral("2"),    QStringLiteral("3")};
    for (auto it = level.globalMatch(lines); it.hasNext();)
        EXPECT_TRUE(defaults.contains(it.next().captured(1)));
    // The sources are in local metres, and so are the lines: an engineering system, not the
    // undefined longitude and latitude a GIS would read the metres as.
    EXPECT_TRUE(lines.contains(QStringLiteral("ENGCRS[\"Undefined Cartesian SRS\""))) << lines.toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("GEOGCRS"))) << lines.toStdString();

    EXPECT_EQ(testing::identifyWithImageMagick(dir + QStringLiteral("map_SO2.png")), QSize(893, 683));
    const QString text = testing::pdfText(dir + QStringLiteral("report.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("Site report")));
    EXPECT_TRUE(text.contains(QStringLiteral("Stack 16")));
}

TEST(SiteCommand, WritesTheFieldInTilesWithOverviewsForAGisToOpenAtOnce)
{
    ScratchFolder folder;
    const std::string sources = folder.file("stack.csv");
    testing::writeFile(sources, "name,substance,x,y,MAC,H,D,dT,M,W0,A,F\nStack,SO2,0,0,0.5,40,1.5,90,10,8,200,1\n");
    const QString dir = QString::fromStdString(folder.path()) + QStringLiteral("/");
    const auto run = RunSite({QStringLiteral("--site"), QString::fromStdString(sources), QStringLiteral("--grid"),
                              QStringLiteral("-3000,-3000,3000,3000"), QStringLiteral("--step"), QStringLiteral("10"),
                              QStringLiteral("--wind-step"), QStringLiteral("30"), QStringLiteral("--wind-speeds"),
                              QStringLiteral("3"), QStringLiteral("--field"), dir + QStringLiteral("field.tif")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();

    // 601 x 601 receptors: tiles of 512, compressed without loss, and every band halved
    // down to one tile, laid out as a cloud-optimised GeoTIFF.
    const QString info =
        Tool(QStringLiteral("gdalinfo"), {QStringLiteral("-json"), dir + QStringLiteral("field_SO2.tif")});
    const QJsonObject raster = QJsonDocument::fromJson(info.toUtf8()).object();
    EXPECT_EQ(raster[QStringLiteral("size")].toArray(), (QJsonArray{601, 601}));
    const QJsonObject structure = raster[QStringLiteral("metadata")][QStringLiteral("IMAGE_STRUCTURE")].toObject();
    EXPECT_EQ(structure[QStringLiteral("COMPRESSION")].toString(), QStringLiteral("DEFLATE")) << info.toStdString();
    EXPECT_EQ(structure[QStringLiteral("PREDICTOR")].toString(), QStringLiteral("3"));
    EXPECT_EQ(structure[QStringLiteral("LAYOUT")].toString(), QStringLiteral("COG"));
    const QJsonArray bands = raster[QStringLiteral("bands")].toArray();
    ASSERT_EQ(bands.size(), 4);
    for (const QJsonValue band : bands) {
        EXPECT_EQ(band[QStringLiteral("block")].toArray(), (QJsonArray{512, 512}));
        const QJsonArray overviews = band[QStringLiteral("overviews")].toArray();
        ASSERT_EQ(overviews.size(), 1) << info.toStdString();
        EXPECT_EQ(overviews[0][QStringLiteral("size")].toArray(), (QJsonArray{300, 300}));
    }
    // The overviews' working file is gone with the staged copy.
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("field_SO2.tif"), QStringLiteral("stack.csv")}));
}

TEST(SiteCommand, WritesEveryFormatPerSubstanceAndGroupForAPlacedSite)
{
    ScratchFolder folder;
    const std::string sources = folder.file("placed.csv");
    testing::writeFile(sources, PlacedSiteCsv);
    const QString dir = QString::fromStdString(folder.path()) + QStringLiteral("/");
    for (const char *extension : {"geojson", "kml", "dxf", "gpkg"}) {
        SCOPED_TRACE(extension);
        const QString lines = dir + QStringLiteral("lines.") + QLatin1String(extension);
        const auto run =
            RunSite({QStringLiteral("--site"), QString::fromStdString(sources), QStringLiteral("--step"),
                     QStringLiteral("25"), QStringLiteral("--wind-step"), QStringLiteral("5"),
                     QStringLiteral("--group"), QStringLiteral("Acid=SO2+NO2"), QStringLiteral("--background"),
                     QStringLiteral("NO2=0.01"), QStringLiteral("--field"), dir + QStringLiteral("field.xyz"),
                     QStringLiteral("--isolines"), lines, QStringLiteral("--levels"), QStringLiteral("0.3")});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("positions in WGS 84 / UTM zone 33N")));
        EXPECT_TRUE(run.out.contains(QStringLiteral("Group Acid (sum of shares of MAC)")));
        for (const char *layer : {"SO2", "NO2", "Acid"}) {
            const QString suffix = QStringLiteral("_") + QLatin1String(layer) + QStringLiteral(".");
            const QString info = Tool(QStringLiteral("ogrinfo"),
                                      {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-geom=SUMMARY"),
                                       dir + QStringLiteral("lines") + suffix + QLatin1String(extension)});
            EXPECT_TRUE(info.contains(QStringLiteral("Feature Count: "))) << info.toStdString();
            if (QLatin1String(extension) == QLatin1String("dxf")) {
                EXPECT_TRUE(info.contains(QStringLiteral("Layer (String) = SHARE_OF_MAC_0.3"))) << info.toStdString();
            } else {
                EXPECT_TRUE(info.contains(QStringLiteral("level (Real) = 0.3"))) << info.toStdString();
            }
            const QString xyz =
                Tool(QStringLiteral("gdalinfo"), {dir + QStringLiteral("field") + suffix + QStringLiteral("xyz")});
            EXPECT_TRUE(xyz.contains(QStringLiteral("Driver: XYZ"))) << xyz.toStdString();
        }
    }

    // Each file says where its lines lie, KML names its placemarks and the drawing is in metres.
    const auto lines = [&](const char *extension) {
        return Tool(QStringLiteral("ogrinfo"),
                    {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-geom=NO"),
                     dir + QStringLiteral("lines_SO2.") + QLatin1String(extension)});
    };
    EXPECT_TRUE(lines("gpkg").contains(QStringLiteral("PROJCRS[\"WGS 84 / UTM zone 33N\"")));
    EXPECT_TRUE(lines("geojson").contains(QStringLiteral("ID[\"EPSG\",4326]")));
    EXPECT_TRUE(lines("kml").contains(QStringLiteral("Name (String) = SO2: 0.3 x MAC"))) << lines("kml").toStdString();
    const QRegularExpression metres(QStringLiteral("\\$INSUNITS\\s+70\\s+6\\s"));
    EXPECT_TRUE(metres.match(QString::fromStdString(testing::fileContents(folder.file("lines_SO2.dxf")))).hasMatch());

    // The report gives projected positions whole, as the tool prints them, not rounded to
    // six significant digits.
    const auto reported = RunSite({QStringLiteral("--site"), QString::fromStdString(sources), QStringLiteral("--step"),
                                   QStringLiteral("25"), QStringLiteral("--wind-step"), QStringLiteral("30"),
                                   QStringLiteral("--site-report"), dir + QStringLiteral("report.pdf")});
    ASSERT_EQ(reported.status, 0) << reported.err.toStdString();
    const QRegularExpression corners(
        QStringLiteral("receptors from (\\([0-9.-]+, [0-9.-]+\\) to \\([0-9.-]+, [0-9.-]+\\))"));
    const QRegularExpressionMatch printed = corners.match(reported.out);
    ASSERT_TRUE(printed.hasMatch()) << reported.out.toStdString();
    EXPECT_GT(printed.captured(1).size(), 30) << "northings of seven digits";
    const QString text = testing::pdfText(dir + QStringLiteral("report.pdf"));
    EXPECT_TRUE(text.contains(printed.captured(1))) << printed.captured(1).toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("e+06"))) << text.toStdString();
    // The report names each layer's speeds as the tool printed them.
    const QRegularExpression speeds(QStringLiteral("^\\S+: speeds [^\n]+ m/s \\(method\\)$"),
                                    QRegularExpression::MultilineOption);
    int layers = 0;
    for (auto it = speeds.globalMatch(reported.out); it.hasNext(); ++layers) {
        const QString line = it.next().captured(0);
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();
    }
    EXPECT_EQ(layers, 2) << reported.out.toStdString(); // SO2 and NO2
}

// A raster GDAL's own gdal_translate writes as GeoTIFF, grey level 60, over the west half
// of the grid below (local metres, as the sources).
QString WestHalfPlan(const ScratchFolder &folder)
{
    const std::string grid = folder.file("plan.asc");
    testing::writeFile(grid, "ncols 1\nnrows 2\nxllcorner -1010\nyllcorner -1010\ncellsize 1010\n"
                             "60\n60\n");
    const QString tif = QString::fromStdString(folder.file("plan.tif"));
    Tool(QStringLiteral("gdal_translate"),
         {QStringLiteral("-q"), QStringLiteral("-ot"), QStringLiteral("Byte"), QString::fromStdString(grid), tif});
    return tif;
}

TEST(SiteCommand, ABackdropLiesFadedUnderTheFieldWhereItReaches)
{
    ScratchFolder folder;
    const std::string sources = folder.file("plant.csv");
    testing::writeFile(sources, "name,substance,x,y,MAC,H,D,dT,M,W0,A,F\n"
                                "Boiler,SO2,0,0,0.5,50,2,100,20,10,200,1\n");
    const QString tif = WestHalfPlan(folder);
    const QString dir = QString::fromStdString(folder.path()) + QStringLiteral("/");
    const QStringList site = {QStringLiteral("--site"),      QString::fromStdString(sources),
                              QStringLiteral("--grid"),      QStringLiteral("-1000,-1000,1000,1000"),
                              QStringLiteral("--step"),      QStringLiteral("20"),
                              QStringLiteral("--wind-step"), QStringLiteral("30")};
    const auto run = RunSite(site
                             + QStringList{QStringLiteral("--site-map"), dir + QStringLiteral("map.png"),
                                           QStringLiteral("--backdrop"), tif});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QImage picture(dir + QStringLiteral("map_SO2.png"));
    ASSERT_FALSE(picture.isNull());
    // The picture's map: 101 receptors of 7 pixels from 20 pixels in, north up.
    const auto pixelOf = [](double x, double y) {
        return QPoint(20 + int((x + 1010) / 20 * 7), 20 + int((1010 - y) / 20 * 7));
    };
    const QRgb faded = qRgb(190, 190, 190); // 60 two thirds of the way to white
    const auto share = [&](double west, double south) {
        int matching = 0, all = 0;
        const QPoint a = pixelOf(west, south + 400), b = pixelOf(west + 400, south);
        for (int y = a.y(); y < b.y(); ++y) {
            for (int x = a.x(); x < b.x(); ++x, ++all)
                matching += (picture.pixel(x, y) & 0xffffff) == (faded & 0xffffff);
        }
        return double(matching) / all;
    };
    EXPECT_GT(share(-950, -950), 0.8) << "under the field in the west";
    EXPECT_EQ(share(550, -950), 0) << "white where the raster does not reach";

    // Stored with the site (a path from the site file's folder), it is laid under without
    // the option; a web address is refused: the file is read from the disk only.
    SiteDocument document = ReadSiteDocument(sources);
    document.settings.backdrop = "plan.tif";
    WriteSiteDocument(folder.file("plant.gpkg"), document);
    const auto stored = RunSite({QStringLiteral("--site"), dir + QStringLiteral("plant.gpkg"), QStringLiteral("--grid"),
                                 QStringLiteral("-1000,-1000,1000,1000"), QStringLiteral("--step"),
                                 QStringLiteral("20"), QStringLiteral("--wind-step"), QStringLiteral("30"),
                                 QStringLiteral("--site-map"), dir + QStringLiteral("stored.png")});
    ASSERT_EQ(stored.status, 0) << stored.err.toStdString();
    EXPECT_EQ(QImage(dir + QStringLiteral("stored_SO2.png")), picture);
    const auto remote =
        RunSite(site
                + QStringList{QStringLiteral("--site-map"), dir + QStringLiteral("remote.png"),
                              QStringLiteral("--backdrop"), QStringLiteral("https://example.org/plan.tif")});
    EXPECT_EQ(remote.status, 6) << remote.err.toStdString();
    EXPECT_TRUE(remote.err.contains(QStringLiteral("cannot lay https://example.org/plan.tif under the field")))
        << remote.err.toStdString();
}

// Two stacks of two substances and their group, local metres.
constexpr char TwoStacksCsv[] = "name,substance,x,y,MAC,H,D,dT,M,W0,A,F\n"
                                "Boiler,SO2,0,0,0.5,50,2,100,20,10,200,1\n"
                                "Kiln,NO2,300,100,0.2,30,1,60,5,8,200,1\n";

QString Speeds(const QString &layer, const std::vector<double> &speeds, const char *rule)
{
    QStringList numbers;
    for (double u : speeds)
        numbers << QString::number(static_cast<double>(static_cast<float>(u)), 'g', 6);
    return layer + QStringLiteral(": speeds ") + numbers.join(QStringLiteral(", ")) + QStringLiteral(" m/s (")
           + QLatin1String(rule) + QLatin1Char(')');
}

// By default each layer gets 0.5 m/s, 0.5 Umc, Umc and 1.5 Umc, with Umc its sources' Um
// weighted by Cm (by Cm / MAC in a group), and U* when given; `stacks` and a list are one
// set for every layer.
TEST(SiteCommand, EachLayerHasTheSpeedsOfTheRuleChosen)
{
    ScratchFolder folder;
    const std::string sources = folder.file("two.csv");
    testing::writeFile(sources, TwoStacksCsv);
    const SiteDocument site = ReadSiteDocument(sources);
    ASSERT_EQ(site.sources.size(), 2u);
    // Cm and Um of each stack from the single-stack chain.
    std::vector<DispersionResults> chain(2);
    for (std::size_t k = 0; k < 2; ++k)
        CalculateCharacteristics(site.sources[k].stack, chain[k], {}, '.');
    const double so2 = chain[0].Um;
    const double no2 = chain[1].Um;
    const double w0 = chain[0].Cm / 0.5;
    const double w1 = chain[1].Cm / 0.2;
    const double group = (w0 * chain[0].Um + w1 * chain[1].Um) / (w0 + w1);
    ASSERT_GT(std::min({so2, no2, group}), 1.0); // so no speed is raised to 0.5 m/s
    const auto method = [](double umc) { return std::vector<double>{0.5, 0.5 * umc, umc, 1.5 * umc}; };
    const auto stacks = [&] {
        std::vector<double> both = {static_cast<float>(so2), static_cast<float>(no2)};
        std::sort(both.begin(), both.end());
        return both;
    }();

    struct Case
    {
        QStringList options;
        std::vector<QString> lines;
    };
    const QString acid = QStringLiteral("Acid");
    const Case cases[] = {
        {{},
         {Speeds(QStringLiteral("SO2"), method(so2), "method"), Speeds(QStringLiteral("NO2"), method(no2), "method"),
          Speeds(acid, method(group), "method")}},
        {{QStringLiteral("--u-star"), QStringLiteral("9")},
         {Speeds(acid, {0.5, 0.5 * group, group, 1.5 * group, 9}, "method")}},
        {{QStringLiteral("--wind-speeds"), QStringLiteral("stacks")},
         {Speeds(QStringLiteral("SO2"), stacks, "stacks"), Speeds(acid, stacks, "stacks")}},
        {{QStringLiteral("--wind-speeds"), QStringLiteral("3,1.5")},
         {Speeds(QStringLiteral("NO2"), {1.5, 3}, "list"), Speeds(acid, {1.5, 3}, "list")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.join(QLatin1Char(' ')).toStdString());
        const auto run =
            RunSite(QStringList{QStringLiteral("--site"), QString::fromStdString(sources), QStringLiteral("--group"),
                                QStringLiteral("Acid=SO2+NO2"), QStringLiteral("--step"), QStringLiteral("100"),
                                QStringLiteral("--wind-step"), QStringLiteral("30")}
                    + c.options);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        for (const QString &line : c.lines)
            EXPECT_TRUE(run.out.contains(line + QLatin1Char('\n'))) << line.toStdString() << "\n"
                                                                    << run.out.toStdString();
    }
}

TEST(SiteCommand, ASavedSiteGivesItsSettingsAndTheCommandLineReplacesThem)
{
    ScratchFolder folder;
    const std::string sources = folder.file("placed.csv");
    testing::writeFile(sources, PlacedSiteCsv);
    SiteDocument site = ReadSiteDocument(sources);
    site.settings.step = 25;
    site.settings.directions = std::vector<double>{200, 225, 250};
    site.settings.speedRule = SpeedRule::List;
    site.settings.speeds = std::vector<float>{2, 5};
    site.settings.groups = {{"Acid", {"SO2", "NO2"}}};
    site.settings.background = {{"NO2", 0.01}};
    site.settings.levels = {0.3, 1};
    const std::string saved = folder.file("site.gpkg");
    WriteSiteDocument(saved, site);

    // The saved site alone gives what its sources with the same options on the command line give.
    const QString dir = QString::fromStdString(folder.path()) + QStringLiteral("/");
    const auto fromFile =
        RunSite({QStringLiteral("--site"), QString::fromStdString(saved), QStringLiteral("--field"),
                 dir + QStringLiteral("a.xyz"), QStringLiteral("--isolines"), dir + QStringLiteral("a.gpkg")});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err.toStdString();
    const auto typed =
        RunSite({QStringLiteral("--site"), QString::fromStdString(sources), QStringLiteral("--step"),
                 QStringLiteral("25"), QStringLiteral("--wind-from"), QStringLiteral("200,225,250"),
                 QStringLiteral("--wind-speeds"), QStringLiteral("2,5"), QStringLiteral("--group"),
                 QStringLiteral("Acid=SO2+NO2"), QStringLiteral("--background"), QStringLiteral("NO2=0.01"),
                 QStringLiteral("--levels"), QStringLiteral("0.3,1"), QStringLiteral("--field"),
                 dir + QStringLiteral("b.xyz"), QStringLiteral("--isolines"), dir + QStringLiteral("b.gpkg")});
    ASSERT_EQ(typed.status, 0) << typed.err.toStdString();
    const auto afterFirstLine = [](const QString &text) { return text.mid(text.indexOf(QLatin1Char('\n'))); };
    EXPECT_EQ(afterFirstLine(fromFile.out), afterFirstLine(typed.out));
    EXPECT_TRUE(fromFile.out.contains(QStringLiteral("every 25 m (automatic extent, the step given)")))
        << fromFile.out.toStdString();
    EXPECT_TRUE(fromFile.out.contains(QStringLiteral("Wind: 3 directions\nSO2: speeds 2, 5 m/s (list)\n"
                                                     "NO2: speeds 2, 5 m/s (list)\nAcid: speeds 2, 5 m/s (list)\n")))
        << fromFile.out.toStdString();
    for (const char *layer : {"SO2", "NO2", "Acid"}) {
        SCOPED_TRACE(layer);
        const QString suffix = QStringLiteral("_") + QLatin1String(layer);
        EXPECT_EQ(testing::fileContents(folder.file("a" + suffix.toStdString() + ".xyz")),
                  testing::fileContents(folder.file("b" + suffix.toStdString() + ".xyz")));
        const auto lines = [&](const char *name) {
            return Tool(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-q"), QStringLiteral("-al"),
                                                    dir + QLatin1String(name) + suffix + QStringLiteral(".gpkg")});
        };
        EXPECT_EQ(lines("a"), lines("b"));
    }

    // What the command line gives replaces the stored setting; a group of the same name too.
    const auto replaced = RunSite({QStringLiteral("--site"), QString::fromStdString(saved), QStringLiteral("--step"),
                                   QStringLiteral("50"), QStringLiteral("--wind-step"), QStringLiteral("90"),
                                   QStringLiteral("--group"), QStringLiteral("Acid=NO2")});
    ASSERT_EQ(replaced.status, 0) << replaced.err.toStdString();
    EXPECT_TRUE(replaced.out.contains(QStringLiteral("every 50 m"))) << replaced.out.toStdString();
    EXPECT_TRUE(replaced.out.contains(QStringLiteral("Wind: 4 directions every 90 deg\nSO2: speeds 2, 5 m/s (list)")))
        << replaced.out.toStdString();
    EXPECT_EQ(replaced.out.count(QStringLiteral("Group Acid")), 1) << replaced.out.toStdString();
    EXPECT_TRUE(replaced.out.contains(QStringLiteral("    Kiln"))) << replaced.out.toStdString();
    EXPECT_FALSE(replaced.out.section(QStringLiteral("Group Acid"), 1).contains(QStringLiteral("Boiler")))
        << replaced.out.toStdString();

    // A stored grid too fine to compute is refused as a too fine --step is, naming the file.
    site.settings.step = 0.01;
    WriteSiteDocument(saved, site);
    const auto tooFine = RunSite({QStringLiteral("--site"), QString::fromStdString(saved)});
    EXPECT_EQ(tooFine.status, 1) << tooFine.err.toStdString();
    EXPECT_TRUE(tooFine.err.contains(QString::fromStdString("the grid stored in " + saved + " has more than ")))
        << tooFine.err.toStdString();
    const auto coarser = RunSite(
        {QStringLiteral("--site"), QString::fromStdString(saved), QStringLiteral("--step"), QStringLiteral("100")});
    EXPECT_EQ(coarser.status, 0) << coarser.err.toStdString();
}

TEST(SiteCommand, RefusesWhatItCannotDoWithTheBatchToolsStatuses)
{
    ScratchFolder folder;
    const QString dir = QString::fromStdString(folder.path()) + QStringLiteral("/");
    const std::string local = folder.file("local.csv");
    testing::writeFile(local, "name,substance,x,y,MAC,H,D,dT,M,W0,A,F\nA,SO2,0,0,0.5,50,2,100,20,10,200,1\n");
    const std::string bad = folder.file("bad.csv");
    testing::writeFile(bad, "name,substance,x,y,MAC,H,D,dT,M,W0,A,F\nA,SO2,0,0,0.5,fifty,2,100,20,10,200,1\n");
    const std::string settling = folder.file("settling.csv");
    testing::writeFile(settling, "name,substance,x,y,MAC,H,D,dT,M,W0,A,F\nKiln,SO2,0,0,0.5,50,2,100,20,10,200,5\n");
    const QString localPath = QString::fromStdString(local);
    struct Case
    {
        QStringList arguments;
        int status;
        QString message;
    };
    const std::vector<Case> cases = {
        {{QStringLiteral("--site"), QString::fromStdString(bad)},
         2,
         QStringLiteral("row 1, H: is not a number (\"fifty\")")},
        {{QStringLiteral("--site"), dir + QStringLiteral("none.gpkg")},
         10,
         QStringLiteral("cannot read the sources from")},
        {{QStringLiteral("--site"), localPath, QStringLiteral("--field"), dir + QStringLiteral("f.png")},
         1,
         QStringLiteral("the file name must end in .tif, .tiff or .xyz")},
        {{QStringLiteral("--site"), QString::fromStdString(settling)}, 3, QStringLiteral("the source \"Kiln\" at ")},
        {{QStringLiteral("--site"), localPath, QStringLiteral("--group"), QStringLiteral("G=SO2+CO")},
         2,
         QStringLiteral("the group \"G\" names the substance \"CO\", which no source emits")},
        {{QStringLiteral("--site"), localPath, QStringLiteral("--wind-step"), QStringLiteral("10"),
          QStringLiteral("--isolines"), dir + QStringLiteral("l.geojson")},
         11,
         QStringLiteral("GeoJSON and KML hold longitude and latitude, and the sources are in local metres")},
    };
    for (const Case &c : cases) {
        const auto run = RunSite(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(QLatin1Char(' ')).toStdString() << "\n"
                                        << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
    const auto help = RunSite({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("talvex-batch --site FILE"))) << help.out.toStdString();
}

TEST(SiteCommand, AnOptionOutsideItsSettingsLimitIsRefusedWithTheRule)
{
    ScratchFolder folder;
    const std::string local = folder.file("local.csv");
    testing::writeFile(local, "name,substance,x,y,MAC,H,D,dT,M,W0,A,F\nA,SO2,0,0,0.5,50,2,100,20,10,200,1\n");
    struct Case
    {
        QStringList options;
        const char *message;
    };
    const std::vector<Case> cases = {
        {{QStringLiteral("--step"), QStringLiteral("0")}, "--step must be above 0 metres"},
        {{QStringLiteral("--wind-from"), QStringLiteral("0,360.5")},
         "--wind-from: every direction must lie from 0 to 360 degrees"},
        {{QStringLiteral("--wind-step"), QStringLiteral("361")},
         "--wind-step must lie above 0 and at most 360 degrees"},
        {{QStringLiteral("--wind-speeds"), QStringLiteral("2,1000.5")},
         "--wind-speeds: every speed must lie above 0 and at most 1000 m/s"},
        {{QStringLiteral("--u-star"), QStringLiteral("0")}, "--u-star must lie above 0 and at most 1000 m/s"},
        {{QStringLiteral("--background"), QStringLiteral("SO2=-1")},
         "--background: the value must be at least 0 mg/m³"},
        {{QStringLiteral("--isolines"), QStringLiteral("l.gpkg"), QStringLiteral("--levels"), QStringLiteral("1,0")},
         "--levels: every level must be a share of MAC above 0"},
        {{QStringLiteral("--grid"), QStringLiteral("0,0,100")}, "--grid needs XMIN,YMIN,XMAX,YMAX"},
        {{QStringLiteral("--grid"), QStringLiteral("0,0,100,-5")},
         "--grid: XMAX must lie above XMIN and YMAX above YMIN"},
    };
    for (const Case &c : cases) {
        const auto run = RunSite(QStringList{QStringLiteral("--site"), QString::fromStdString(local)} + c.options);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_EQ(run.err.trimmed(), QStringLiteral("talvex-batch: ") + QString::fromUtf8(c.message));
    }
}

TEST(SiteCommand, ReadsLocalFilesOnlyAndAsksNoServerForAnything)
{
    ScratchFolder folder;
    const testing::RequestRecorder server(folder.file("requests.log"));
    ASSERT_NE(server.port(), 0) << "python3 could not serve on 127.0.0.1";
    const std::string web = server.address();
    const std::string link = folder.file("link.geojson");
    testing::writeFile(link, testing::GeoJsonWithSystemAt(web + "/system.wkt", R"([
{"type": "Feature", "geometry": {"type": "Point", "coordinates": [0, 0]},
 "properties": {"name": "A", "substance": "SO2", "MAC": 0.5, "H": 50, "D": 2, "dT": 100, "M": 20, "W0": 10,
                "A": 200, "F": 1}}])"));
    const std::string vrt = folder.file("remote.vrt");
    testing::writeFile(vrt, testing::VrtOfSource("/vsicurl/" + web + "/s.csv"));
    const std::string pipe = folder.file("pipe.gpkg");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    const struct
    {
        std::string site;
        std::string message;
    } cases[] = {
        {link, "asks for " + web + "/system.wkt on the network, and only local files are read"},
        {vrt, "its VRT source /vsicurl/" + web + "/s.csv is refused"},
        {web + "/x.geojson", "it is a web address, not a local file"},
        {"/vsicurl/" + web + "/x.geojson", "virtual file system /vsicurl/, not a local file"},
        {"WFS:" + web + "/wfs", "the connection string of a service or database (WFS:)"},
        {"OAPIF:" + web + "/features", "the connection string of a service or database (OAPIF:)"},
        {pipe, "it is a named pipe, not a file"},
        {folder.file("missing.gpkg"), "the file does not exist"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.site);
        const auto run = RunSite({QStringLiteral("--site"), QString::fromStdString(c.site)});
        EXPECT_EQ(run.status, 10) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromStdString("cannot read the sources from " + c.site + ": ")))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromStdString(c.message))) << run.err.toStdString();
    }
    ASSERT_TRUE(server.answers("/probe"));
    EXPECT_EQ(server.requests(), std::vector<std::string>{"GET /probe HTTP/1.0"});
}

TEST(SiteCommand, NamesTheLayerItTookFromAFileOfSeveral)
{
    ScratchFolder folder;
    const std::string csv = folder.file("stacks.csv");
    testing::writeFile(csv, "name,substance,x,y,MAC,H,D,dT,M,W0,A,F\nA,SO2,0,0,0.5,50,2,100,20,10,200,1\n");
    const std::string gpkg = folder.file("plant.gpkg");
    ASSERT_EQ(std::system(("ogr2ogr -q -nln stacks '" + gpkg + "' '" + csv + "' && ogr2ogr -q -update -nln notes '"
                           + gpkg + "' '" + csv + "'")
                              .c_str()),
              0);
    const auto run = RunSite({QStringLiteral("--site"), QString::fromStdString(gpkg), QStringLiteral("--step"),
                              QStringLiteral("50"), QStringLiteral("--wind-step"), QStringLiteral("30")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QString::fromStdString(
        "Site: 1 sources from " + gpkg + " (layer \"stacks\", the first of 2 (none is named \"sources\")), positions")))
        << run.out.toStdString();
}

} // namespace
} // namespace talvex::site
