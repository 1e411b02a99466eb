// talvex-batch --site run as a user runs it; every file it writes read back by GDAL's own
// gdalinfo and ogrinfo, ImageMagick and poppler.

#include "platform/text/csvtext.h"
#include "site/sitedocument.h"
#include "tests/support/batchprogram.h"
#include "tests/support/benchmarksite.h"
#include "tests/support/boundedchild.h"
#include "tests/support/pdfreaders.h"
#include "tests/support/picturereaders.h"
#include "tests/support/requestrecorder.h"
#include "tests/support/scratchfolder.h"
#include "tests/support/shellcommand.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <sys/stat.h>

namespace talvex::site {
namespace {

using testing::ScratchFolder;

// TALVEX_BATCH_EXE is defined at build time as the path of the talvex-batch program under test.
const QString Batch = QStringLiteral(TALVEX_BATCH_EXE);

// The result carries the exit status and the captured standard output and standard error, as out
// and err.
testing::BatchProgramRun RunSite(const QStringList &arguments)
{
    return testing::RunBatchProgram(Batch, arguments);
}

// The benchmark site as a sheet of local metres.
std::string BenchmarkSiteCsv()
{
    // The header uses x and y, so the positions are read as local metres rather than longitude and
    // latitude.
    std::string csv = "name,substance,x,y,MAC,H,D,dT,M,W0,A,F,Xf\n";
    char line[256];
    for (const Source &s : testing::BenchmarkSite().sources) {
        // Positions are printed with %.17g and the stack parameters with %.9g. These are enough
        // digits for a double and a float to read back to exactly the same value, so the tool
        // computes the same site as the in-process tests.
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

// Tool allows the external program 60 seconds. On failure it records a non-fatal failure and
// returns whatever output it got, so later checks still run and show what went wrong.
QString Tool(const QString &program, const QStringList &arguments)
{
    QString output;
    EXPECT_TRUE(testing::runTool(program, arguments, 60000, &output)) << program.toStdString() << " failed";
    return output;
}

// An output named field.tif is written as field_SO2.tif: the layer's name is inserted before the
// extension, and each substance gets its own file.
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
    // A 4000 m square at a 20 m step has 4000 / 20 + 1 = 201 receptors each way. Without
    // --wind-step the tool uses 360 directions one degree apart.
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
    // gdalinfo's JSON output is parsed with Qt so that size, geotransform and band fields can be
    // compared as numbers.
    const QJsonObject raster = QJsonDocument::fromJson(info.toUtf8()).object();
    EXPECT_EQ(raster[QStringLiteral("size")].toArray(), (QJsonArray{201, 201}));
    // Each pixel is centred on a receptor, so the raster's corner sits half a step (10 m) outside
    // the outermost receptor, at -2010 and 2010. The negative pixel height puts north at the top.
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
    // This is the largest value the tool printed on standard output. It is compared with the
    // maximum GDAL finds in the stored Float32 band.
    const double largest = match.captured(1).toDouble();
    EXPECT_NEAR(statistic(0), largest, 1e-5 * largest);
    // Band 1 holds shares of MAC, so its maximum is the largest value divided by SO2's MAC of 0.2.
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

    // The picture's size follows from the grid; 893 by 683 pixels is the size produced for this
    // 201 by 201 grid.
    EXPECT_EQ(testing::identifyWithImageMagick(dir + QStringLiteral("map_SO2.png")), QSize(893, 683));
    const QString text = testing::pdfText(dir + QStringLiteral("report.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("Site report")));
    // The report must name a stack of the benchmark site by name, which shows the source list made
    // it into the PDF.
    EXPECT_TRUE(text.contains(QStringLiteral("Stack 16")));
}

// A 6000 m square at a 10 m step gives 601 receptors each way. That is more than one 512-pixel
// tile, so the file needs tiles and a reduced overview.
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
    // PREDICTOR 3 is TIFF's floating-point predictor, used with DEFLATE for the Float32 bands.
    EXPECT_EQ(structure[QStringLiteral("COMPRESSION")].toString(), QStringLiteral("DEFLATE")) << info.toStdString();
    EXPECT_EQ(structure[QStringLiteral("PREDICTOR")].toString(), QStringLiteral("3"));
    EXPECT_EQ(structure[QStringLiteral("LAYOUT")].toString(), QStringLiteral("COG"));
    const QJsonArray bands = raster[QStringLiteral("bands")].toArray();
    ASSERT_EQ(bands.size(), 4);
    for (const QJsonValue band : bands) {
        EXPECT_EQ(band[QStringLiteral("block")].toArray(), (QJsonArray{512, 512}));
        const QJsonArray overviews = band[QStringLiteral("overviews")].toArray();
        ASSERT_EQ(overviews.size(), 1) << info.toStdString();
        // Halving 601 pixels gives 300, which fits in one 512 tile, so a single overview level is
        // enough.
        EXPECT_EQ(overviews[0][QStringLiteral("size")].toArray(), (QJsonArray{300, 300}));
    }
    // The overviews' working file is gone with the staged copy.
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("field_SO2.tif"), QStringLiteral("stack.csv")}));
}

// A site given in longitude and latitude is projected to UTM zone 33N. Every isoline format is
// then written once per substance and per group, and the whole calculation runs again for each
// extension.
TEST(SiteCommand, WritesEveryFormatPerSubstanceAndGroupForAPlacedSite)
{
    ScratchFolder folder;
    const std::string sources = folder.file("placed.csv");
    testing::writeFile(sources, PlacedSiteCsv);
    const QString dir = QString::fromStdString(folder.path()) + QStringLiteral("/");
    for (const char *extension : {"geojson", "kml", "dxf", "gpkg"}) {
        SCOPED_TRACE(extension);
        // The path given is lines.<extension>. The tool writes lines_SO2, lines_NO2 and lines_Acid
        // with that extension.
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
            // DXF has no numeric attributes, so the level travels in the layer name as
            // SHARE_OF_MAC_0.3. The other formats store it in a level field of type Real.
            if (QLatin1String(extension) == QLatin1String("dxf")) {
                EXPECT_TRUE(info.contains(QStringLiteral("Layer (String) = SHARE_OF_MAC_0.3"))) << info.toStdString();
            } else {
                EXPECT_TRUE(info.contains(QStringLiteral("level (Real) = 0.3"))) << info.toStdString();
            }
            // The field written as .xyz must be readable by GDAL's XYZ driver.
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
    // The GeoPackage keeps the projected UTM system, while GeoJSON carries longitude and latitude
    // in EPSG:4326.
    EXPECT_TRUE(lines("gpkg").contains(QStringLiteral("PROJCRS[\"WGS 84 / UTM zone 33N\"")));
    EXPECT_TRUE(lines("geojson").contains(QStringLiteral("ID[\"EPSG\",4326]")));
    EXPECT_TRUE(lines("kml").contains(QStringLiteral("Name (String) = SO2: 0.3 x MAC"))) << lines("kml").toStdString();
    // In a DXF header, $INSUNITS is followed by group code 70 and the value 6, which means metres.
    const QRegularExpression metres(QStringLiteral("\\$INSUNITS\\s+70\\s+6\\s"));
    EXPECT_TRUE(metres.match(QString::fromStdString(testing::fileContents(folder.file("lines_SO2.dxf")))).hasMatch());

    // The report gives projected positions whole, as the tool prints them, not rounded to
    // six significant digits.
    const auto reported = RunSite({QStringLiteral("--site"), QString::fromStdString(sources), QStringLiteral("--step"),
                                   QStringLiteral("25"), QStringLiteral("--wind-step"), QStringLiteral("30"),
                                   QStringLiteral("--site-report"), dir + QStringLiteral("report.pdf")});
    ASSERT_EQ(reported.status, 0) << reported.err.toStdString();
    // The capture covers both corner pairs. Each has a six-digit easting and a seven-digit
    // northing, so together they run past 30 characters.
    const QRegularExpression corners(
        QStringLiteral("receptors from (\\([0-9.-]+, [0-9.-]+\\) to \\([0-9.-]+, [0-9.-]+\\))"));
    const QRegularExpressionMatch printed = corners.match(reported.out);
    ASSERT_TRUE(printed.hasMatch()) << reported.out.toStdString();
    EXPECT_GT(printed.captured(1).size(), 30) << "northings of seven digits";
    const QString text = testing::pdfText(dir + QStringLiteral("report.pdf"));
    EXPECT_TRUE(text.contains(printed.captured(1))) << printed.captured(1).toStdString() << "\n" << text.toStdString();
    // The report must print the same corner text as standard output and never an exponent such as
    // e+06. That shows the report does not round the northings to six significant digits.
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
    // This ESRI ASCII grid is one cell wide and two cells high, each cell 1010 m. From the corner
    // (-1010, -1010) it covers x from -1010 to 0 and y from -1010 to 1010, which is the west half
    // of the map below.
    const std::string grid = folder.file("plan.asc");
    testing::writeFile(grid, "ncols 1\nnrows 2\nxllcorner -1010\nyllcorner -1010\ncellsize 1010\n"
                             "60\n60\n");
    const QString tif = QString::fromStdString(folder.file("plan.tif"));
    Tool(QStringLiteral("gdal_translate"),
         {QStringLiteral("-q"), QStringLiteral("-ot"), QStringLiteral("Byte"), QString::fromStdString(grid), tif});
    return tif;
}

// The backdrop raster is laid, faded, under the field only where it has pixels. The rest of the
// map stays white.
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
        // The mapping is 20 pixels of margin plus 7 pixels per 20 m receptor, counted from the
        // map's edge at -1010 m. The y axis is flipped so north is up. For example, (-950, -550)
        // maps to pixel (41, 566).
        return QPoint(20 + int((x + 1010) / 20 * 7), 20 + int((1010 - y) / 20 * 7));
    };
    // Fading works out as 60 + 2/3 * (255 - 60) = 190 on each channel.
    const QRgb faded = qRgb(190, 190, 190); // 60 two thirds of the way to white
    // share counts the pixels of a 400 m square whose colour, with the alpha bits masked off,
    // equals the faded grey. It returns them as a fraction of all pixels in the square.
    const auto share = [&](double west, double south) {
        int matching = 0, all = 0;
        const QPoint a = pixelOf(west, south + 400), b = pixelOf(west + 400, south);
        for (int y = a.y(); y < b.y(); ++y) {
            for (int x = a.x(); x < b.x(); ++x, ++all)
                matching += (picture.pixel(x, y) & 0xffffff) == (faded & 0xffffff);
        }
        return double(matching) / all;
    };
    // The west square only has to be more than 80 % faded grey, because the field's colours may
    // cover part of it.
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
    // A backdrop given as a web address ends the run with status 6 and a message naming the
    // address.
    EXPECT_EQ(remote.status, 6) << remote.err.toStdString();
    EXPECT_TRUE(remote.err.contains(QStringLiteral("cannot lay https://example.org/plan.tif under the field")))
        << remote.err.toStdString();
}

