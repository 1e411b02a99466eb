// Saving the chart and the map from the graph window: the dialog, the questions, the log
// lines, and pictures read back by independent readers (libwmf, LibreOffice, Qt's BMP reader).
#include "graph/graphunit.h"
#include "map/mappicture.h"
#include "platform/dialogs/dialogs.h"
#include "tests/support/picturereaders.h"
#include "tests/support/workedexamples.h"

#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace talvex {
namespace {

namespace readers = talvex::testing;
using dialogs::Answer;
using dialogs::SaveFileChoice;
using dialogs::testing::ShownBox;

// Printing is another suite's business; keep this one off any print server.
const bool noPrintServer = [] {
    setenv("CUPS_SERVER", "/nonexistent/talvex-test-cups.sock", 1);
    return true;
}();

QByteArray head(const QString &path, int bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

bool isBitmap(const QString &path)
{
    return head(path, 2) == QByteArray("BM");
}
bool isWmf(const QString &path)
{
    return head(path, 4) == QByteArray::fromHex("d7cdc69a");
}
bool isEmf(const QString &path)
{
    return head(path, 44).mid(40) == QByteArray(" EMF");
}
bool isPng(const QString &path)
{
    return head(path, 8) == QByteArray("\x89PNG\r\n\x1a\n");
}
bool isSvg(const QString &path)
{
    return head(path, 400).contains("<svg");
}
bool isPdf(const QString &path)
{
    return head(path, 5) == QByteArray("%PDF-");
}

// The font families a LibreOffice SVG names for its text.
QStringList fontFamiliesOf(const QString &svg)
{
    static const QRegularExpression familyRe(QStringLiteral(R"re(font-family="([^"]*)")re"));
    QStringList families;
    for (auto m = familyRe.globalMatch(svg); m.hasNext();)
        families.append(m.next().captured(1));
    families.removeDuplicates();
    return families;
}

class GraphOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dialogs::testing::reset();
        ASSERT_TRUE(dir.isValid());
    }

    std::unique_ptr<TForm8> open(const CalculationData &data)
    {
        auto form = std::make_unique<TForm8>(nullptr, data, [this](const QString &line) { log.append(line); });
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // A chart well inside an A4 page, so LibreOffice shows it at its own size.
        form->resize(700, 520);
        QCoreApplication::processEvents();
        form->chart()->replot();
        log.clear();
        return form;
    }

    void click(TForm8 &form, const char *button)
    {
        auto *widget = form.findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_NE(widget, nullptr) << button;
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    QString file(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    static void chooseFile(const QString &path, int filter)
    {
        dialogs::testing::queueSaveFile(SaveFileChoice{path, filter});
    }

    // Puts an old file at `path`, then saves onto it through `button`, answering the
    // overwrite question with `answer`; returns the questions asked.
    std::vector<ShownBox> saveOverAnOldFile(TForm8 &form, const char *button, const QString &path, Answer answer)
    {
        QFile old(path);
        EXPECT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old picture");
        old.close();
        log.clear();
        dialogs::testing::reset();
        chooseFile(path, 1);
        dialogs::testing::queueAnswer(answer);
        click(form, button);
        return shownOf(ShownBox::Kind::Confirm);
    }

    // Saves the chart as chart.bmp and as `name` with `filter`; returns the bitmap.
    QImage saveChartTwice(TForm8 &form, const char *name, int filter)
    {
        chooseFile(file("chart.bmp"), 1);
        click(form, "Button1");
        chooseFile(file(name), filter);
        click(form, "Button1");
        return QImage(file("chart.bmp"), "BMP").convertToFormat(QImage::Format_RGB32);
    }

    static std::vector<ShownBox> shownOf(ShownBox::Kind kind)
    {
        std::vector<ShownBox> boxes;
        for (const ShownBox &box : dialogs::testing::shown())
            if (box.kind == kind)
                boxes.push_back(box);
        return boxes;
    }

    QTemporaryDir dir;
    QStringList log;
    const CalculationData data = Calculated(talvex::testing::SecondExample);
};

TEST_F(GraphOutputTest, OneDialogForBothPicturesWithItsTitleFiltersAndNames)
{
    auto form = open(data);
    click(*form, "Button1"); // cancelled: nothing queued
    QTest::mouseDClick(form->findChild<QWidget *>(QStringLiteral("Image2")), Qt::LeftButton);

    const auto dialogsShown = shownOf(ShownBox::Kind::SaveFile);
    ASSERT_EQ(dialogsShown.size(), 2u);
    const auto &chart = dialogsShown[0].saveRequest;
    EXPECT_EQ(chart.title, QStringLiteral("Save chart"));
    EXPECT_EQ(chart.directory, QStringLiteral("."));
    EXPECT_EQ(chart.proposedName, QStringLiteral("chart.bmp"));
    EXPECT_EQ(chart.defaultSuffix, QStringLiteral("bmp"));
    // The three formats of old first, in their places, then the pictures other programs open.
    EXPECT_EQ(chart.filters,
              (QStringList{QStringLiteral("Windows Bitmap files (*.bmp)"), QStringLiteral("Windows Metafile (*.wmf)"),
                           QStringLiteral("Enhanced Metafile (*.emf)"), QStringLiteral("PNG pictures (*.png)"),
                           QStringLiteral("SVG drawings (*.svg)"), QStringLiteral("PDF documents (*.pdf)")}));
    const auto &map = dialogsShown[1].saveRequest;
    EXPECT_EQ(map.title, QStringLiteral("Save chart")) << "the map's dialog keeps the chart's title";
    EXPECT_EQ(map.proposedName, QStringLiteral("MAC_plot.bmp"));
    EXPECT_EQ(map.defaultSuffix, QStringLiteral("bmp"));
    EXPECT_EQ(map.filters,
              (QStringList{QStringLiteral("Windows Bitmap files (*.bmp)"), QStringLiteral("PNG pictures (*.png)")}));
    EXPECT_TRUE(log.isEmpty()) << "a cancelled dialog logs nothing";
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(GraphOutputTest, FilterIndexDecidesTheFormatWhateverTheExtension)
{
    auto form = open(data);
    struct Case
    {
        const char *name;
        int filter;
        bool (*isFormat)(const QString &);
    };
    // The three specified filters write their format under any name.
    const Case cases[] = {
        {"metafile.bmp", 2, isWmf},
        {"enhanced.bmp", 3, isEmf},
        {"bitmap.emf", 1, isBitmap},
        {"noext", 3, isEmf},
    };
    for (const Case &c : cases) {
        chooseFile(file(c.name), c.filter);
        click(*form, "Button1");
        EXPECT_TRUE(c.isFormat(file(c.name))) << c.name;
        EXPECT_EQ(log.last(), QStringLiteral("Saved chart as ") + QDir::toNativeSeparators(file(c.name)));
    }
    // The filter chosen last opens the next dialog, for either picture.
    click(*form, "Button1");
    EXPECT_EQ(shownOf(ShownBox::Kind::SaveFile).back().saveRequest.selectedFilter, 3);
    const QImage bitmap(file("bitmap.emf"), "BMP");
    EXPECT_EQ(bitmap.size(), form->chart()->size()) << "the chart at its size on screen";
}

TEST_F(GraphOutputTest, WithTheAddedFiltersTheFileIsWhatItsNameSays)
{
    auto form = open(data);
    struct Case
    {
        const char *typed;
        int filter;
        const char *written;
        bool (*isFormat)(const QString &);
    };
    const Case cases[] = {
        {"typed.svg", 4, "typed.svg", isSvg},    // a name of one of our formats decides
        {"typed.pdf", 4, "typed.pdf", isPdf},    //
        {"typed.bmp", 5, "typed.bmp", isBitmap}, //
        {"typed.PNG", 6, "typed.PNG", isPng},    //
        {"plain", 5, "plain.svg", isSvg},        // any other name gets the filter's extension
        {"notes.txt", 6, "notes.txt.pdf", isPdf},
    };
    for (const Case &c : cases) {
        chooseFile(file(c.typed), c.filter);
        click(*form, "Button1");
        EXPECT_TRUE(c.isFormat(file(c.written))) << c.typed;
        EXPECT_EQ(log.last(), QStringLiteral("Saved chart as ") + QDir::toNativeSeparators(file(c.written)));
    }
    EXPECT_FALSE(QFileInfo::exists(file("plain"))) << "no file under the name without the extension";

    // An added filter chosen last proposes the name with its extension; a specified one
    // the specified name.
    const struct
    {
        int filter;
        const char *proposed;
    } remembered[] = {{6, "chart.pdf"}, {4, "chart.png"}, {2, "chart.bmp"}, {1, "chart.bmp"}};
    for (const auto &r : remembered) {
        chooseFile(file("again.svg"), r.filter);
        click(*form, "Button1");
        click(*form, "Button1"); // cancelled: shows what is proposed
        const dialogs::SaveFileRequest request = shownOf(ShownBox::Kind::SaveFile).back().saveRequest;
        EXPECT_EQ(request.selectedFilter, r.filter);
        EXPECT_EQ(request.proposedName, QString::fromLatin1(r.proposed)) << r.filter;
        EXPECT_EQ(request.title, QStringLiteral("Save chart"));
    }
}

TEST_F(GraphOutputTest, ChartOverwritesOnlyOnYes)
{
    auto form = open(data);
    const QString path = file("chart.bmp");
    for (Answer answer : {Answer::No, Answer::Closed, Answer::Yes}) {
        const auto questions = saveOverAnOldFile(*form, "Button1", path, answer);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].text, QStringLiteral("File exists. Overwrite?"));
        EXPECT_EQ(questions[0].caption, QStringLiteral("Confirm"));
        if (answer == Answer::Yes) {
            EXPECT_TRUE(isBitmap(path));
            EXPECT_EQ(log, QStringList{QStringLiteral("Saved chart as ") + QDir::toNativeSeparators(path)});
        } else {
            EXPECT_EQ(head(path, 100), QByteArray("old picture"));
            EXPECT_TRUE(log.isEmpty()) << "stopped silently";
        }
    }
}

TEST_F(GraphOutputTest, MapOverwritesUnlessTheAnswerIsNo)
{
    auto form = open(data);
    click(*form, "Button4");
    const QString path = file("MAC_plot.bmp");
    for (Answer answer : {Answer::No, Answer::Closed, Answer::Yes}) {
        const auto questions = saveOverAnOldFile(*form, "Button3", path, answer);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].text, QStringLiteral("The file already exists!\r\nOverwrite?"));
        if (answer == Answer::No) {
            EXPECT_EQ(head(path, 100), QByteArray("old picture"));
            EXPECT_EQ(log, QStringList{QStringLiteral("Error: Nothing saved. (0)")});
        } else {
            EXPECT_TRUE(isBitmap(path));
            EXPECT_EQ(log, QStringList{QStringLiteral("Success: ") + QDir::toNativeSeparators(path)
                                       + QStringLiteral(" saved.")});
        }
    }
}

TEST_F(GraphOutputTest, SavedBitmapIsTheChartAsTheScreenShowsIt)
{
    const struct
    {
        talvex::testing::WorkedExample example;
        const char *file;
    } cases[] = {{talvex::testing::FirstExample, "first.bmp"}, {talvex::testing::SecondExample, "second.bmp"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const CalculationData shown = Calculated(c.example);
        auto form = open(shown);
        QCustomPlot *chart = form->chart();
        QTest::qWait(50); // the queued replot and its paint reach the screen
        const QImage screen = chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
        chooseFile(file(c.file), 1);
        click(*form, "Button1");
        const QImage saved = QImage(file(c.file), "BMP").convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(saved.size(), screen.size());
        int differing = 0;
        for (int y = 0; y < saved.height(); ++y)
            for (int x = 0; x < saved.width(); ++x)
                differing += saved.pixel(x, y) != screen.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(readers::darkShareOfEdges(screen, screen.rect()), 1.0) << "a single black border, no bevel";
    }
}

TEST_F(GraphOutputTest, MapIsSavedAtFullSizeAsABitmapUnlessPngIsChosen)
{
    auto form = open(data);
    // Before any drawing the empty picture is saved, and the success logged.
    chooseFile(file("empty.bmp"), 1);
    form->Image1DblClick();
    const QImage empty(file("empty.bmp"), "BMP");
    EXPECT_EQ(empty.size(), QSize(105, 105));
    EXPECT_EQ(empty.pixel(52, 52), qRgb(255, 255, 255));
    EXPECT_EQ(log.last(),
              QStringLiteral("Success: ") + QDir::toNativeSeparators(file("empty.bmp")) + QStringLiteral(" saved."));

    // A map drawn afterwards is complete; the file has the map's full size, not the
    // preview's, read back by ImageMagick.
    click(*form, "Button4");
    ASSERT_NE(form->mapPicture(), nullptr);
    const QImage whole = form->mapPicture()->renderWhole();
    ASSERT_EQ(whole.size(), QSize(1029, 190));
    struct Case
    {
        const char *name;
        int filter;
        bool (*isFormat)(const QString &);
    };
    const Case cases[] = {
        {"map.bmp", 1, isBitmap},
        {"map.emf", 3, isBitmap}, // a metafile filter index left over from a chart save
        {"map.png", 2, isPng},
        {"png.bmp", 2, isPng}, // the filter decides, not the extension
    };
    for (const Case &c : cases) {
        chooseFile(file(c.name), c.filter);
        click(*form, "Button3");
        EXPECT_TRUE(c.isFormat(file(c.name))) << c.name;
        EXPECT_EQ(readers::readWithImageMagick(file(c.name)), whole) << c.name;
        EXPECT_EQ(log.last(),
                  QStringLiteral("Success: ") + QDir::toNativeSeparators(file(c.name)) + QStringLiteral(" saved."));
    }
}

TEST_F(GraphOutputTest, ACancelledMapSaveKeepsTheOldFileAndLogsNothing)
{
    // A map of several bands, so the writing asks about going on more than once.
    testing::WorkedExample e = testing::FirstExample;
    e.mac = 0.005f;
    const CalculationData longData = Calculated(e);
    auto form = open(longData);
    click(*form, "Button4");
    ASSERT_GT(form->mapPicture()->geometry().height(), 1000);

    // While the file is written, the window is served: close it and cancel the save.
    bool closedWhileSaving = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, form.get(), [&] {
        auto *progress = form->findChild<QProgressDialog *>();
        if (!form->isSavingMap() || !progress)
            return;
        watcher.stop();
        form->close(); // honoured once the save is over
        closedWhileSaving = form->isVisible();
        auto *cancel = progress->findChild<QPushButton *>();
        ASSERT_NE(cancel, nullptr);
        cancel->click();
    });
    watcher.start(2);
    const QString path = file("MAC_plot.bmp");
    const auto questions = saveOverAnOldFile(*form, "Button3", path, Answer::Yes);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(closedWhileSaving) << "the close waits for the save";
    EXPECT_EQ(head(path, 100), QByteArray("old picture"));
    EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("MAC_plot.bmp")})
        << "no temporary file left";
    QTRY_VERIFY(!form->isVisible());
}

