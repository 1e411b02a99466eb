// What the site window edits and saves, without a widget: the Settings page's values read
// with the settings' limits and written back, the site being edited (its title, question,
// proposed names and checks), the table's sources and the results' files.
#include "sitewindow/resultfiles.h"
#include "sitewindow/settingspanel.h"
#include "sitewindow/sitesession.h"
#include "sitewindow/sourcestablemodel.h"
#include "tests/support/scratchfolder.h"
#include "tests/support/shellcommand.h"
#include "tests/support/workedexamples.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <set>

#include <gtest/gtest.h>

namespace talvex::sitewindow {
namespace {

// A number's '.' as the decimal separator `separator` has it.
QString WithSeparator(const QString &text, char separator)
{
    // The pattern matches only a dot between two digits. So "0.5" becomes "0,5", while "1e20" and
    // full stops in messages are left alone.
    QString typed = text;
    typed.replace(QRegularExpression(QStringLiteral("(\\d)\\.(\\d)")),
                  QStringLiteral("\\1") + QLatin1Char(separator) + QStringLiteral("\\2"));
    return typed;
}

// A field's text as a user types it where the decimal separator is `separator`: there the
// list separator is ';'.
QString Typed(const QString &text, char separator)
{
    // List commas must become ';' before the decimal points turn into commas. Done the other way
    // round, the new decimal commas would be turned into semicolons too. For example, "0, 22.5"
    // becomes "0; 22.5" and then "0; 22,5".
    QString typed = text;
    if (separator == ',')
        typed.replace(QLatin1Char(','), QLatin1Char(';'));
    return WithSeparator(typed, separator);
}

// Gives one row per substance, each with the MAC text "0.5". SettingsOf uses these rows to know
// which substances the sources emit.
std::vector<SubstanceRow> Emitted(std::initializer_list<const char *> substances)
{
    std::vector<SubstanceRow> rows;
    for (const char *substance : substances)
        rows.push_back({QString::fromLatin1(substance), QStringLiteral("0.5")});
    return rows;
}

// Every setting given but the step of the directions, which a list of them replaces.
site::SiteSettings EverySettingGiven()
{
    // Several values sit right at a limit the limit test accepts: the direction 360, the speed
    // 1000 and the NO2 background of 0.
    site::SiteSettings settings;
    settings.extent = std::array<double, 4>{-120.5, -80, 1500.25, 900};
    settings.step = 12.5;
    settings.directions = std::vector<double>{0, 22.5, 360};
    settings.speedRule = site::SpeedRule::List;
    settings.speeds = std::vector<float>{0.5f, 3, 1000};
    settings.uStar = 7.5f;
    settings.background = {{"SO2", 0.015}, {"NO2", 0}};
    settings.groups = {{"acid", {"SO2", "NO2"}}};
    settings.levels = {0.25, 1, 2.5};
    return settings;
}

TEST(SettingsPanel, TheSettingsWrittenToThePageReadBackTheSame)
{
    for (const char separator : {'.', ','}) {
        SCOPED_TRACE(separator);
        // `everyStep` has no direction list, so its `directionStep` is the value that round-trips.
        // `stacks` uses the Stacks rule with no speed list.
        site::SiteSettings everyStep;
        everyStep.directionStep = 7.5;
        site::SiteSettings stacks;
        stacks.speedRule = site::SpeedRule::Stacks;
        for (const site::SiteSettings &settings : {EverySettingGiven(), everyStep, stacks}) {
            QStringList problems;
            const std::optional<site::SiteSettings> read =
                SettingsOf(TextsOf(settings, separator), Emitted({"SO2", "NO2"}), separator, problems);
            ASSERT_TRUE(read) << problems.join(u'\n').toStdString();
            EXPECT_EQ(read->extent, settings.extent);
            EXPECT_EQ(read->step, settings.step);
            EXPECT_EQ(read->directions, settings.directions);
            // The step is compared only when there is no direction list, because a list replaces
            // the step.
            if (!settings.directions) {
                EXPECT_EQ(read->directionStep, settings.directionStep);
            }
            EXPECT_EQ(read->speedRule, settings.speedRule);
            EXPECT_EQ(read->speeds, settings.speeds);
            EXPECT_EQ(read->uStar, settings.uStar);
            EXPECT_EQ(read->background, settings.background);
            ASSERT_EQ(read->groups.size(), settings.groups.size());
            for (std::size_t k = 0; k < settings.groups.size(); ++k) {
                EXPECT_EQ(read->groups[k].name, settings.groups[k].name);
                EXPECT_EQ(read->groups[k].substances, settings.groups[k].substances);
            }
            EXPECT_EQ(read->levels, settings.levels);
        }
    }
}

TEST(SettingsPanel, EachValueOutsideItsLimitIsNamedByItsField)
{
    struct Case
    {
        std::function<void(SettingsTexts &)> type; // '.' and ',' as typed with '.'
        const char *problem;                       // nullptr: the settings are read
    };
    // Makes a case edit that sets one text field, chosen by a pointer-to-member, to the given
    // UTF-8 text.
    const auto text = [](QString SettingsTexts::*field, const char *typed) {
        return [field, typed](SettingsTexts &texts) { texts.*field = QString::fromUtf8(typed); };
    };
    // Problems are compared as one string joined by newlines. A field with several bad list values
    // yields one line per value, in list order.
    const std::vector<Case> cases = {
        {text(&SettingsTexts::step, "0"), "Grid, step: must be above 0 metres"},
        {text(&SettingsTexts::step, "0.001"), nullptr},
        {text(&SettingsTexts::step, "ten"), "Grid, step: \"ten\" is not a number"},
        {text(&SettingsTexts::directionStep, "0"),
         "Wind directions, every: must lie from a hundredth of a degree to 360 degrees"},
        {text(&SettingsTexts::directionStep, "0.000001"),
         "Wind directions, every: must lie from a hundredth of a degree to 360 degrees"},
        {text(&SettingsTexts::directionStep, "0.01"), nullptr},
        {text(&SettingsTexts::directionStep, "360"), nullptr},
        {text(&SettingsTexts::directionStep, "360.5"),
         "Wind directions, every: must lie from a hundredth of a degree to 360 degrees"},
        {[](SettingsTexts &texts) {
             // The value 360 is accepted, while 360.5 and -1 are each refused on a line of their
             // own.
             texts.directionsListed = true;
             texts.directions = QStringLiteral("0, 360, 360.5, -1");
         },
         "Wind directions: 360.5 must lie from 0 to 360 degrees\nWind directions: -1 must lie from 0 to 360 degrees"},
        {text(&SettingsTexts::speeds, "1000, 1000.5, 0"), "Wind speeds: 1000.5 must lie above 0 and at most 1000 m/s\n"
                                                          "Wind speeds: 0 must lie above 0 and at most 1000 m/s"},
        // The list is read only with its rule.
        {[](SettingsTexts &texts) {
             // Under the Method rule the speed list is not read, so "x" is accepted.
             texts.speedRule = site::SpeedRule::Method;
             texts.speeds = QStringLiteral("x");
         },
         nullptr},
        {text(&SettingsTexts::uStar, "0"), "Wind speeds, U*: must lie above 0 and at most 1000 m/s"},
        {text(&SettingsTexts::uStar, " "), nullptr},
        {text(&SettingsTexts::levels, "0.5, 0"), "Isoline levels: 0 must be a share of MAC above 0"},
        {text(&SettingsTexts::levels, " "), "Isoline levels: give at least one value"},
        {[](SettingsTexts &texts) { texts.backgrounds[QStringLiteral("SO2")] = QStringLiteral("-0.5"); },
         "Background of SO2: must be at least 0 mg/m³"},
        {[](SettingsTexts &texts) { texts.backgrounds[QStringLiteral("SO2")] = QStringLiteral("0"); }, nullptr},
        // A substance no source emits keeps its text unread.
        {[](SettingsTexts &texts) { texts.backgrounds[QStringLiteral("CO")] = QStringLiteral("-0.5"); }, nullptr},
        {[](SettingsTexts &texts) { texts.extent[2] = QStringLiteral("-200"); },
         "Grid: x max must lie above x min and y max above y min"},
        {[](SettingsTexts &texts) { texts.extent[1] = QStringLiteral("y"); }, "Grid, y min: \"y\" is not a number"},
        {[](SettingsTexts &texts) { texts.extent[3] = QStringLiteral("1e20"); },
         "Grid, y max: must lie within 100000 km of the origin"},
        {[](SettingsTexts &texts) {
             // The first group is "acid", so this new group is numbered 2 in the messages. An
             // empty name and "+" give two separate problems.
             texts.groups.push_back({QString(), QStringLiteral("+")});
         },
         "Summation group 2: the name is missing\nSummation group 2: give its substances, as NO2+SO2"},
        // Found before any work starts, not by the calculation.
        {[](SettingsTexts &texts) {
             texts.groups.push_back({QStringLiteral("dust"), QStringLiteral("SO2+PM10")});
         },
         "Summation group 2: no source emits PM10"},
        {text(&SettingsTexts::step, " "), "Grid, step: is missing"},
    };
    for (const char separator : {'.', ','}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(1, separator) + " " + (c.problem ? c.problem : "read"));
            // The texts are always written with '.' and then retyped for the separator under test,
            // so one case list serves both separators. `directionsListed` is turned off so that
            // the direction step is read, except in the case that turns it back on.
            SettingsTexts texts = TextsOf(EverySettingGiven(), '.');
            texts.directionsListed = false;
            c.type(texts);
            // Group texts are not retyped because they hold substance names, not numbers.
            for (QString *typed :
                 {&texts.step, &texts.directionStep, &texts.directions, &texts.speeds, &texts.uStar, &texts.levels,
                  &texts.extent[0], &texts.extent[1], &texts.extent[2], &texts.extent[3]})
                *typed = Typed(*typed, separator);
            for (auto &[substance, background] : texts.backgrounds)
                background = Typed(background, separator);
            QStringList problems;
            const std::optional<site::SiteSettings> read =
                SettingsOf(texts, Emitted({"SO2", "NO2"}), separator, problems);
            if (c.problem) {
                EXPECT_FALSE(read);
                // The expected message also passes through WithSeparator, because messages show
                // numbers such as 360.5 in the user's separator.
                EXPECT_EQ(problems.join(u'\n').toStdString(),
                          WithSeparator(QString::fromUtf8(c.problem), separator).toStdString());
            } else {
                EXPECT_TRUE(read) << problems.join(u'\n').toStdString();
            }
        }
    }
}