// Two stacks of two substances and their group, local metres.
constexpr char TwoStacksCsv[] = "name,substance,x,y,MAC,H,D,dT,M,W0,A,F\n"
                                "Boiler,SO2,0,0,0.5,50,2,100,20,10,200,1\n"
                                "Kiln,NO2,300,100,0.2,30,1,60,5,8,200,1\n";

// Each speed is rounded through float before printing, since the tool keeps speeds as floats, and
// printed with six significant digits. The rule name goes in parentheses, matching the tool's
// "Layer: speeds ... m/s (rule)" line.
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
    // The single-stack chain gives each stack's Cm and Um, the same quantities the tool derives
    // its speeds from.
    for (std::size_t k = 0; k < 2; ++k)
        CalculateCharacteristics(site.sources[k].stack, chain[k], {}, '.');
    const double so2 = chain[0].Um;
    const double no2 = chain[1].Um;
    // Each stack is weighted by Cm over its MAC (0.5 for SO2, 0.2 for NO2), so the group's Umc is
    // the Um weighted by share of MAC.
    const double w0 = chain[0].Cm / 0.5;
    const double w1 = chain[1].Cm / 0.2;
    const double group = (w0 * chain[0].Um + w1 * chain[1].Um) / (w0 + w1);
    ASSERT_GT(std::min({so2, no2, group}), 1.0); // so no speed is raised to 0.5 m/s
    const auto method = [](double umc) { return std::vector<double>{0.5, 0.5 * umc, umc, 1.5 * umc}; };
    // The "stacks" rule lists each source's Um as a float, in ascending order.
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
    // Each case checks only the lines it names. The U* case expects the group's four method speeds
    // followed by 9. The list "3,1.5" is printed sorted, as 1.5, 3.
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

// A site saved with its settings must run exactly like its CSV with the same options on the
// command line. Options given on the command line then replace the stored settings one by one.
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
    // The first line of output names the file the sources came from, which differs between the two
    // runs, so the comparison starts at the first line break.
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
        // The XYZ fields must be byte for byte the same, and so must ogrinfo's listings of the
        // isolines.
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
    // Acid=NO2 replaces the stored Acid rather than adding a second group. Only Kiln, the NO2
    // source, may appear after the group's heading, and Boiler may not.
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
    // A --step given on the command line replaces the stored step and makes the same file usable.
    const auto coarser = RunSite(
        {QStringLiteral("--site"), QString::fromStdString(saved), QStringLiteral("--step"), QStringLiteral("100")});
    EXPECT_EQ(coarser.status, 0) << coarser.err.toStdString();
}

// Each failure class has its own exit status. Status 2 is for invalid or conflicting data in the
// sources, 10 for sources that cannot be read, 1 for a bad option, 3 for the source in
// settling.csv, and 11 for an output format that cannot hold local metres.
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
    // --help succeeds with status 0 and prints the --site usage line.
    const auto help = RunSite({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("talvex-batch --site FILE"))) << help.out.toStdString();
}

