/*
 * Converts the Settings page's texts to site settings and back. TextsOf and ZoneTextsOf write
 * numbers with the user's decimal separator and join lists with ListSeparator. SettingsOf and
 * ZoneSettingsOf parse through OneNumber and NumbersIn, which append one problem line per bad
 * value and carry on, then return nullopt if the problem list grew during the call. SettingsOf
 * also needs the substances that SubstancesOf takes from the Sources table, to read backgrounds
 * and to check summation groups.
 */
#include "sitewindow/settingspanel.h"

#include "site/sourcecheck.h"

#include <algorithm>
#include <cmath>

namespace talvex::sitewindow {
namespace {

// A setting's number takes '.' or ',' as its decimal separator; in a list the list
// separator (ListSeparator) has split the entries first.
std::optional<double> NumberIn(const QString &text)
{
    return site::SourceNumber(text.trimmed().toStdString());
}

QString RuleText(site::Setting setting)
{
    // The limit's rule text, appended to a value that breaks it.
    return QString::fromUtf8(site::LimitOf(setting).rule);
}

// The numbers of a list, each within the setting's limit; a problem per bad entry, named
// by `field` ("Wind speeds: \"x\" is not a number", "Wind speeds: 1001 must lie ...").
std::vector<double> NumbersIn(const QString &text, char decimalSeparator, const QString &field, site::Setting setting,
                              QStringList &problems)
{
    // Example: with ',' as the decimal separator, "1,5; 2 3" has ';' turned into a blank and
    // splits into "1,5", "2" and "3"; with '.', the text "1.5,2" gives "1.5" and "2".
    QString spaced = text;
    spaced.replace(ListSeparator(decimalSeparator), QLatin1Char(' '));
    const QStringList parts = spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::vector<double> values;
    // An empty or all-blank list is a problem of its own, and the loop below then adds nothing.
    if (parts.isEmpty())
        problems << field + QStringLiteral(": give at least one value");
    // A bad entry is reported and left out, so the list returned can be shorter than the one
    // typed; callers decide failure by the problem count, not by the list.
    for (const QString &part : parts) {
        const std::optional<double> value = NumberIn(part);
        if (!value)
            problems << field + QStringLiteral(": \"") + part + QStringLiteral("\" is not a number");
        else if (!site::Allows(setting, *value))
            problems << field + QStringLiteral(": ") + part + QLatin1Char(' ') + RuleText(setting);
        else
            values.push_back(*value);
    }
    return values;
}

// One number, within the setting's limit when one is given.
std::optional<double> OneNumber(const QString &text, const QString &field, std::optional<site::Setting> setting,
                                QStringList &problems)
{
    const std::optional<double> value = NumberIn(text);
    // Although the text is parsed first, a blank text is reported as missing rather than as a bad
    // number.
    if (text.trimmed().isEmpty()) {
        problems << field + QStringLiteral(": is missing");
        return std::nullopt;
    }
    if (!value) {
        problems << field + QStringLiteral(": \"") + text.trimmed() + QStringLiteral("\" is not a number");
        return std::nullopt;
    }
    // Given no setting, the number is only parsed and not checked against a limit.
    if (setting && !site::Allows(*setting, *value)) {
        problems << field + QStringLiteral(": ") + RuleText(*setting);
        return std::nullopt;
    }
    return value;
}

// The extent corners' field names, in the order of SettingsTexts::extent; ExtentRule also uses
// them to word the grid problem.
constexpr site::CornerNames FieldCorners = {"x min", "y min", "x max", "y max"};

} // namespace

QChar ListSeparator(char decimalSeparator)
{
    // Keeps the list separator apart from the decimal one, so "1,5" is never split into two
    // numbers.
    return decimalSeparator == ',' ? QLatin1Char(';') : QLatin1Char(',');
}

QString ListText(const std::vector<double> &values, char decimalSeparator)
{
    QStringList parts;
    for (double value : values)
        parts << PositionText(value, decimalSeparator);
    // Entries are joined by the separator and a blank, e.g. {1.5, 2} with ',' gives "1,5; 2",
    // which NumbersIn reads back.
    return parts.join(ListSeparator(decimalSeparator) + QLatin1Char(' '));
}

std::vector<SubstanceRow> SubstancesOf(const std::vector<SourceRow> &sources)
{
    std::vector<SubstanceRow> substances;
    for (const SourceRow &row : sources) {
        // Substances are compared exactly after trimming, so "no2" and "NO2" make two rows; blank
        // substances are skipped.
        const QString substance = row[SourceColumn::Substance].trimmed();
        const auto seen = [&](const SubstanceRow &known) { return known.substance == substance; };
        if (!substance.isEmpty() && std::none_of(substances.begin(), substances.end(), seen))
            substances.push_back({substance, row[SourceColumn::MAC]});
    }
    return substances;
}

SettingsTexts TextsOf(const site::SiteSettings &settings, char decimalSeparator)
{
    SettingsTexts texts;
    for (const auto &[substance, value] : settings.background)
        texts.backgrounds[QString::fromStdString(substance)] = PositionText(value, decimalSeparator);
    for (const site::Group &group : settings.groups) {
        QStringList members;
        for (const std::string &substance : group.substances)
            members << QString::fromStdString(substance);
        texts.groups.push_back({QString::fromStdString(group.name), members.join(QLatin1Char('+'))});
    }
    texts.extentGiven = settings.extent.has_value();
    // With no extent all four texts are empty; the flag, not the texts, tells SettingsOf whether
    // to read them.
    for (std::size_t i = 0; i < 4; ++i)
        texts.extent[i] = settings.extent ? PositionText((*settings.extent)[i], decimalSeparator) : QString();
    texts.stepGiven = settings.step.has_value();
    texts.step = settings.step ? PositionText(*settings.step, decimalSeparator) : QString();
    texts.directionsListed = settings.directions.has_value();
    // directionStep is written even when the directions are listed, so switching modes on the page
    // shows the stored step.
    texts.directionStep = PositionText(settings.directionStep, decimalSeparator);
    texts.directions = settings.directions ? ListText(*settings.directions, decimalSeparator) : QString();
    texts.speedRule = settings.speedRule;
    texts.speeds = ListText(std::vector<double>(settings.speeds.begin(), settings.speeds.end()), decimalSeparator);
    texts.uStar = settings.uStar ? PositionText(*settings.uStar, decimalSeparator) : QString();
    texts.levels = ListText(settings.levels, decimalSeparator);
    texts.backdrop = QString::fromStdString(settings.backdrop);
    return texts;
}

std::optional<site::SiteSettings> SettingsOf(const SettingsTexts &texts, const std::vector<SubstanceRow> &substances,
                                             char decimalSeparator, QStringList &problems, SettingsMarks *marks)
{
    // Problems from earlier calls may already be in the list; only growth from here on counts as
    // failure.
    const qsizetype before = problems.size();
    site::SiteSettings settings;

    for (const SubstanceRow &row : substances) {
        const auto typed = texts.backgrounds.find(row.substance);
        // Backgrounds are read only for substances in `substances`, and an empty text means no
        // background rather than a problem.
        const QString text = typed == texts.backgrounds.end() ? QString() : typed->second.trimmed();
        if (text.isEmpty())
            continue;
        if (const std::optional<double> value =
                OneNumber(text, QStringLiteral("Background of ") + row.substance, site::Setting::Background, problems))
            settings.background[row.substance.toStdString()] = *value;
        else if (marks)
            marks->backgrounds.insert(row.substance);
    }

    for (std::size_t row = 0; row < texts.groups.size(); ++row) {
        const QString name = texts.groups[row].name.trimmed();
        site::Group group;
        group.name = name.toStdString();
        // Empty and blank members are dropped, so "NO2++SO2 " gives two members.
        for (const QString &member : texts.groups[row].substances.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
            if (!member.trimmed().isEmpty())
                group.substances.push_back(member.trimmed().toStdString());
        }
        // A group is marked when any of its own checks adds a problem.
        const qsizetype groupBefore = problems.size();
        if (name.isEmpty())
            problems << QStringLiteral("Summation group %1: the name is missing").arg(row + 1);
        if (group.substances.empty())
            problems << QStringLiteral("Summation group %1: give its substances, as NO2+SO2").arg(row + 1);
        for (const std::string &member : group.substances) {
            const auto emitted = [&](const SubstanceRow &known) { return known.substance.toStdString() == member; };
            if (std::none_of(substances.begin(), substances.end(), emitted))
                problems << QStringLiteral("Summation group %1: no source emits %2")
                                .arg(row + 1)
                                .arg(QString::fromStdString(member));
        }
        if (marks && problems.size() > groupBefore)
            marks->groups.insert(static_cast<int>(row));
        // Bad groups are still pushed; the nullopt at the end keeps them from being used.
        settings.groups.push_back(std::move(group));
    }

    if (texts.extentGiven) {
        std::array<double, 4> corners{};
        bool all = true;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::optional<double> value =
                OneNumber(texts.extent[i], QStringLiteral("Grid, ") + QString::fromLatin1(FieldCorners[i]),
                          site::Setting::Extent, problems);
            all = all && value.has_value();
            // A bad corner becomes 0 so the array stays complete, and IsExtent is checked only
            // when all four parsed, so a bad number does not bring a second, misleading grid
            // problem.
            corners[i] = value.value_or(0);
        }
        if (all && !site::IsExtent(corners))
            problems << QStringLiteral("Grid: ") + QString::fromStdString(site::ExtentRule(FieldCorners));
        settings.extent = corners;
    }
    if (texts.stepGiven) {
        // A bad step leaves settings.step empty, and the problem it adds makes the call return
        // nullopt.
        settings.step = OneNumber(texts.step, QStringLiteral("Grid, step"), site::Setting::Step, problems);
    }