TEST(SettingsPanel, ANumberTakesEitherDecimalSeparatorAndTheRefusedTablesCellsAreMarked)
{
    for (const char separator : {'.', ','}) {
        SCOPED_TRACE(separator);
        // Some fields are then typed with the separator the page does not use. Both must be read
        // as the same numbers.
        SettingsTexts texts = TextsOf(EverySettingGiven(), separator);
        texts.step = QStringLiteral("2,5");
        texts.extent[0] = QStringLiteral("-120.5");
        texts.uStar = QStringLiteral("7,5");
        texts.backgrounds[QStringLiteral("SO2")] = QStringLiteral("0.015");
        texts.backgrounds[QStringLiteral("NO2")] = QStringLiteral("0,02");
        QStringList problems;
        SettingsMarks marks;
        const std::optional<site::SiteSettings> read =
            SettingsOf(texts, Emitted({"SO2", "NO2"}), separator, problems, &marks);
        ASSERT_TRUE(read) << problems.join(u'\n').toStdString();
        EXPECT_EQ(read->step, 2.5);
        EXPECT_EQ((*read->extent)[0], -120.5);
        EXPECT_EQ(read->uStar, 7.5f);
        EXPECT_EQ(read->background.at("SO2"), 0.015);
        EXPECT_EQ(read->background.at("NO2"), 0.02);
        // No background cell is marked when every background is read.
        EXPECT_TRUE(marks.backgrounds.empty());

        texts.backgrounds[QStringLiteral("NO2")] = QStringLiteral("abc");
        // This second group names PM10, which no source emits.
        texts.groups.push_back({QStringLiteral("dust"), QStringLiteral("PM10")});
        problems.clear();
        EXPECT_FALSE(SettingsOf(texts, Emitted({"SO2", "NO2"}), separator, problems, &marks));
        // Backgrounds are marked by substance name and groups by their zero-based index, so the
        // group numbered 2 in messages appears here as 1.
        EXPECT_EQ(marks.backgrounds, std::set<QString>{QStringLiteral("NO2")});
        EXPECT_EQ(marks.groups, std::set<int>{1});
    }
}