// Questionable values only warn: the run still succeeds and the report repeats the warnings.
// --strict turns a warning into status 9 after the calculation. An impossible value stops the run
// before any calculation.
TEST(SiteCommand, PrintsEverySourcesPlausibilityFindingsAndStrictFailsOnAWarning)
{
    ScratchFolder folder;
    const QString dir = QString::fromStdString(folder.path()) + QStringLiteral("/");
    // A mouth of 50 m (centimetres?) and a mass flow of 13 kg/s: doubtful, not impossible;
    // a third source is plausible. The decimal comma of a spreadsheet's semicolon file is
    // taken as well.
    const std::string doubtful = folder.file("doubtful.csv");
    // The file uses semicolons and decimal commas, as a spreadsheet in such a locale saves CSV,
    // and the tool must read it all the same.
    testing::writeFile(doubtful, "name;substance;x;y;MAC;H;D;dT;M;W0;A;F\n"
                                 "Wide;SO2;0;0;0,5;50;50;100;20;10;200;1\n"
                                 "Heavy;SO2;200;0;0,5;50;2;100;13000;10;200;1\n"
                                 "Plain;SO2;400;0;0,5;50;2;100;20;10;200;1\n");
    const QStringList site = {QStringLiteral("--site"),      QString::fromStdString(doubtful),
                              QStringLiteral("--grid"),      QStringLiteral("-500,-500,900,500"),
                              QStringLiteral("--step"),      QStringLiteral("50"),
                              QStringLiteral("--wind-step"), QStringLiteral("30")};
    const QString report = dir + QStringLiteral("site.pdf");
    const auto run = RunSite(site + QStringList{QStringLiteral("--site-report"), report});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // The warnings quote the rule each value breaks: D outside 0.05 to 20 m, and M above 10 000
    // g/s.
    EXPECT_TRUE(run.err.contains(QStringLiteral("warning: source \"Wide\": D = 50 m is outside 0.05 to 20 m")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("warning: source \"Heavy\": M = 13000 g/s is above 10 000 g/s")))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("\"Plain\""))) << run.err.toStdString();
    // The report's checks list the same findings.
    const QString text = testing::pdfText(report, false);
    EXPECT_TRUE(text.contains(QStringLiteral("Warning: source \"Wide\": D = 50 m"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Warning: source \"Heavy\""))) << text.toStdString();

    const auto strict = RunSite(site + QStringList{QStringLiteral("--strict")});
    EXPECT_EQ(strict.status, 9) << strict.err.toStdString();
    // Even under --strict the field is computed and printed; only the exit status changes.
    EXPECT_TRUE(strict.out.contains(QStringLiteral("largest value"))) << strict.out.toStdString();

    // An impossible stack is refused, naming its row and cell, and nothing is calculated.
    const std::string impossible = folder.file("impossible.csv");
    testing::writeFile(impossible, "name,substance,x,y,MAC,H,D,dT,M,W0,A,F\n"
                                   "Pit,SO2,0,0,0.5,-30,2,100,20,10,200,1\n");
    const auto refused = RunSite({QStringLiteral("--site"), QString::fromStdString(impossible)});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("row 1, H: must be above 0 (\"-30\")")))
        << refused.err.toStdString();
    // H = -30 is refused with status 2, naming row 1 and the cell, and nothing at all goes to
    // standard output.
    EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
}

// Every option outside its limit gives status 1 and exactly one line on standard error: the
// program's name followed by the rule.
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
         "--wind-step must lie from a hundredth of a degree to 360 degrees"},
        {{QStringLiteral("--wind-step"), QStringLiteral("1e-6")},
         "--wind-step must lie from a hundredth of a degree to 360 degrees"},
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
        {{QStringLiteral("--grid"), QStringLiteral("0,0,1e20,1e20")},
         "--grid: every corner must lie within 100000 km of the origin"},
    };
    for (const Case &c : cases) {
        const auto run = RunSite(QStringList{QStringLiteral("--site"), QString::fromStdString(local)} + c.options);
        EXPECT_EQ(run.status, 1) << c.message;
        // The message is compared whole after trimming, so any extra line or different wording
        // fails.
        EXPECT_EQ(run.err.trimmed(), QStringLiteral("talvex-batch: ") + QString::fromUtf8(c.message));
    }
}

// Every way a site path could reach the network or block is refused with status 10. A local HTTP
// server records what arrives, and at the end its log must hold only the test's own probe.
TEST(SiteCommand, ReadsLocalFilesOnlyAndAsksNoServerForAnything)
{
    ScratchFolder folder;
    const testing::RequestRecorder server(folder.file("requests.log"));
    ASSERT_NE(server.port(), 0) << "python3 could not serve on 127.0.0.1";
    const std::string web = server.address();
    const std::string link = folder.file("link.geojson");
    // The GeoJSON names a coordinate system file on the local server, so reading the system would
    // mean a network request.
    testing::writeFile(link, testing::GeoJsonWithSystemAt(web + "/system.wkt", R"([
{"type": "Feature", "geometry": {"type": "Point", "coordinates": [0, 0]},
 "properties": {"name": "A", "substance": "SO2", "MAC": 0.5, "H": 50, "D": 2, "dT": 100, "M": 20, "W0": 10,
                "A": 200, "F": 1}}])"));
    const std::string vrt = folder.file("remote.vrt");
    testing::writeFile(vrt, testing::VrtOfSource("/vsicurl/" + web + "/s.csv"));
    const std::string pipe = folder.file("pipe.gpkg");
    // A named pipe would block a reader waiting for a writer, so the tool must refuse it before
    // opening it.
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
    // The probe shows the server was up throughout. Its log holds exactly one request, so none of
    // the cases above reached it.
    ASSERT_TRUE(server.answers("/probe"));
    EXPECT_EQ(server.requests(), std::vector<std::string>{"GET /probe HTTP/1.0"});
}

TEST(SiteCommand, NamesTheLayerItTookFromAFileOfSeveral)
{
    ScratchFolder folder;
    const std::string csv = folder.file("stacks.csv");
    testing::writeFile(csv, "name,substance,x,y,MAC,H,D,dT,M,W0,A,F\nA,SO2,0,0,0.5,50,2,100,20,10,200,1\n");
    const std::string gpkg = folder.file("plant.gpkg");
    // Two ogr2ogr calls write the same CSV as layer "stacks" and then, with -update, as layer
    // "notes", so the GeoPackage holds two layers.
    ASSERT_EQ(std::system(("ogr2ogr -q -nln stacks '" + gpkg + "' '" + csv + "' && ogr2ogr -q -update -nln notes '"
                           + gpkg + "' '" + csv + "'")
                              .c_str()),
              0);
    const auto run = RunSite({QStringLiteral("--site"), QString::fromStdString(gpkg), QStringLiteral("--step"),
                              QStringLiteral("50"), QStringLiteral("--wind-step"), QStringLiteral("30")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // No layer is named "sources", so the tool takes the first layer and says which one and why.
    EXPECT_TRUE(run.out.contains(QString::fromStdString(
        "Site: 1 sources from " + gpkg + " (layer \"stacks\", the first of 2 (none is named \"sources\")), positions")))
        << run.out.toStdString();
}

// The command line of talvex-batch for the shell, for runs that need its limits.
std::string BatchLine(const std::vector<std::string> &args)
{
    // Each part is quoted for the shell so the line can be prefixed with ulimit and timeout and
    // passed to runShell.
    std::string line = testing::shellQuoted(TALVEX_BATCH_EXE);
    for (const std::string &arg : args)
        line += ' ' + testing::shellQuoted(arg);
    return line;
}

// SourceHeader is followed, in each row, by the name, substance, x and y, and then LowStack's
// values for MAC to F.
constexpr char SourceHeader[] = "name,substance,x,y,MAC,H,D,dT,M,W0,A,F\n";
// A low stack whose zone at or above MAC reaches about 600 m: 3.2 x MAC at its largest
// value, about 100 m from it (Xm/2 is 52.8 m).
constexpr char LowStack[] = "0.5,10,1,20,5,5,200,1\n";

// A space in a name becomes an underscore in the file name, so "S O2" and "S_O2" would write the
// same file. The run stops with status 2 before writing anything, as the folder listing shows.
TEST(SiteCommand, RefusesSubstancesAndGroupsWhoseFilesWouldBeOne)
{
    ScratchFolder folder;
    const std::string two = folder.file("two.csv");
    testing::writeFile(two, std::string(SourceHeader) + "A,S O2,0,0," + LowStack + "B,S_O2,100,0," + LowStack);
    const std::string one = folder.file("one.csv");
    testing::writeFile(one, std::string(SourceHeader) + "B,S_O2,100,0," + LowStack);
    const QString dir = QString::fromStdString(folder.path()) + QStringLiteral("/");
    const struct
    {
        std::string site;
        QStringList options;
        std::string message;
    } cases[] = {
        {two,
         {QStringLiteral("--field"), dir + QStringLiteral("f.tif")},
         "the substance names \"S O2\" and \"S_O2\" would both be written to " + folder.file("f_S_O2.tif")},
        {two,
         {QStringLiteral("--site-map"), dir + QStringLiteral("m.png")},
         "the substance names \"S O2\" and \"S_O2\" would both be written to " + folder.file("m_S_O2.png")},
        {one,
         {QStringLiteral("--group"), QStringLiteral("S O2=S_O2"), QStringLiteral("--isolines"),
          dir + QStringLiteral("l.gpkg")},
         "the substance \"S_O2\" and the group \"S O2\" would both be written to " + folder.file("l_S_O2.gpkg")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const auto run = RunSite(QStringList{QStringLiteral("--site"), QString::fromStdString(c.site),
                                             QStringLiteral("--wind-step"), QStringLiteral("30")}
                                 + c.options);
        EXPECT_EQ(run.status, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromStdString(c.message))) << run.err.toStdString();
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"one.csv", "two.csv"}));
    }
    // Nor may an output be the site file it is calculated from.
    const std::string site = folder.file("site_S_O2.geojson");
    // The site file is itself named site_S_O2.geojson. --isolines site.geojson would add _S_O2 and
    // land on it, while --site-report takes its name as given.
    const std::string placed = R"({"type": "FeatureCollection", "features": [{"type": "Feature",