    if (!texts.directionsListed) {
        // value_or(1) only fills the field; a bad step has already been reported.
        settings.directionStep = OneNumber(texts.directionStep, QStringLiteral("Wind directions, every"),
                                           site::Setting::DirectionStep, problems)
                                     .value_or(1);
    } else {
        settings.directions = NumbersIn(texts.directions, decimalSeparator, QStringLiteral("Wind directions"),
                                        site::Setting::Directions, problems);
    }

    settings.speedRule = texts.speedRule;
    if (texts.speedRule == site::SpeedRule::List) {
        for (double u :
             NumbersIn(texts.speeds, decimalSeparator, QStringLiteral("Wind speeds"), site::Setting::Speeds, problems))
            settings.speeds.push_back(static_cast<float>(u));
        // Speeds are converted to float before SortWithoutRepeats, so order and repeats are judged
        // on the float values.
        site::SortWithoutRepeats(settings.speeds);
    }
    // U* is optional: a blank text leaves it unset and adds no problem.
    if (!texts.uStar.trimmed().isEmpty()) {
        if (const std::optional<double> uStar =
                OneNumber(texts.uStar, QStringLiteral("Wind speeds, U*"), site::Setting::UStar, problems))
            settings.uStar = static_cast<float>(*uStar);
    }