// The protection zone's part of the page: written and read back the same in either decimal
// separator, and each bad value named by its field.
TEST(SettingsPanel, TheZoneSettingsReadBackTheSameAndEachBadValueIsNamed)
{
    site::ProtectionZoneSettings byWidth;
    byWidth.width = 250.5;
    byWidth.rhumbs = 16;
    // There are sixteen rhumbs with equal shares of 6.25, which add up to 100.
    byWidth.windRose = std::vector<double>(16, 6.25);
    byWidth.boundaryStep = 12.5;
    site::ProtectionZoneSettings byClass;
    byClass.zoneClass = 2;
    for (const char separator : {'.', ','}) {
        // Covers the default settings, a zone given by width and a zone given by class, in both
        // separators.
        for (const site::ProtectionZoneSettings &zone : {site::ProtectionZoneSettings{}, byWidth, byClass}) {
            QStringList problems;
            const std::optional<site::ProtectionZoneSettings> read =
                ZoneSettingsOf(ZoneTextsOf(zone, separator), separator, problems);
            ASSERT_TRUE(read) << problems.join(u'\n').toStdString();
            EXPECT_EQ(read->zoneClass, zone.zoneClass);
            EXPECT_EQ(read->width, zone.width);
            EXPECT_EQ(read->rhumbs, zone.rhumbs);
            EXPECT_EQ(read->windRose, zone.windRose);
            EXPECT_EQ(read->boundaryStep, zone.boundaryStep);
        }
    }
    struct Case
    {
        ZoneTexts texts;
        const char *problem;
    };
    const Case cases[] = {
        {{ZoneWidthChoice, QStringLiteral("0"), 8, {}, QStringLiteral("100")},
         "Protection zone, width: must be above 0 metres"},
        {{0, {}, 8, QStringLiteral("50, 50"), QStringLiteral("100")}, "Protection zone, wind rose: "},
        {{0, {}, 8, QStringLiteral("10, x"), QStringLiteral("100")},
         "Protection zone, wind rose: \"x\" is not a number"},
        {{3, {}, 8, {}, QStringLiteral("0.5")}, "Protection zone, boundary step: must be at least 1 metre"},
    };
    for (const Case &c : cases) {
        QStringList problems;
        EXPECT_FALSE(ZoneSettingsOf(c.texts, '.', problems));
        // Each bad zone gives exactly one problem. Only the start of its text is checked, so the
        // wind-rose reasons may go on as they will.
        ASSERT_EQ(problems.size(), 1) << problems.join(u'\n').toStdString();
        EXPECT_TRUE(problems.front().startsWith(QString::fromUtf8(c.problem))) << problems.front().toStdString();
    }
}