"geometry": {"type": "Point", "coordinates": [14.42, 50.08]}, "properties": {"name": "B", "substance": "S_O2",
"MAC": 0.5, "H": 10, "D": 1, "dT": 20, "M": 5, "W0": 5, "A": 200, "F": 1}}]})";
    testing::writeFile(site, placed);
    for (const char *flag : {"--isolines", "--site-report"}) {
        SCOPED_TRACE(flag);
        const std::string output =
            folder.file(std::string_view(flag) == "--isolines" ? "site.geojson" : "site_S_O2.geojson");
        const testing::CommandRun run = testing::runCommand({TALVEX_BATCH_EXE, "--site", site, flag, output});
        // Each attempt ends with status 1, and the site file's contents must be unchanged
        // afterwards.
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(std::string(flag) + " would write " + site + ", which is the site file " + site),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(testing::fileContents(site), placed);
    }
    std::filesystem::remove(site);

    // Without files to write, both are calculated.
    const auto printed = RunSite(
        {QStringLiteral("--site"), QString::fromStdString(two), QStringLiteral("--wind-step"), QStringLiteral("30")});
    EXPECT_EQ(printed.status, 0) << printed.err.toStdString();
}

// A name with a line break or a terminal's escape would forge lines of the output or hide
// them: every name and value from the file is printed escaped.
TEST(SiteCommand, NamesFromTheFileArePrintedEscapedSoTheyCannotForgeLines)
{
    ScratchFolder folder;
    const std::string site = folder.file("forged.csv");
    // The quoted CSV cells hold a line break that imitates a substance heading, and a substance
    // with a terminal escape sequence. All of it is printed in escaped form.
    testing::writeFile(site, std::string(SourceHeader) + "\"Kiln\nSubstance X (MAC 1 mg/m^3)\",\"SO2\n\x1b[2J\",0,0,"
                                 + LowStack);
    const auto run = RunSite({QStringLiteral("--site"), QString::fromStdString(site), QStringLiteral("--wind-step"),
                              QStringLiteral("30"), QStringLiteral("--grid"), QStringLiteral("-2000,-2000,2000,2000"),
                              QStringLiteral("--step"), QStringLiteral("20")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    // No output line may begin with the forged heading. The escape byte must not appear raw
    // anywhere in the output.
    EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^Substance X"))).isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Substance SO2\\n\\x1b[2J (MAC 0.5 mg/m^3)"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("    Kiln\\nSubstance X (MAC 1 mg/m^3)  "))) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QLatin1Char('\x1b')));

    const std::string bad = folder.file("bad.csv");
    // The invalid H cell contains a line break followed by a fake error line. The real error
    // prints the cell escaped, so the fake line cannot stand on its own.
    testing::writeFile(bad, std::string(SourceHeader) + "A,SO2,0,0,0.5,\"5\nrow 9, H: fine\",1,20,5,5,200,1\n");
    const auto refused = RunSite({QStringLiteral("--site"), QString::fromStdString(bad)});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("row 1, H: is not a number (\"5\\nrow 9, H: fine\")")))
        << refused.err.toStdString();
}

