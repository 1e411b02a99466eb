// "Save zones…" in the graph window: the button, the placement dialog, the file choice,
// what is remembered for next time, and the messages of a save that cannot be done.
#include "graph/graphunit.h"
#include "platform/dialogs/dialogs.h"
#include "projects/rememberedsettings.h"
#include "tests/support/workedexamples.h"
#include "zones/placementdialog.h"
#include "zones/savezones.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace talvex::zones {
namespace {

// Set while statics are initialised, before any test runs. CUPS_SERVER points to a socket path
// that does not exist.
const bool noPrintServer = [] {
    setenv("CUPS_SERVER", "/nonexistent/talvex-test-cups.sock", 1);
    return true;
}();

template <typename T> T *Child(QWidget *parent, const char *name)
{
    // A missing child is recorded as a non-fatal failure naming it, and nullptr is still returned.
    T *widget = parent->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

QPushButton *OkButton(QDialog *dialog)
{
    // The OK button of the dialog's "buttonBox".
    return Child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok);
}

// Answers the placement dialog when it comes up: `answer` fills it in and closes it.
void WhenThePlacementDialogOpens(std::function<void(PlacementDialog &)> answer)
{
    // A zero-delay timer fires only once an event loop runs, here the modal dialog's own loop. So
    // the answer must be queued before the action that opens the dialog.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        auto *dialog = qobject_cast<PlacementDialog *>(QApplication::activeModalWidget());
        // A failed ASSERT here only leaves the lambda. The test then goes on without the dialog
        // being answered.
        ASSERT_NE(dialog, nullptr);
        answer(*dialog);
        // A dialog the answer left open is rejected, so the modal loop ends.
        if (dialog->isVisible())
            dialog->reject();
    });
}

void Type(PlacementDialog &dialog, const char *field, const QString &text)
{
    auto *edit = Child<QLineEdit>(&dialog, field);
    // Selecting first makes the typed text replace any remembered text instead of being added to
    // it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

class SaveZonesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears the queued answers and the record of shown boxes left by earlier tests.
        dialogs::testing::reset();
        // Each test gets its own empty configuration directory, so placements remembered in one
        // test do not reach another.
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }

    QString path(const QString &name) const { return m_files.filePath(name); }

    // `filter` is the 1-based index of the offered filter. In these tests, with a position, 1 is
    // used for GeoJSON, 2 for GeoPackage and 3 for KML. Without a position, 2 is the second of
    // {gpkg, dxf}. The default answer types a valid position and wind and presses OK.
    bool save(const QString &file, int filter = 1, std::function<void(PlacementDialog &)> answer = {})
    {
        if (!answer) {
            answer = [](PlacementDialog &dialog) {
                Type(dialog, "positionEdit", QStringLiteral("50.0875, 14.4213"));
                Type(dialog, "windEdit", QStringLiteral("225"));
                QTest::mouseClick(OkButton(&dialog), Qt::LeftButton);
            };
        }
        // The answer is queued first, then the file choice. SaveZones runs to its end before save
        // returns.
        WhenThePlacementDialogOpens(std::move(answer));
        dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{file, filter});
        // Log lines go to `log`, which the tests compare.
        return SaveZones(nullptr, m_data, [this](const QString &line) { log.append(line); });
    }

    QTemporaryDir m_config;
    QTemporaryDir m_files;
    // The first worked example, calculated as the main window calculates it.
    CalculationData m_data = talvex::testing::Calculated(talvex::testing::FirstExample);
    QStringList log;
};

TEST_F(SaveZonesTest, TheGraphWindowOffersItAfterADrawing)
{
    QStringList windowLog;
    // The window's own log, apart from the fixture's `log`, which only save() fills.
    TForm8 form(nullptr, m_data, [&windowLog](const QString &line) { windowLog.append(line); });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto *saveZones = Child<QPushButton>(&form, "saveZonesButton");
    EXPECT_EQ(saveZones->text(), QStringLiteral("Save zones…"));
    // Disabled until a drawing exists.
    EXPECT_FALSE(saveZones->isEnabled());

    // "Button4" is "Plot now!". Clicking it draws and enables the save.
    QTest::mouseClick(Child<QPushButton>(&form, "Button4"), Qt::LeftButton);
    ASSERT_TRUE(saveZones->isEnabled());

    const QString file = path(QStringLiteral("plant.geojson"));
    WhenThePlacementDialogOpens([](PlacementDialog &dialog) {
        Type(dialog, "positionEdit", QStringLiteral("50.0875, 14.4213"));
        Type(dialog, "windEdit", QStringLiteral("225"));
        QTest::mouseClick(OkButton(&dialog), Qt::LeftButton);
    });
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{file, 1});
    QTest::mouseClick(saveZones, Qt::LeftButton);

    // A save that succeeds is logged by the window with the chosen path.
    EXPECT_EQ(windowLog.last(), QStringLiteral("Saved zones as ") + file);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QJsonObject collection = QJsonDocument::fromJson(written.readAll()).object();
    // The first example written as GeoJSON has six features.
    EXPECT_EQ(collection.value(QStringLiteral("features")).toArray().size(), 6);
    EXPECT_TRUE(saveZones->isEnabled());
    // Saving neither closes the window nor leaves the button disabled.
    EXPECT_TRUE(form.isVisible());
}