TEST(SettingsPanel, TheSubstancesAreListedInTheOrderTheSourcesFirstNameThem)
{
    std::vector<SourceRow> rows(4);
    // The substance " SO2 " carries spaces, NO2 appears twice with different MACs, and the last
    // row has no substance.
    const char *const cells[][2] = {{"NO2", "0.2"}, {" SO2 ", "0.5"}, {"NO2", "0.3"}, {"", "1"}};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        rows[k][SourceColumn::Substance] = QString::fromLatin1(cells[k][0]);
        rows[k][SourceColumn::MAC] = QString::fromLatin1(cells[k][1]);
    }
    const std::vector<SubstanceRow> substances = SubstancesOf(rows);
    // The result shows the spaces are trimmed, an empty substance is skipped, and a repeated
    // substance keeps the MAC of its first row (0.2, not 0.3).
    ASSERT_EQ(substances.size(), 2u);
    EXPECT_EQ(substances[0].substance, QStringLiteral("NO2"));
    EXPECT_EQ(substances[0].mac, QStringLiteral("0.2"));
    EXPECT_EQ(substances[1].substance, QStringLiteral("SO2"));
    EXPECT_EQ(substances[1].mac, QStringLiteral("0.5"));
}

// Uses the stack of the first worked example, which the input test reads as H = 50, placed at x
// 100, y -50.
site::Source PlacedSource(const char *name, const char *substance)
{
    site::Source source;
    source.name = name;
    source.substance = substance;
    source.stack = testing::SourceOf(testing::FirstExample);
    source.x = 100;
    source.y = -50;
    return source;
}