// Each input is bounded before it can ask for what no machine has: a position, a grid's
// corner, the directions' step, and the receptors times the layers against the memory.
TEST(SiteCommand, WhatAnInputAsksForIsBoundedAndTooMuchMemoryIsAStatus)
{
    // Each case runs through the shell under timeout, with its output and error merged so that one
    // search finds the message.
    ScratchFolder folder;
    const std::string far = folder.file("far.csv");
    testing::writeFile(far, std::string(SourceHeader) + "A,SO2,1e20,0," + LowStack);
    const std::string two = folder.file("two.csv");
    testing::writeFile(two, std::string(SourceHeader) + "A,SO2,0,0," + LowStack + "B,NO2,100,0," + LowStack);
    const struct
    {
        std::string limits;
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {"", {"--site", far}, 2, "row 1, position: lies more than 100000 km from the origin of its system"},
        {"",
         {"--site", two, "--wind-step", "1e-6"},
         1,
         "--wind-step must lie from a hundredth of a degree to 360 degrees"},
        {"", {"--site", two, "--grid", "0,0,1e20,1e20", "--step", "1e12"}, 1, "every corner must lie within"},
        // 100 million receptors of two substances and their group: 4.5 GiB of fields.
        {"ulimit -v 3000000; ",
         {"--site", two, "--grid", "0,0,9999,9999", "--step", "1", "--group", "G=SO2+NO2", "--wind-from", "0"},
         14,
         "the field of 10000 x 10000 receptors for 3 substances and groups needs 4.5 GiB, and only "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        // The fields' memory is judged against a bound that cannot be set under
        // AddressSanitizer, where the grid would be calculated instead.
        if (!c.limits.empty() && !testing::AddressSpaceCanBeBounded)
            continue;
        // A bound missing would loop for ever or fill the memory: a minute ends it.
        const testing::CommandRun run = testing::runShell(c.limits + "timeout 60 " + BatchLine(c.args) + " 2>&1");
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

// Two low stacks 1,400 km apart across both axes: one grid over both at most 4 million
// receptors would step past each stack's largest value, so the automatic grid refuses it.
TEST(SiteCommand, TheAutomaticGridRefusesAStepThatMissesAStacksLargestValue)
{
    // The two stacks are 1 000 000 m apart on both axes, and keeping at most 4 million receptors
    // forces a 504 m step. That is far above the 52.76 m Xm/2 of stack A, so the automatic grid
    // refuses with status 2 and prints nothing.
    ScratchFolder folder;
    const std::string site = folder.file("apart.csv");
    testing::writeFile(site, std::string(SourceHeader) + "A,SO2,0,0," + LowStack + "B,SO2,1000000,1000000," + LowStack);
    const auto run = RunSite(
        {QStringLiteral("--site"), QString::fromStdString(site), QStringLiteral("--wind-step"), QStringLiteral("30")});
    EXPECT_EQ(run.status, 2) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral(
        "the sources lie too far apart for one grid that catches every stack's largest value: keeping at most 4 "
        "million receptors takes a step of 504 m, more than half the distance of the largest value (Xm/2) of the "
        "source \"A\" (52.7581 m)")))
        << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
}

// A grid that may understate is calculated and written, with a warning a line each; with
// --strict the run ends with the plausibility status once everything is written.
TEST(SiteCommand, WarnsWhereTheGridMayUnderstateAndStrictMakesItAStatus)
{
    // A 200 m step is beyond Xm/2 of 52.76 m, and a grid of ±400 m stops short of the zone's
    // roughly 600 m reach. The four cases give every combination of these two warnings.
    ScratchFolder folder;
    const std::string site = folder.file("low.csv");
    testing::writeFile(site, std::string(SourceHeader) + "Kiln,SO2,0,0," + LowStack);
    const std::string stepWarning = "warning: the step of 200 m exceeds half the distance of the largest value (Xm/2) "
                                    "of the source \"Kiln\" with 52.7581 m";
    const std::string edgeWarning = "warning: the zone at or above MAC of SO2 reaches the grid's edge";
    const struct
    {
        const char *grid;
        const char *step;
        std::vector<std::string> warnings;
    } cases[] = {
        {"-5000,-5000,5000,5000", "20", {}},
        {"-5000,-5000,5000,5000", "200", {stepWarning}},
        {"-400,-400,400,400", "20", {edgeWarning}},
        {"-400,-400,400,400", "200", {stepWarning, edgeWarning}},
    };
    for (const auto &c : cases) {
        for (const bool strict : {false, true}) {
            SCOPED_TRACE(std::string(c.grid) + " every " + c.step + (strict ? " --strict" : ""));
            const QString field = QString::fromStdString(folder.file("field.tif"));
            const QString written = QString::fromStdString(folder.file("field_SO2.tif"));
            // The field is removed before each run, so its existence afterwards proves that this
            // run wrote it.
            QFile::remove(written);
            QStringList args = {QStringLiteral("--site"),      QString::fromStdString(site),
                                QStringLiteral("--wind-step"), QStringLiteral("30"),
                                QStringLiteral("--grid"),      QString::fromLatin1(c.grid),
                                QStringLiteral("--step"),      QString::fromLatin1(c.step),
                                QStringLiteral("--field"),     field};
            if (strict)
                args << QStringLiteral("--strict");
            const auto run = RunSite(args);
            // Warnings leave the status at 0 unless --strict is given; with --strict, any warning
            // gives 9. The field is written either way.
            EXPECT_EQ(run.status, strict && !c.warnings.empty() ? 9 : 0) << run.err.toStdString();
            const QStringList warned =
                run.err.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^warning: ")));
            // Each warning line must start with the expected text, in this order: the step warning
            // before the edge warning.
            ASSERT_EQ(static_cast<std::size_t>(warned.size()), c.warnings.size()) << run.err.toStdString();
            for (std::size_t k = 0; k < c.warnings.size(); ++k)
                EXPECT_TRUE(warned[static_cast<int>(k)].startsWith(QString::fromStdString(c.warnings[k])))
                    << warned[static_cast<int>(k)].toStdString();
            EXPECT_TRUE(QFile::exists(written));
        }
    }
}

TEST(SiteCommand, SourcesThatShareANameGetANote)
{
    ScratchFolder folder;
    const std::string site = folder.file("shared.csv");
    // "Kiln" is used for two SO2 sources and one NO2 source. A single note counts all three across
    // substances, and Boiler, which is unique, gets none.
    testing::writeFile(site, std::string(SourceHeader) + "Kiln,SO2,0,0," + LowStack + "Kiln,SO2,300,0," + LowStack
                                 + "Boiler,SO2,0,300," + LowStack + "Kiln,NO2,0,600," + LowStack);
    const auto run = RunSite({QStringLiteral("--site"), QString::fromStdString(site), QStringLiteral("--wind-step"),
                              QStringLiteral("30"), QStringLiteral("--grid"), QStringLiteral("-1000,-1000,1500,1500"),
                              QStringLiteral("--step"), QStringLiteral("25")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.err.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^note: "))),
              QStringList{QStringLiteral("note: 3 sources are named \"Kiln\"; each is calculated, and their "
                                         "contributions are listed under the same name")});
}

// The picture and the report are drawn through the toolkit's Unicode names, so a name
// that is not UTF-8 is refused before anything is calculated, as the single stack's are.
// The report is one file under the name given, as the help says.
TEST(SiteCommand, PictureAndReportNamesAreUtf8AndTheReportIsOneFileUnderItsName)
{
    ScratchFolder folder;
    const std::string site = folder.file("two.csv");
    testing::writeFile(site, std::string(SourceHeader) + "A,SO2,0,0," + LowStack + "B,NO2,100,0," + LowStack);
    for (const auto &[flag, extension] : {std::pair{"--site-map", ".png"}, std::pair{"--site-report", ".pdf"}}) {
        SCOPED_TRACE(flag);
        // The name carries a byte that is not valid UTF-8. Each flag gives status 1 before any
        // calculation, and the folder holds only the input afterwards.
        const testing::CommandRun run = testing::runShell(
            BatchLine({"--site", site, flag, folder.file(std::string("caf\xE9") + extension)}) + " 2>&1");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(std::string(flag) + ": the file name is not valid UTF-8"), std::string::npos)
            << run.output;
        EXPECT_EQ(folder.names(), std::vector<std::string>{"two.csv"});
    }
    // The report name has a space and no extension. It is written under exactly that name, with no
    // layer suffix and no .pdf added.
    const auto run = RunSite({QStringLiteral("--site"), QString::fromStdString(site), QStringLiteral("--wind-step"),
                              QStringLiteral("30"), QStringLiteral("--grid"), QStringLiteral("-1000,-1000,1000,1000"),
                              QStringLiteral("--step"), QStringLiteral("25"), QStringLiteral("--site-report"),
                              QString::fromStdString(folder.file("site report"))});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"site report", "two.csv"}));
    const auto help = RunSite({QStringLiteral("--help")});
    EXPECT_TRUE(
        help.out.contains(QStringLiteral("--site-report FILE the site report (PDF): one file under the name given")))
        << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("The field, isolines and picture are written once per substance")))
        << help.out.toStdString();
}

// The records of a CSV file the tool wrote, which must be well formed.
std::vector<std::vector<std::string>> CsvRows(const std::string &text)
{
    // Any parse error fails the test, and the records are returned even then so that later checks
    // can report more.
    const CsvReadResult read = ReadCsv(text);
    EXPECT_EQ(read.error, "");
    return read.records;
}