    settings.levels =
        NumbersIn(texts.levels, decimalSeparator, QStringLiteral("Isoline levels"), site::Setting::Levels, problems);
    site::SortWithoutRepeats(settings.levels);
    // The backdrop path is taken as typed and is not checked here.
    settings.backdrop = texts.backdrop.trimmed().toStdString();

    if (problems.size() > before)
        return std::nullopt;
    return settings;
}

ZoneTexts ZoneTextsOf(const site::ProtectionZoneSettings &zone, char decimalSeparator)
{
    ZoneTexts texts;
    if (zone.width) {
        // When a width is set it decides the choice, even if a class is also set.
        texts.widthChoice = ZoneWidthChoice;
        texts.width = PositionText(*zone.width, decimalSeparator);
    } else if (zone.zoneClass) {
        texts.widthChoice = *zone.zoneClass;
    }
    texts.rhumbs = zone.rhumbs;
    // An empty wind rose stays an empty text, which ZoneSettingsOf reads as none.
    texts.windRose = zone.windRose.empty() ? QString() : ListText(zone.windRose, decimalSeparator);
    texts.boundaryStep = PositionText(zone.boundaryStep, decimalSeparator);
    return texts;
}

std::optional<site::ProtectionZoneSettings> ZoneSettingsOf(const ZoneTexts &texts, char decimalSeparator,
                                                           QStringList &problems)
{
    const qsizetype before = problems.size();
    site::ProtectionZoneSettings zone;
    // A choice that is neither ZoneWidthChoice nor a class that ZoneWidthOfClass accepts leaves
    // both the width and the class unset.
    if (texts.widthChoice == ZoneWidthChoice) {
        zone.width =
            OneNumber(texts.width, QStringLiteral("Protection zone, width"), site::Setting::ZoneWidth, problems);
    } else if (site::ZoneWidthOfClass(texts.widthChoice)) {
        zone.zoneClass = texts.widthChoice;
    }
    zone.rhumbs = texts.rhumbs;
    if (!texts.windRose.trimmed().isEmpty()) {
        const QString field = QStringLiteral("Protection zone, wind rose");
        zone.windRose = NumbersIn(texts.windRose, decimalSeparator, field, site::Setting::WindRose, problems);
        // The rose is checked against the rhumb count only when no problem has been added since
        // `before`, so a bad width typed earlier in this call also skips this check.
        if (problems.size() == before) {
            if (const std::optional<std::string> problem = site::WindRoseProblem(zone.windRose, zone.rhumbs))
                problems << field + QStringLiteral(": ") + QString::fromStdString(*problem);
        }
    }
    // The boundary step is always required: unlike the wind rose, a blank text here is reported as
    // missing.
    if (const std::optional<double> step =
            OneNumber(texts.boundaryStep, QStringLiteral("Protection zone, boundary step"), site::Setting::BoundaryStep,
                      problems))
        zone.boundaryStep = *step;
    if (problems.size() > before)
        return std::nullopt;
    return zone;
}

} // namespace talvex::sitewindow