TEST(SiteSession, TheTitleQuestionAndSaveNameFollowWhereTheSiteCameFrom)
{
    testing::ScratchFolder folder;
    const QString dir = QString::fromStdString(folder.path());
    SiteSession session;
    // A new site has no file: it has a default title, no changes and the proposed name
    // "site.gpkg".
    session.startNew();
    EXPECT_EQ(session.title(), QStringLiteral("Untitled[*] - Site"));
    EXPECT_FALSE(session.modified());
    EXPECT_EQ(session.changesQuestion(),
              QStringLiteral("The new site has changes that are not saved. Save them first?"));
    EXPECT_EQ(session.saveProposal().name, QStringLiteral("site.gpkg"));

    // Sources from a file that is not a site file: Save asks for a site file beside it,
    // under a name no file there has.
    const QString csv = dir + QStringLiteral("/plant.csv");
    // False here marks the file as not being a site file. The site counts as modified at once and
    // has no site path. Its system falls back to "local metres" because the document gives none.
    session.opened(site::SiteDocument{{PlacedSource("A", "SO2")}, {}, {}, {}}, csv, false);
    EXPECT_EQ(session.title(), QStringLiteral("plant.csv (imported)[*] - Site"));
    EXPECT_TRUE(session.modified());
    EXPECT_EQ(session.sitePath(), QString());
    EXPECT_EQ(session.systemName(), "local metres");
    EXPECT_EQ(session.changesQuestion(),
              QStringLiteral("The site imported from plant.csv has changes that are not saved. Save them first?"));
    // Each proposal is written to disk before the next is asked for. The name after "plant.gpkg"
    // is "plant-site.gpkg", and further names are counted up from 2.
    for (const char *expected : {"plant.gpkg", "plant-site.gpkg", "plant-site-2.gpkg", "plant-site-3.gpkg"}) {
        const SaveProposal proposal = session.saveProposal();
        EXPECT_EQ(QDir(proposal.directory), QDir(dir));
        EXPECT_EQ(proposal.name, QString::fromLatin1(expected));
        testing::writeFile(folder.file(expected), "taken");
    }

    const QString saved = dir + QStringLiteral("/my site.gpkg");
    // Saving sets the path, clears the modified state, makes the saved name the next proposal and
    // remembers its folder.
    session.saved(saved);
    EXPECT_EQ(session.title(), QStringLiteral("my site.gpkg[*] - Site"));
    EXPECT_FALSE(session.modified());
    EXPECT_EQ(session.sitePath(), saved);
    EXPECT_EQ(session.saveProposal().name, QStringLiteral("my site.gpkg"));
    EXPECT_EQ(session.lastFolder(), dir);
    session.setModified(true);
    EXPECT_EQ(session.changesQuestion(),
              QStringLiteral("my site.gpkg has changes that are not saved. Save them first?"));

    // The site is first opened as a site file and then turned into the example. The example drops
    // the path and clears the modified state.
    session.opened(site::SiteDocument{{}, "PROJCS[...]", "WGS 84 / UTM zone 33N", {}}, saved, true);
    session.openedAsExample();
    EXPECT_EQ(session.title(), QStringLiteral("Example site[*] - Site"));
    EXPECT_EQ(session.sitePath(), QString());
    EXPECT_FALSE(session.modified());
    // The example's own folder is the installed data's: the dialogs start in one of the
    // user's own instead.
    EXPECT_NE(session.dialogFolder(), dir);
    EXPECT_TRUE(QFileInfo(session.dialogFolder()).isWritable()) << session.dialogFolder().toStdString();
}

TEST(SourcesTable, HeadersGiveUnitsAndACopyIsPlacedBesideItsOriginal)
{
    SourcesTableModel model;
    model.insertSourceRow(0, SourcesTableModel::rowOf(PlacedSource("A", "SO2"), '.'));
    const auto header = [&](SourceColumn column) {
        return model.headerData(static_cast<int>(column), Qt::Horizontal).toString();
    };
    EXPECT_EQ(header(SourceColumn::Name), QStringLiteral("name"));
    EXPECT_EQ(header(SourceColumn::MAC), QStringLiteral("MAC, mg/m\u00B3"));
    EXPECT_EQ(header(SourceColumn::X), QStringLiteral("x, m"));
    EXPECT_EQ(header(SourceColumn::dT), QStringLiteral("dT, K"));
    EXPECT_EQ(header(SourceColumn::W0), QStringLiteral("W0, m/s"));
    EXPECT_EQ(header(SourceColumn::F), QStringLiteral("F"));

    // Y is typed with a comma although the row was written with '.'.
    model.setData(model.index(0, static_cast<int>(SourceColumn::Y)), QStringLiteral("-50,5"));
    model.duplicateSourceRows({0});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rows()[1][SourceColumn::Name], QStringLiteral("A (copy)"));
    EXPECT_EQ(model.rows()[1][SourceColumn::X], QStringLiteral("110"));
    // The copy is shifted by 10 m in x and y (100 to 110, -50.5 to -40.5), and its Y keeps the
    // comma as typed.
    EXPECT_EQ(model.rows()[1][SourceColumn::Y], QStringLiteral("-40,5"));
}

TEST(SiteSession, SourcesJoinASiteOnlyInItsSystem)
{
    SiteSession session;
    session.opened(site::SiteDocument{{}, "PROJCS[33N]", "WGS 84 / UTM zone 33N", {}}, QStringLiteral("a.gpkg"), true);
    const site::SiteSources local{{PlacedSource("A", "SO2")}, {}, "local metres"};
    // With 0 as the last argument, sources in another system pass. With 2 they are refused, yet
    // sources in the site's own system still pass with 2.
    EXPECT_EQ(session.importProblem(local, QStringLiteral("b.csv"), 0), std::nullopt);
    EXPECT_EQ(session.importProblem(local, QStringLiteral("b.csv"), 2),
              QStringLiteral("The sources of b.csv lie in local metres, the site's in WGS 84 / UTM zone 33N: they "
                             "cannot be added to it."));
    EXPECT_EQ(session.importProblem({{}, "PROJCS[33N]", "WGS 84 / UTM zone 33N"}, QStringLiteral("b.csv"), 2),
              std::nullopt);
    // Imported sources bring their own system: the name becomes "local metres" and the WKT is
    // emptied.
    session.imported(local);
    EXPECT_EQ(session.systemName(), "local metres");
    EXPECT_EQ(session.systemWkt(), "");
}