// Every control point for every layer, in the table, the GIS file and the contributions, and
// a point on a receptor has the field's value there.
TEST(SiteCommand, ControlPointsGiveTheirValuesCriteriaAndContributions)
{
    // The grid from -200 to 1400 by -200 to 600 at 100 m has a receptor at (600, 200), where House
    // stands, so its value can be compared with the field.
    ScratchFolder folder;
    const std::string sources = folder.file("two.csv");
    testing::writeFile(sources, TwoStacksCsv);
    const std::string points = folder.file("points.csv");
    // House has an empty kind and so gets the default, residential. The kind Medical is matched
    // without case, and the third name hides a line break.
    testing::writeFile(points, "name,kind,x,y\n"
                               "House,,600,200\n"
                               "School,Medical,800,0\n"
                               "\"Line\nforged, FAILS\",medical,800,0\n");
    const QString dir = QString::fromStdString(folder.path()) + QStringLiteral("/");
    const auto run = RunSite({QStringLiteral("--site"),
                              QString::fromStdString(sources),
                              QStringLiteral("--grid"),
                              QStringLiteral("-200,-200,1400,600"),
                              QStringLiteral("--step"),
                              QStringLiteral("100"),
                              QStringLiteral("--wind-step"),
                              QStringLiteral("10"),
                              QStringLiteral("--group"),
                              QStringLiteral("Acid=SO2+NO2"),
                              QStringLiteral("--background"),
                              QStringLiteral("SO2=0.05"),
                              QStringLiteral("--field"),
                              dir + QStringLiteral("f.xyz"),
                              QStringLiteral("--points"),
                              QString::fromStdString(points),
                              QStringLiteral("--points-out"),
                              dir + QStringLiteral("values.csv"),
                              QStringLiteral("--contributions-out"),
                              dir + QStringLiteral("shares.csv")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Control points: 3\n"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("SO2 at the control points: 0 of 3 fail their criterion\n  worst ")))
        << run.out.toStdString();
    // A name cannot forge a line of the output.
    EXPECT_TRUE(run.out.contains(QStringLiteral("\"Line\\nforged, FAILS\" (medical, 800, 0)")))
        << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("\nforged"))) << run.out.toStdString();

    const auto table = CsvRows(testing::fileContents(folder.file("values.csv")));
    // One header row plus three points times three layers: SO2, NO2 and the group Acid.
    ASSERT_EQ(table.size(), 1u + 3 * 3); // three points, each in SO2, NO2 and Acid
    EXPECT_EQ(table[0],
              (std::vector<std::string>{"name", "kind", "x", "y", "layer", "value", "unit", "share_of_mac", "criterion",
                                        "share_of_criterion", "passes", "direction", "speed", "background"}));
    // The field at the receptor (600, 200), as the raster of SO2 gives it.
    double fieldThere = -1;
    // An XYZ line is "x y value" separated by spaces, so the CSV reader returns it as a single
    // field that sscanf splits.
    for (const auto &line : CsvRows(testing::fileContents(folder.file("f_SO2.xyz")))) {
        double x = 0, y = 0, value = 0;
        if (line.size() == 1 && std::sscanf(line[0].c_str(), "%lf %lf %lf", &x, &y, &value) == 3 && x == 600
            && y == 200)
            fieldThere = value;
    }
    ASSERT_GT(fieldThere, 0);
    std::map<std::pair<std::string, std::string>, double> values;
    for (std::size_t r = 1; r < table.size(); ++r) {
        const auto &row = table[r];
        ASSERT_EQ(row.size(), 14u);
        const double value = std::stod(row[5]);
        values[{row[0], row[4]}] = value;
        const double criterion = std::stod(row[8]);
        // The share of the criterion must be value over criterion, and passes must be yes exactly
        // when the value is at or below the criterion.
        EXPECT_NEAR(std::stod(row[9]), value / criterion, 1e-12 * value / criterion);
        EXPECT_EQ(row[10], value <= criterion ? "yes" : "no");
        if (row[0] == "House") {
            EXPECT_EQ(row[1], "residential");
            EXPECT_EQ(row[2], "600");
        }
        if (row[0] == "School" && row[4] == "SO2") {
            EXPECT_EQ(row[1], "medical");
            // A medical point's SO2 criterion is 0.8 * 0.5 = 0.4 mg/m³.
            EXPECT_EQ(std::stod(row[8]), 0.8 * 0.5);
        }
        if (row[4] == "SO2") {
            EXPECT_EQ(row[6], "mg/m3");
            EXPECT_EQ(row[13], "0.05");
        }
        if (row[4] == "Acid") {
            EXPECT_EQ(row[6], "share of MAC");
            // The group's values are shares of MAC, so SO2's background of 0.05 counts as 0.05 /
            // 0.5 = 0.1 there. NO2 has no background.
            EXPECT_EQ(std::stod(row[13]), 0.05 / 0.5);
        }
    }
    // The raster is written with a few significant digits.
    EXPECT_NEAR((values[{"House", "SO2"}]), fieldThere, 1e-5 * fieldThere);

    // Each point and layer: every source of the layer, the largest first, adding up to the
    // value with the background.
    std::map<std::pair<std::string, std::string>, std::vector<double>> parts;
    const auto shares = CsvRows(testing::fileContents(folder.file("shares.csv")));
    ASSERT_FALSE(shares.empty());
    EXPECT_EQ(shares[0], (std::vector<std::string>{"point", "layer", "source", "value", "share"}));
    for (std::size_t r = 1; r < shares.size(); ++r) {
        ASSERT_EQ(shares[r].size(), 5u);
        const double value = std::stod(shares[r][3]);
        const double total = values.at({shares[r][0], shares[r][1]});
        // Each share is the contribution over the point's total value, background included. A
        // total of zero gives a share of 0 instead of a division.
        EXPECT_NEAR(std::stod(shares[r][4]), total > 0 ? value / total : 0, 1e-12);
        parts[{shares[r][0], shares[r][1]}].push_back(value);
    }
    // Nine pairs are expected, one for each point and layer. The group lists both sources, while a
    // substance lists only its own.
    ASSERT_EQ(parts.size(), 9u);
    for (const auto &[key, list] : parts) {
        EXPECT_EQ(list.size(), key.second == "Acid" ? 2u : 1u) << key.first << " " << key.second;
        // Reading the list from its end must find it ascending, so the file lists the largest
        // contribution first.
        EXPECT_TRUE(std::is_sorted(list.rbegin(), list.rend()));
        const double background = key.second == "SO2" ? 0.05 : (key.second == "Acid" ? 0.1 : 0);
        double sum = background;
        for (double v : list)
            sum += v;
        EXPECT_NEAR(sum, values.at(key), 1e-12 * values.at(key)) << key.first << " " << key.second;
    }

    // The same table as a GIS file, read back by ogrinfo.
    const auto gis =
        RunSite({QStringLiteral("--site"), QString::fromStdString(sources), QStringLiteral("--step"),
                 QStringLiteral("50"), QStringLiteral("--wind-step"), QStringLiteral("30"), QStringLiteral("--points"),
                 QString::fromStdString(points), QStringLiteral("--points-out"), dir + QStringLiteral("values.gpkg")});
    ASSERT_EQ(gis.status, 0) << gis.err.toStdString();
    const QString info =
        Tool(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-geom=NO"),
                                         dir + QStringLiteral("values.gpkg")});
    // Six features: three points times SO2 and NO2, since this run defines no group.
    EXPECT_TRUE(info.contains(QStringLiteral("Feature Count: 6"))) << info.toStdString();
    for (const char *attribute :
         {"name (String)", "kind (String)", "x (Real)", "y (Real)", "layer (String)", "value (Real)", "unit (String)",
          "share_of_mac (Real)", "criterion (Real)", "share_of_criterion (Real)", "passes (String)", "direction (Real)",
          "speed (Real)", "background (Real)"})
        EXPECT_TRUE(info.contains(QLatin1String(attribute))) << attribute << "\n" << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("kind (String) = medical"))) << info.toStdString();
}