// "Plot now!" and the close are pressed from inside the placement dialog's answer, that is, while
// the save is still under way.
TEST_F(SaveZonesTest, PressesAndACloseDuringASaveWaitForItsEnd)
{
    TForm8 form(nullptr, m_data, [](const QString &) {});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto *plotNow = Child<QPushButton>(&form, "Button4");
    QTest::mouseClick(plotNow, Qt::LeftButton);
    const auto drawn = form.mapPicture();
    ASSERT_NE(drawn, nullptr);

    // While the save is under way "Plot now!" does nothing and the close waits.
    const QString file = path(QStringLiteral("plant.gpkg"));
    bool visibleAfterClose = false;
    WhenThePlacementDialogOpens([&](PlacementDialog &dialog) {
        plotNow->click();
        form.close();
        // Read just after close(). The window must still be shown while the save runs.
        visibleAfterClose = form.isVisible();
        Type(dialog, "positionEdit", QStringLiteral("50.0875, 14.4213"));
        Type(dialog, "windEdit", QStringLiteral("225"));
        QTest::mouseClick(OkButton(&dialog), Qt::LeftButton);
    });
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{file, 2});
    QTest::mouseClick(Child<QPushButton>(&form, "saveZonesButton"), Qt::LeftButton);

    EXPECT_TRUE(visibleAfterClose);
    EXPECT_TRUE(QFile::exists(file));
    // The same picture pointer as before shows that the press during the save drew nothing.
    EXPECT_EQ(form.mapPicture(), drawn); // no drawing was started
    // The deferred close happens only after the save, so the event loop is polled until the window
    // hides.
    QTRY_VERIFY(!form.isVisible());
}

TEST_F(SaveZonesTest, TheDialogReadsWhatIsTypedOrPastedAsItComes)
{
    PlacementDialog dialog;
    dialog.show();
    auto *positionStatus = Child<QLabel>(&dialog, "positionStatus");
    auto *windStatus = Child<QLabel>(&dialog, "windStatus");
    QPushButton *ok = OkButton(&dialog);
    EXPECT_FALSE(ok->isEnabled());

    // Pasted from a map, as it is.
    Child<QLineEdit>(&dialog, "positionEdit")->setText(QStringLiteral("50.0875, 14.4213"));
    EXPECT_EQ(positionStatus->text(), QStringLiteral("50.0875° N, 14.4213° E"));
    // OK stays disabled until the wind is valid too.
    EXPECT_FALSE(ok->isEnabled());
    Type(dialog, "windEdit", QStringLiteral("225"));
    EXPECT_EQ(windStatus->text(), QStringLiteral("The zone lies toward 45° (NE)."));
    EXPECT_TRUE(ok->isEnabled());

    Type(dialog, "positionEdit", QStringLiteral("95, 14"));
    // The reason from ParsePosition is shown capitalised with a full stop.
    EXPECT_EQ(positionStatus->text(), QStringLiteral("The latitude must lie between -90 and 90 degrees, not 95."));
    EXPECT_FALSE(ok->isEnabled());
    Type(dialog, "positionEdit", QStringLiteral("33.9S 18.4E"));
    EXPECT_EQ(positionStatus->text(), QStringLiteral("33.9° S, 18.4° E"));
    Type(dialog, "windEdit", QStringLiteral("west"));
    // One invalid field is enough to disable OK again.
    EXPECT_FALSE(ok->isEnabled());

    // No position: the fields are set aside and nothing more is needed.
    Child<QCheckBox>(&dialog, "localCheck")->setChecked(true);
    EXPECT_FALSE(Child<QLineEdit>(&dialog, "positionEdit")->isEnabled());
    EXPECT_TRUE(ok->isEnabled());
    // An accepted local placement has no origin.
    EXPECT_FALSE(dialog.placement().origin);
}

// Remembered texts are loaded without opening the dialog on them. Whether focus comes from
// setFocus or from Shift+Tab, the whole text is selected, so typing replaces it: "90" and not
// "22590".
TEST_F(SaveZonesTest, FocusFromTheKeyboardOrTheProgramSelectsARememberedText)
{
    PlacementDialog dialog;
    dialog.setTexts(QStringLiteral("50.0875, 14.4213"), QStringLiteral("225"), false);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto *position = Child<QLineEdit>(&dialog, "positionEdit");
    auto *wind = Child<QLineEdit>(&dialog, "windEdit");
    wind->setFocus(); // as the dialog does when it opens on a field
    QTest::keyClicks(wind, QStringLiteral("90"));
    EXPECT_EQ(wind->text(), QStringLiteral("90"));
    // Shift+Backtab moves focus back from the wind to the position field.
    QTest::keyClick(wind, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), position);
    QTest::keyClicks(position, QStringLiteral("48.2, 16.37"));
    EXPECT_EQ(position->text(), QStringLiteral("48.2, 16.37"));
}