TEST(SiteSession, TheInputNamesEveryProblemOfTheSourcesAndSettings)
{
    for (const char separator : {'.', ','}) {
        SCOPED_TRACE(separator);
        SiteSession session;
        SourcesTableModel sources;
        SettingsTexts settings = TextsOf(site::SiteSettings{}, separator);
        QStringList problems;
        // An empty table gives a single problem, whatever the settings say.
        EXPECT_FALSE(session.input(sources, settings, separator, problems));
        EXPECT_EQ(problems,
                  QStringList{QStringLiteral("The site holds no source: add one, or open or import a site.")});

        sources.insertSourceRow(0, SourcesTableModel::rowOf(PlacedSource("A", "SO2"), separator));
        problems.clear();
        const std::optional<SiteInput> input = session.input(sources, settings, separator, problems);
        ASSERT_TRUE(input) << problems.join(u'\n').toStdString();
        ASSERT_EQ(input->sources.size(), 1u);
        EXPECT_EQ(input->sources[0].stack.H, 50);
        EXPECT_EQ(input->sources[0].x, 100);
        EXPECT_EQ(input->systemName, "local metres");
        // Default settings give the default isoline levels.
        EXPECT_EQ(input->settings.levels, site::DefaultLevels());

        SourceRow bad = SourcesTableModel::rowOf(PlacedSource("B", "SO2"), separator);
        bad[SourceColumn::H] = QStringLiteral("0");
        sources.insertSourceRow(1, bad);
        settings.levels.clear();
        problems.clear();
        EXPECT_FALSE(session.input(sources, settings, separator, problems));
        // Problems from the sources come before problems from the settings. Rows are numbered from
        // 1.
        EXPECT_EQ(problems, (QStringList{QStringLiteral("Row 2, H: must not be 0"),
                                         QStringLiteral("Isoline levels: give at least one value")}));
    }
}

TEST(SiteSession, TheMainWindowsInputsMakeASourceOrSayWhyNot)
{
    // Takes the texts of the first worked example for the main window's fields.
    const std::array<std::string, InputFieldCount> typed = testing::InputTexts(testing::FirstExample);
    std::array<QString, InputFieldCount> inputs;
    for (std::size_t i = 0; i < InputFieldCount; ++i)
        inputs[i] = QString::fromStdString(typed[i]);
    QStringList problems;
    // The index 2 gives the name "Stack 3", so names count from 1.
    const std::optional<site::Source> source = SourceOfInputs(inputs, 2, problems);
    ASSERT_TRUE(source) << problems.join(u'\n').toStdString();
    EXPECT_EQ(source->name, "Stack 3");
    EXPECT_EQ(source->stack.H, testing::FirstExample.h);
    EXPECT_EQ(source->stack.A, testing::FirstExample.a);

    inputs[static_cast<std::size_t>(InputField::H)] = QStringLiteral("0");
    inputs[static_cast<std::size_t>(InputField::D)] = QStringLiteral("wide");
    // The wind velocity is the site's, so a bad one does not matter.
    inputs[static_cast<std::size_t>(InputField::U)] = QStringLiteral("calm");
    // `problems` is empty here because the call before succeeded. Only H and D are reported, in
    // that order.
    EXPECT_FALSE(SourceOfInputs(inputs, 0, problems));
    EXPECT_EQ(problems,
              (QStringList{QStringLiteral("H: must not be 0"), QStringLiteral("D: is not a number (\"wide\")")}));
}

TEST(SiteSession, OneRoundFindsWhatTheSourcesAndSettingsMustAgreeOn)
{
    SiteSession session;
    SourcesTableModel sources;
    sources.insertSourceRow(0, SourcesTableModel::rowOf(PlacedSource("A", "SO2"), '.'));
    SourceRow other = SourcesTableModel::rowOf(PlacedSource("B", "SO2"), '.');
    other[SourceColumn::MAC] = QStringLiteral("0.6");
    sources.insertSourceRow(1, other);
    QStringList problems;
    // The two SO2 rows give MACs of 0.5 and 0.6. `session.input` finds this as one problem.
    EXPECT_FALSE(session.input(sources, TextsOf(site::SiteSettings{}, '.'), '.', problems));
    ASSERT_EQ(problems.size(), 1);
    // A sentence: a capital first, a full stop last.
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("The sources \"A\" and \"B\" give the substance")))
        << problems[0].toStdString();
    EXPECT_TRUE(problems[0].endsWith(QLatin1Char('.'))) << problems[0].toStdString();
}