TEST_F(GraphOutputTest, WriteFailureThrowsAClearErrorAndLogsNothing)
{
    auto form = open(data);
    for (int filter : {1, 2, 3}) {
        chooseFile(file("no such folder/chart.bmp"), filter);
        try {
            form->Chart1DblClick();
            ADD_FAILURE() << "no error for filter " << filter;
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find("Cannot write file"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("chart.bmp"), std::string::npos) << error.what();
        }
    }
    chooseFile(file("no such folder/MAC_plot.bmp"), 1);
    EXPECT_THROW(form->Image1DblClick(), std::runtime_error);
    EXPECT_TRUE(log.isEmpty()) << "no success line after a failed write";
}

// --- Vector pictures read back by independent readers, compared with the bitmap ---------

struct SvgChar
{
    QString text;
    QPointF position;
};

TEST_F(GraphOutputTest, WmfChartReadByLibwmfHasTheRedCurveAndTheLabelsWhereTheBitmapHasThem)
{
    auto form = open(data);
    const QImage bitmap = saveChartTwice(*form, "chart.wmf", 2);
    ASSERT_FALSE(bitmap.isNull());

    const QString svg = readers::wmfToSvg(file("chart.wmf"));
    // libwmf scales the picture to its own frame; the chart's background, the first
    // polygon, spans the whole chart and gives the scale.
    static const QRegularExpression backgroundRe(
        QStringLiteral(R"re(<polygon points="\s*([0-9.]+),([0-9.]+)\s+([0-9.]+),([0-9.]+)\s+([0-9.]+),([0-9.]+))re"));
    const auto background = backgroundRe.match(svg);
    ASSERT_TRUE(background.hasMatch());
    const double sx = bitmap.width() / (background.captured(5).toDouble() - background.captured(1).toDouble());
    const double sy = bitmap.height() / (background.captured(6).toDouble() - background.captured(2).toDouble());

    // Every vertex of the red curve lies on red in the bitmap.
    static const QRegularExpression redLine(
        QStringLiteral(R"re(<polyline points="([^"]*)"\s*style="[^"]*stroke:red")re"));
    static const QRegularExpression point(QStringLiteral(R"re((-?[0-9.]+),(-?[0-9.]+))re"));
    int vertices = 0, onRed = 0;
    for (auto lines = redLine.globalMatch(svg); lines.hasNext();) {
        const QString points = lines.next().captured(1);
        for (auto p = point.globalMatch(points); p.hasNext();) {
            const auto m = p.next();
            const QPoint at(qRound(m.captured(1).toDouble() * sx), qRound(m.captured(2).toDouble() * sy));
            ++vertices;
            onRed += readers::hasReddishNear(bitmap, at, 2) ? 1 : 0;
        }
    }
    EXPECT_GT(vertices, 50) << "the red curve is there";
    EXPECT_GE(onRed, vertices * 95 / 100) << "and where the bitmap draws it";

    // The axis labels are text, each near dark pixels of the bitmap's label.
    static const QRegularExpression textRe(
        QStringLiteral(R"re(<text [^>]*matrix\(([-0-9. ]+)\)"\s*>([^<]*)</text>)re"));
    QString allText;
    std::vector<SvgChar> chars;
    for (auto m = textRe.globalMatch(svg); m.hasNext();) {
        const auto t = m.next();
        const QStringList matrix = t.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        chars.push_back({t.captured(2), QPointF(matrix.value(4).toDouble() * sx, matrix.value(5).toDouble() * sy)});
        allText += t.captured(2);
    }
    const QVector<QString> labels = form->chart()->xAxis->tickVectorLabels() + form->chart()->yAxis->tickVectorLabels();
    ASSERT_FALSE(labels.isEmpty());
    for (const QString &label : labels)
        EXPECT_TRUE(allText.contains(label)) << label.toStdString();
    int inked = 0;
    for (const SvgChar &c : chars) {
        // libwmf puts the baseline up to one font height low; look a little around it.
        bool dark = false;
        for (int dy = -14; dy <= 2 && !dark; dy += 2)
            dark = readers::hasColorNear(bitmap, (c.position + QPointF(3, dy)).toPoint(), 3, qRgb(0, 0, 0), 120);
        inked += dark ? 1 : 0;
    }
    EXPECT_GE(inked, int(chars.size()) * 9 / 10) << "labels stand where the bitmap has them";

    // libwmf sets text about one font height below its baseline; the labels keep enough
    // room below them that even so every one of them stays inside the picture.
    static const QRegularExpression sizeRe(QStringLiteral(R"re(font-size:([0-9.]+))re"));
    const double height = background.captured(6).toDouble();
    for (auto m = textRe.globalMatch(svg); m.hasNext();) {
        const auto t = m.next();
        const double size = sizeRe.match(t.captured(0)).captured(1).toDouble();
        const double baseline = t.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts).value(5).toDouble();
        EXPECT_LE(baseline + 0.3 * size, height - 2) << "label " << t.captured(2).toStdString() << " inside";
    }

    // The face is named as the platform the file is made for knows it.
    const QString loSvgPath = readers::convertWithLibreOffice(file("chart.wmf"), QStringLiteral("svg"), dir.path());
    QFile loSvg(loSvgPath);
    ASSERT_TRUE(loSvg.open(QIODevice::ReadOnly));
    const QStringList families = fontFamiliesOf(QString::fromUtf8(loSvg.readAll()));
    ASSERT_FALSE(families.isEmpty());
    for (const QString &family : families)
        EXPECT_TRUE(family.startsWith(QStringLiteral("Arial"))) << family.toStdString();
}

TEST_F(GraphOutputTest, EmfChartRenderedByLibreOfficeMatchesTheBitmap)
{
    auto form = open(data);
    const QImage bitmap = saveChartTwice(*form, "chart.emf", 3);
    const QString png = readers::convertWithLibreOffice(file("chart.emf"), QStringLiteral("png"), dir.path());
    ASSERT_FALSE(png.isEmpty());
    const QImage rendered = QImage(png).convertToFormat(QImage::Format_RGB32);

    // Both show the same ink (axes, labels, curve) on white: match them by its bounds.
    const QRect ours = readers::inkBounds(bitmap);
    const QRect theirs = readers::inkBounds(rendered);
    ASSERT_TRUE(ours.isValid());
    ASSERT_TRUE(theirs.isValid());
    const double scale = theirs.width() / double(ours.width());
    EXPECT_NEAR(theirs.height() / double(ours.height()), scale, 0.03);
    const auto map = [&](QPoint p) {
        return QPoint(theirs.left() + qRound((p.x() - ours.left()) * scale),
                      theirs.top() + qRound((p.y() - ours.top()) * scale));
    };
    int red = 0, matched = 0, dark = 0, darkMatched = 0;
    for (int y = 0; y < bitmap.height(); y += 3) {
        for (int x = 0; x < bitmap.width(); x += 3) {
            const QRgb c = bitmap.pixel(x, y);
            if (readers::isReddish(c)) {
                ++red;
                matched += readers::hasReddishNear(rendered, map(QPoint(x, y)), 3) ? 1 : 0;
            } else if (qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60) {
                ++dark;
                darkMatched += readers::hasColorNear(rendered, map(QPoint(x, y)), 3, qRgb(0, 0, 0), 130) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(red, 30);
    EXPECT_GE(matched, red * 9 / 10) << "the red curve where the bitmap has it";
    EXPECT_GE(darkMatched, dark * 85 / 100) << "axes and labels where the bitmap has them";

    const QString svgPath = readers::convertWithLibreOffice(file("chart.emf"), QStringLiteral("svg"), dir.path());
    QFile svg(svgPath);
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(svg.readAll());
    for (const QString &label : form->chart()->xAxis->tickVectorLabels() + form->chart()->yAxis->tickVectorLabels())
        EXPECT_TRUE(text.contains(QLatin1Char('>') + label + QLatin1Char('<')))
            << "label kept as text: " << label.toStdString();
    const QStringList families = fontFamiliesOf(text);
    ASSERT_FALSE(families.isEmpty());
    for (const QString &family : families)
        EXPECT_TRUE(family.startsWith(QStringLiteral("Arial"))) << family.toStdString();

    // The single border around the chart, as in the bitmap.
    EXPECT_GE(readers::darkShareOfEdges(rendered, theirs), 0.95);
}

} // namespace
} // namespace talvex