TEST_F(SaveZonesTest, TheLastPlacementIsRememberedForNextTime)
{
    // Only a save that succeeds stores the placement.
    ASSERT_TRUE(save(path(QStringLiteral("first.gpkg")), 2));
    const RememberedPlacement remembered = RememberedSettings().zonePlacement();
    EXPECT_EQ(remembered.position, QStringLiteral("50.0875, 14.4213"));
    EXPECT_EQ(remembered.windFrom, QStringLiteral("225"));
    EXPECT_FALSE(remembered.noPosition);

    // The next time the dialog opens with them; cancelling it writes nothing.
    QString shownPosition;
    QString shownWind;
    // The dialog is rejected inside the answer, so SaveZones returns false without asking for a
    // file.
    EXPECT_FALSE(save(path(QStringLiteral("second.gpkg")), 2, [&](PlacementDialog &dialog) {
        shownPosition = dialog.positionText();
        shownWind = dialog.windText();
        dialog.reject();
    }));
    EXPECT_EQ(shownPosition, QStringLiteral("50.0875, 14.4213"));
    EXPECT_EQ(shownWind, QStringLiteral("225"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("second.gpkg"))));
    // The cancelled save logged nothing.
    EXPECT_EQ(log, QStringList{QStringLiteral("Saved zones as ") + path(QStringLiteral("first.gpkg"))});
    dialogs::testing::reset(); // the file choice queued for the cancelled save
}

TEST_F(SaveZonesTest, WithoutAPositionOnlyGeoPackageAndDxfAreOffered)
{
    const auto local = [](PlacementDialog &dialog) {
        Child<QCheckBox>(&dialog, "localCheck")->setChecked(true);
        QTest::mouseClick(OkButton(&dialog), Qt::LeftButton);
    };
    // A name without an extension takes the chosen filter's.
    ASSERT_TRUE(save(path(QStringLiteral("plan")), 2, local));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("plan.dxf"))));
    // The save-file request that was shown is recorded, so its filters and proposals can be
    // checked.
    const dialogs::testing::ShownBox &request = dialogs::testing::shown().back();
    ASSERT_EQ(request.kind, dialogs::testing::ShownBox::Kind::SaveFile);
    EXPECT_EQ(request.saveRequest.filters.size(), 2);
    EXPECT_TRUE(request.saveRequest.filters.at(0).contains(QStringLiteral("*.gpkg")));
    EXPECT_TRUE(request.saveRequest.filters.at(1).contains(QStringLiteral("*.dxf")));
    EXPECT_EQ(request.saveRequest.proposedName, QStringLiteral("MAC_zones"));
    EXPECT_EQ(request.saveRequest.defaultSuffix, QStringLiteral("gpkg"));
    EXPECT_TRUE(request.saveRequest.suffixFollowsFilter);
    EXPECT_TRUE(RememberedSettings().zonePlacement().noPosition);

    // A GeoJSON name typed anyway is refused with the reason.
    EXPECT_FALSE(save(path(QStringLiteral("plan.geojson")), 1, local));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("plan.geojson"))));
    const dialogs::testing::ShownBox &box = dialogs::testing::shown().back();
    EXPECT_EQ(box.kind, dialogs::testing::ShownBox::Kind::Message);
    EXPECT_TRUE(box.text.contains(QStringLiteral("GeoJSON and KML hold longitude and latitude")));
}

// The file is written first, so the save has to ask whether to replace it.
TEST_F(SaveZonesTest, AnExistingFileIsReplacedOnlyOnYes)
{
    const QString file = path(QStringLiteral("zones.kml"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The queued No is taken by the replace question. The save returns false and the old bytes
    // stay.
    dialogs::testing::queueAnswer(dialogs::Answer::No);
    EXPECT_FALSE(save(file, 3));
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    kept.close();

    // With Yes, the file is rewritten as KML.
    dialogs::testing::queueAnswer(dialogs::Answer::Yes);
    EXPECT_TRUE(save(file, 3));
    QFile replaced(file);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_TRUE(replaced.readAll().contains("<kml"));
}

TEST_F(SaveZonesTest, AFileThatCannotBeWrittenIsReportedAndNotLogged)
{
    // The folder does not exist, so opening the file fails.
    const QString file = path(QStringLiteral("no such folder/zones.gpkg"));
    EXPECT_FALSE(save(file, 2));
    const dialogs::testing::ShownBox &box = dialogs::testing::shown().back();
    EXPECT_EQ(box.kind, dialogs::testing::ShownBox::Kind::Message);
    EXPECT_EQ(box.icon, dialogs::Icon::Error);
    // The message names the path and then, after ": ", the reason.
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Cannot write file ") + file + QStringLiteral(": ")))
        << box.text.toStdString();
    // A failed save adds no "Saved zones as" line.
    EXPECT_TRUE(log.isEmpty());
}

} // namespace
} // namespace talvex::zones