TEST(SourcesTable, AnEmptyRowSaysWhatIsMissing)
{
    SourcesTableModel model;
    model.insertSourceRow(0, SourceRow{});
    QStringList problems;
    // Each empty cell of the row gives "is missing", one problem per column in column order.
    model.sources(problems);
    ASSERT_EQ(problems.size(), SourceColumnCount);
    for (int column = 0; column < SourceColumnCount; ++column)
        EXPECT_EQ(problems[column],
                  QStringLiteral("Row 1, ") + SourcesTableModel::columnName(column) + QStringLiteral(": is missing"));
}

TEST(SourcesTable, ImpossibleStacksAreRefusedAndEitherSeparatorIsTaken)
{
    struct Case
    {
        SourceColumn column;
        const char *typed;
        const char *problem; // nullptr: taken as `value`
        double value;
    };
    // The cases show the rules. Negative values are refused with the typed text quoted, and a mass
    // flow of 0 gets its own reason. A negative dT is allowed. Either decimal separator and
    // exponent forms are read, but thousands grouping is refused. An empty Y is only "missing".
    const std::vector<Case> cases = {
        {SourceColumn::H, "-30", "must be above 0 (\"-30\")", 0},
        {SourceColumn::D, "-2", "must be above 0 (\"-2\")", 0},
        {SourceColumn::W0, "-1", "must be above 0 (\"-1\")", 0},
        {SourceColumn::M, "-13", "must be above 0 (\"-13\")", 0},
        {SourceColumn::MAC, "-0.5", "must be above 0 (\"-0.5\")", 0},
        {SourceColumn::M, "0", "must not be 0", 0},
        // A colder gas than the air is a real stack.
        {SourceColumn::dT, "-10", nullptr, -10},
        {SourceColumn::D, "2,5", nullptr, 2.5},
        {SourceColumn::D, "2.5", nullptr, 2.5},
        {SourceColumn::M, "1e3", nullptr, 1000},
        {SourceColumn::H, "1.5e2", nullptr, 150},
        {SourceColumn::H, "1,000.5", "is not a number (\"1,000.5\")", 0},
        {SourceColumn::X, "-40,5", nullptr, -40.5},
        {SourceColumn::Y, "", "is missing", 0},
    };
    for (const char separator : {'.', ','}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(1, separator) + " " + c.typed);
            SourcesTableModel model;
            model.insertSourceRow(0, SourcesTableModel::rowOf(PlacedSource("A", "SO2"), separator));
            const int column = static_cast<int>(c.column);
            std::vector<QString> refused;
            // Collects every line the model emits on `cellRefused` while `setData` runs.
            QObject::connect(&model, &SourcesTableModel::cellRefused,
                             [&refused](const QString &line) { refused.push_back(line); });
            model.setData(model.index(0, column), QString::fromUtf8(c.typed));
            // What was typed stays as it is.
            EXPECT_EQ(model.data(model.index(0, column)).toString(), QString::fromUtf8(c.typed));
            std::vector<CellProblem> problems;
            const std::vector<site::Source> read = model.sources(problems);
            if (c.problem) {
                ASSERT_EQ(problems.size(), 1u);
                EXPECT_EQ(problems[0].column, column);
                EXPECT_EQ(problems[0].reason.toStdString(), c.problem);
                // Marked at once, and said, unless the cell is left empty for the check.
                EXPECT_EQ(model.isMarked(0, column), *c.typed != '\0');
                EXPECT_EQ(refused.size(), *c.typed != '\0' ? 1u : 0u);
            } else {
                EXPECT_TRUE(problems.empty()) << problems[0].reason.toStdString();
                EXPECT_FALSE(model.isMarked(0, column));
                const site::Source &source = read.at(0);
                // Picks the source field that matches the edited column. Every other column falls
                // through to dT.
                const double value = c.column == SourceColumn::X   ? source.x
                                     : c.column == SourceColumn::H ? source.stack.H
                                     : c.column == SourceColumn::D ? source.stack.D
                                     : c.column == SourceColumn::M ? source.stack.M
                                                                   : source.stack.dT;
                EXPECT_EQ(value, c.value);
            }
        }
    }
}