// Points given in longitude and latitude land where the sources given there do, and a
// GeoJSON of them is in WGS84 again.
TEST(SiteCommand, PointsArePlacedExactlyAsTheSourcesAre)
{
    // Points given in longitude and latitude go through the same projection as the sources. Points
    // placed on Boiler 2 and on the kiln must print exactly the sources' projected x and y.
    ScratchFolder folder;
    const std::string sources = folder.file("placed.csv");
    testing::writeFile(sources, PlacedSiteCsv);
    const std::string points = folder.file("points.csv");
    testing::writeFile(points, "name,kind,lon,lat\nAt boiler 2,other,14.4251,50.0861\nAt the kiln,,14.4301,50.0912\n");
    const QString dir = QString::fromStdString(folder.path()) + QStringLiteral("/");
    const auto run =
        RunSite({QStringLiteral("--site"), QString::fromStdString(sources), QStringLiteral("--step"),
                 QStringLiteral("50"), QStringLiteral("--wind-step"), QStringLiteral("30"), QStringLiteral("--points"),
                 QString::fromStdString(points), QStringLiteral("--points-out"), dir + QStringLiteral("values.csv")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const SiteDocument site = ReadSiteDocument(sources);
    const auto table = CsvRows(testing::fileContents(folder.file("values.csv")));
    ASSERT_EQ(table.size(), 1u + 2 * 2);
    for (std::size_t r = 1; r < table.size(); ++r) {
        // Sources 1 and 2 of the file are Boiler 2 and Kiln. EXPECT_EQ requires the table to print
        // enough digits to read back the same double.
        const Source &source = site.sources[table[r][0] == "At boiler 2" ? 1 : 2];
        EXPECT_EQ(std::stod(table[r][2]), source.x) << table[r][0];
        EXPECT_EQ(std::stod(table[r][3]), source.y) << table[r][0];
    }

    const auto gis = RunSite({QStringLiteral("--site"), QString::fromStdString(sources), QStringLiteral("--step"),
                              QStringLiteral("50"), QStringLiteral("--wind-step"), QStringLiteral("30"),
                              QStringLiteral("--points"), QString::fromStdString(points),
                              QStringLiteral("--points-out"), dir + QStringLiteral("values.geojson")});
    ASSERT_EQ(gis.status, 0) << gis.err.toStdString();
    const QString info = Tool(QStringLiteral("ogrinfo"),
                              {QStringLiteral("-ro"), QStringLiteral("-al"), dir + QStringLiteral("values.geojson")});
    // The GeoJSON output is projected back to EPSG:4326 and gives the point's original longitude
    // and latitude. The empty kind comes out as residential.
    EXPECT_TRUE(info.contains(QStringLiteral("ID[\"EPSG\",4326]"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("POINT (14.4251 50.0861)"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("kind (String) = residential"))) << info.toStdString();

    // KML names its placemarks by the points and keeps the other attributes.
    const auto kml =
        RunSite({QStringLiteral("--site"), QString::fromStdString(sources), QStringLiteral("--step"),
                 QStringLiteral("50"), QStringLiteral("--wind-step"), QStringLiteral("30"), QStringLiteral("--points"),
                 QString::fromStdString(points), QStringLiteral("--points-out"), dir + QStringLiteral("values.kml")});
    ASSERT_EQ(kml.status, 0) << kml.err.toStdString();
    const QString placemarks = Tool(QStringLiteral("ogrinfo"),
                                    {QStringLiteral("-ro"), QStringLiteral("-al"), dir + QStringLiteral("values.kml")});
    // A KML placemark takes its Name from the point's name. The other columns stay as attributes,
    // and the geometry carries a Z coordinate.
    for (const char *expected : {"Name (String) = At boiler 2",
                                 "share_of_criterion (Real) = ", "passes (String) = ", "POINT Z (14.4251 50.0861"})
        EXPECT_TRUE(placemarks.contains(QLatin1String(expected))) << expected << "\n" << placemarks.toStdString();
}

// A round plant with one stack in its middle: the rhumb table printed and the zone's file
// with every layer, read back by ogrinfo.
TEST(SiteCommand, TheProtectionZoneGivesTheRhumbTableAndItsLayers)
{
    ScratchFolder folder;
    const std::string sources = folder.file("stack.csv");
    testing::writeFile(sources, "name,substance,x,y,MAC,H,D,dT,M,W0,A,F\n"
                                "Stack,SO2,0,0,0.05,50,2,100,20,10,200,1\n");
    // A polygon of 36 corners, 150 m around the stack, in local metres (no system).
    std::string outline = "WKT,name\n\"POLYGON((";
    // Thirty-seven corners are written: k % 36 makes the last one repeat the first, which closes
    // the WKT ring.
    for (int k = 0; k <= 36; ++k) {
        const double a = 2 * 3.14159265358979323846 * (k % 36) / 36;
        char corner[64];
        std::snprintf(corner, sizeof corner, "%s%.6f %.6f", k == 0 ? "" : ",", 150 * std::sin(a), 150 * std::cos(a));
        outline += corner;
    }
    outline += "))\",plant\n";
    const std::string outlinePath = folder.file("outline.csv");
    testing::writeFile(outlinePath, outline);
    const QString dir = QString::fromStdString(folder.path()) + QStringLiteral("/");
    // The sixteen frequencies add up to 100: two runs of 4+5+6+7+8+9+6+5 = 50.
    const QString rose = QStringLiteral("4,5,6,7,8,9,6,5,4,5,6,7,8,9,6,5");
    const auto run = RunSite({QStringLiteral("--site"),
                              QString::fromStdString(sources),
                              QStringLiteral("--grid"),
                              QStringLiteral("-4000,-4000,4000,4000"),
                              QStringLiteral("--step"),
                              QStringLiteral("100"),
                              QStringLiteral("--wind-step"),
                              QStringLiteral("5"),
                              QStringLiteral("--plant-outline"),
                              QString::fromStdString(outlinePath),
                              QStringLiteral("--zone-class"),
                              QStringLiteral("4"),
                              QStringLiteral("--rhumbs"),
                              QStringLiteral("16"),
                              QStringLiteral("--wind-rose"),
                              rose,
                              QStringLiteral("--boundary-step"),
                              QStringLiteral("200"),
                              QStringLiteral("--protection-zone"),
                              dir + QStringLiteral("zone.gpkg")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Protection zone: required width 100 m (class 4)")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("L, m (the correction of the 1986 norm)"))) << run.out.toStdString();
    const QRegularExpression row(QStringLiteral("^  (N|NNE|NE|ENE|E|ESE|SE|SSE|S|SSW|SW|WSW|W|WNW|NW|NNW) +"
                                                "([0-9.]+) +([0-9.]+) +([0-9.]+) +([0-9.]+) +([0-9.]+)$"),
                                 QRegularExpression::MultilineOption);
    int rows = 0;
    for (auto it = row.globalMatch(run.out); it.hasNext(); ++rows) {
        const auto match = it.next();
        // The columns are the rhumb's name followed by five numbers. L0 is the third number, P the
        // fourth and L the fifth.
        const double l0 = match.captured(4).toDouble();
        EXPECT_GT(l0, 0) << match.captured(0).toStdString();
        // L must equal L0 * P / 6.25, where 6.25 = 100 / 16 is a uniform rose's frequency. The 0.1
        // tolerance allows for the rounding of the printed numbers.
        EXPECT_NEAR(match.captured(6).toDouble(), l0 * match.captured(5).toDouble() / 6.25, 0.1)
            << match.captured(0).toStdString();
    }
    EXPECT_EQ(rows, 16) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("On the required zone's boundary: ")));

    const QString info =
        Tool(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-geom=SUMMARY"),
                                         dir + QStringLiteral("zone.gpkg")});
    // The GeoPackage holds layers for the outline, the required and calculated zones, the rhumbs
    // and the boundary points. Its attributes must carry the rhumb data and the zone's class and
    // width.
    for (const char *expected :
         {"Layer name: outline", "Layer name: required_zone", "Layer name: calculated_zone", "Layer name: rhumbs",
          "Layer name: boundary_points", "layer (String) = SO2", "layer (String) = all layers", "rhumb (String) = NNE",
          "direction (Real) = 22.5",
          "L0 (Real) = ", "P (Real) = ", "L (Real) = ", "correction (String) = the correction of the 1986 norm",
          "kind (String) = boundary", "required_width (Real) = 100", "zone_class (Integer) = 4"})
        EXPECT_TRUE(info.contains(QLatin1String(expected))) << expected << "\n" << info.toStdString();
}

// A site file's points, outline and zone's settings are the defaults; the options replace them.
TEST(SiteCommand, ASiteFileGivesItsPointsAndOutline)
{
    ScratchFolder folder;
    SiteDocument site;
    // The sources are read from a CSV written in place, so the saved site holds only the two
    // stacks plus the settings set below.
    site.sources = {ReadSiteDocument([&] {
                        const std::string csv = folder.file("two.csv");
                        testing::writeFile(csv, TwoStacksCsv);
                        return csv;
                    }())
                        .sources};
    site.systemName = "local metres";
    site.settings.directionStep = 30;
    site.settings.zone.zoneClass = 3;
    site.points = {{"House", PointKind::Residential, 600, 200}};
    Polygon plant;
    plant.rings.push_back({{-100, -100}, {400, -100}, {400, 200}, {-100, 200}});
    site.outline = plant;
    const std::string path = folder.file("site.gpkg");
    WriteSiteDocument(path, site);
    const QString dir = QString::fromStdString(folder.path()) + QStringLiteral("/");

    const auto stored = RunSite({QStringLiteral("--site"), QString::fromStdString(path), QStringLiteral("--step"),
                                 QStringLiteral("50"), QStringLiteral("--points-out"), dir + QStringLiteral("p.csv")});
    ASSERT_EQ(stored.status, 0) << stored.err.toStdString();
    EXPECT_TRUE(stored.out.contains(QStringLiteral("Control points: 1\n"))) << stored.out.toStdString();
    EXPECT_TRUE(stored.out.contains(QStringLiteral("Protection zone: required width 300 m (class 3)")))
        << stored.out.toStdString();
    // One stored point times SO2 and NO2 gives two rows after the header. There is no group in
    // this site.
    EXPECT_EQ(CsvRows(testing::fileContents(folder.file("p.csv"))).size(), 1u + 2);

    const auto replaced = RunSite({QStringLiteral("--site"), QString::fromStdString(path), QStringLiteral("--step"),
                                   QStringLiteral("50"), QStringLiteral("--zone-width"), QStringLiteral("120")});
    ASSERT_EQ(replaced.status, 0) << replaced.err.toStdString();
    // --zone-width 120 replaces the stored class 3's 300 m.
    EXPECT_TRUE(replaced.out.contains(QStringLiteral("Protection zone: required width 120 m;")))
        << replaced.out.toStdString();
}

TEST(SiteCommand, RefusesBadPointsAndZoneOptions)
{
    ScratchFolder folder;
    const std::string local = folder.file("local.csv");
    testing::writeFile(local, "name,substance,x,y,MAC,H,D,dT,M,W0,A,F\nA,SO2,0,0,0.5,50,2,100,20,10,200,1\n");
    const std::string bad = folder.file("bad.csv");
    // Row 2 has three errors: no name, an unknown kind and a non-numeric x. All three are listed
    // together, under the rows numbered from the first data row.
    testing::writeFile(bad, "name,kind,x,y\nHouse,,100,0\n,school,abc,0\n");
    const std::string placed = folder.file("placed.csv");
    testing::writeFile(placed, "name,lon,lat\nHouse,14.42,50.08\n");
    const std::string twoPolygons = folder.file("two.csv");
    testing::writeFile(twoPolygons,
                       "WKT,name\n\"POLYGON((0 0,10 0,10 10,0 0))\",a\n\"POLYGON((20 0,30 0,30 10,20 0))\",b\n");
    const QString dir = QString::fromStdString(folder.path()) + QStringLiteral("/");
    const QString site = QString::fromStdString(local);
    const QString outline = QString::fromStdString(twoPolygons);
    const std::string onePolygon = folder.file("one.csv");
    testing::writeFile(onePolygon, "WKT,name\n\"POLYGON((0 0,10 0,10 10,0 0))\",a\n");
    const QString plant = QString::fromStdString(onePolygon);
    struct Case
    {
        QStringList arguments;
        int status;
        QString message;
    };
    // The outline with two polygons is used in most option cases. Those cases end with status 1,
    // so option errors are reported before the outline is read. With nothing else wrong, reading
    // it gives status 10.
    const std::vector<Case> cases = {
        {{QStringLiteral("--points"), QString::fromStdString(bad)},
         2,
         QStringLiteral("are not valid:\n  row 2, name: is missing\n  row 2, kind: is not residential, boundary, "
                        "recreation, medical or other (\"school\")\n  row 2, x: is not a number (\"abc\")")},
        {{QStringLiteral("--points"), dir + QStringLiteral("none.csv")},
         10,
         QStringLiteral("cannot read the control points from")},
        {{QStringLiteral("--points"), QString::fromStdString(placed)},
         10,
         QStringLiteral("the control points are placed on the earth and the sources in local metres")},
        {{QStringLiteral("--points-out"), dir + QStringLiteral("p.csv")},
         1,
         QStringLiteral("--points-out needs --points (or points stored in the site file)")},
        {{QStringLiteral("--points"), QString::fromStdString(bad), QStringLiteral("--points-out"),
          dir + QStringLiteral("p.dxf")},
         1,
         QStringLiteral("the file name must end in .csv, .gpkg, .geojson, .json or .kml")},
        {{QStringLiteral("--zone-class"), QStringLiteral("3")},
         1,
         QStringLiteral("--zone-class needs --plant-outline (or an outline stored in the site file)")},
        {{QStringLiteral("--plant-outline"), outline, QStringLiteral("--zone-class"), QStringLiteral("6")},
         1,
         QStringLiteral("--zone-class must be a class from 1 to 5")},
        {{QStringLiteral("--plant-outline"), outline, QStringLiteral("--zone-class"), QStringLiteral("2"),
          QStringLiteral("--zone-width"), QStringLiteral("250")},
         1,
         QStringLiteral("not both")},
        {{QStringLiteral("--plant-outline"), outline, QStringLiteral("--rhumbs"), QStringLiteral("12")},
         1,
         QStringLiteral("--rhumbs must be 8 or 16")},
        {{QStringLiteral("--plant-outline"), plant, QStringLiteral("--wind-rose"), QStringLiteral("50,50")},
         1,
         QStringLiteral("--wind-rose: the wind rose gives 2 frequencies for 8 rhumbs")},
        {{QStringLiteral("--plant-outline"), outline, QStringLiteral("--boundary-step"), QStringLiteral("0.5")},
         1,
         QStringLiteral("--boundary-step must be at least 1 metre")},
        {{QStringLiteral("--plant-outline"), outline, QStringLiteral("--protection-zone"),
          dir + QStringLiteral("z.geojson")},
         1,
         QStringLiteral("the file name must end in .gpkg")},
        {{QStringLiteral("--plant-outline"), outline},
         10,
         QStringLiteral("holds 2 polygons; give the plant's outline as one polygon")},
    };
    for (const Case &c : cases) {
        // Every case runs on the same local one-stack site with a 30 degree wind step, with the
        // case's options added after.
        QStringList arguments = {QStringLiteral("--site"), site, QStringLiteral("--wind-step"), QStringLiteral("30")};
        arguments << c.arguments;
        const auto run = RunSite(arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(QLatin1Char(' ')).toStdString() << "\n"
                                        << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
}

} // namespace
} // namespace talvex::site