TEST(SourcesTable, CopiesFollowTheLastRowCopiedInTheOriginalsOrder)
{
    SourcesTableModel model;
    // NewSourceRow(k) names its row "Stack k+1".
    for (int k = 0; k < 4; ++k)
        model.insertSourceRow(k, NewSourceRow(k));
    // Row 2 is listed twice but copied once, and the out-of-range 9 is ignored. The copies keep
    // their originals' order and go after row 2, the last row copied, so they sit before Stack 4.
    model.duplicateSourceRows({2, 0, 2, 9});
    QStringList names;
    for (const SourceRow &row : model.rows())
        names << row[SourceColumn::Name];
    EXPECT_EQ(names, (QStringList{QStringLiteral("Stack 1"), QStringLiteral("Stack 2"), QStringLiteral("Stack 3"),
                                  QStringLiteral("Stack 1 (copy)"), QStringLiteral("Stack 3 (copy)"),
                                  QStringLiteral("Stack 4")}));
}

TEST(SitePaths, ANameWithoutItsKindsExtensionGetsTheDefaultOne)
{
    struct Case
    {
        QString path;
        QString expected;
    };
    // An extension the kind knows is kept whatever its case, including "xyz" for a field.
    // Otherwise the kind's default is appended, so "f.png" becomes "f.png.tif". A picture path
    // gets no extension.
    const std::vector<std::pair<ResultFile, std::vector<Case>>> results = {
        {ResultFile::Field,
         {{QStringLiteral("f.tif"), QStringLiteral("f.tif")},
          {QStringLiteral("f.TIFF"), QStringLiteral("f.TIFF")},
          {QStringLiteral("f.xyz"), QStringLiteral("f.xyz")},
          {QStringLiteral("f.png"), QStringLiteral("f.png.tif")}}},
        {ResultFile::Isolines,
         {{QStringLiteral("l.kml"), QStringLiteral("l.kml")},
          {QStringLiteral("l.dxf"), QStringLiteral("l.dxf")},
          {QStringLiteral("l"), QStringLiteral("l.geojson")}}},
        {ResultFile::Picture, {{QStringLiteral("p"), QStringLiteral("p")}}},
    };
    for (const auto &[kind, cases] : results) {
        for (const Case &c : cases)
            EXPECT_EQ(CompletedPath(kind, c.path), c.expected) << c.path.toStdString();
    }
    EXPECT_EQ(CompletedSitePath(QStringLiteral("plant")), QStringLiteral("plant.gpkg"));
    EXPECT_EQ(CompletedSitePath(QStringLiteral("plant.GPKG")), QStringLiteral("plant.GPKG"));
    // The second argument picks the default extension: 2 gives geojson and 1 gives gpkg. An
    // existing ".json" is kept.
    EXPECT_EQ(CompletedExportPath(QStringLiteral("s"), 2), QStringLiteral("s.geojson"));
    EXPECT_EQ(CompletedExportPath(QStringLiteral("s"), 1), QStringLiteral("s.gpkg"));
    EXPECT_EQ(CompletedExportPath(QStringLiteral("s.json"), 1), QStringLiteral("s.json"));
}

TEST(ResultFiles, EveryLayerHasAFileAndTheReportHoldsThemAll)
{
    site::CalculatedSite result;
    result.prepared.layers.resize(2);
    result.prepared.layers[0].name = "SO2";
    result.prepared.layers[1].name = "acid rain";
    const QString path = QStringLiteral("/out/field.tif");
    // A field file is made per layer from the path's stem, '_' and the layer name, with its space
    // turned into '_'. A report stays a single file.
    EXPECT_EQ(FilesOf(ResultFile::Field, result, path),
              (QStringList{QStringLiteral("/out/field_SO2.tif"), QStringLiteral("/out/field_acid_rain.tif")}));
    EXPECT_EQ(FilesOf(ResultFile::Report, result, QStringLiteral("/out/r.pdf")),
              QStringList{QStringLiteral("/out/r.pdf")});
    // The message for a field lists bare file names, while the message for a report gives the full
    // path.
    EXPECT_EQ(SavedMessage(ResultFile::Field, result, path),
              QStringLiteral("Saved the field as field_SO2.tif, field_acid_rain.tif"));
    EXPECT_EQ(SavedMessage(ResultFile::Report, result, QStringLiteral("/out/r.pdf")),
              QStringLiteral("Saved the site report as /out/r.pdf"));
    // The isolines of a site without a system cannot go into the formats of longitude and
    // latitude, and their filters say so.
    const ResultFileRequest local = RequestOf(ResultFile::Isolines, result);
    result.placement.systemWkt = "PROJCS[33N]";
    const ResultFileRequest placed = RequestOf(ResultFile::Isolines, result);
    EXPECT_EQ(local.suffixes, placed.suffixes);
    EXPECT_NE(local.filters, placed.filters);
    EXPECT_EQ(local.suffixes.value(0), QStringLiteral("geojson"));
}

} // namespace
} // namespace talvex::sitewindow
