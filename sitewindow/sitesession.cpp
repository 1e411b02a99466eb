/*
 * Holds the state of the edited site that lies outside the widgets: the positions' system, the
 * site file Save writes to, the file the sources were imported from, whether the example is open,
 * the last folder used and the modified flag. startNew, opened, openedAsExample, imported and
 * saved are the transitions between these states. title, changesQuestion and saveProposal derive
 * the window's texts from them. input turns the table and the Settings texts into one checked
 * SiteInput. The free functions name new rows, build a source from the main window's inputs,
 * complete file names with their extensions and phrase messages.
 */
#include "sitewindow/sitesession.h"

#include "site/siteformats.h"
#include "site/sourcecheck.h"
#include "sitewindow/dialogfilters.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <iterator>

namespace talvex::sitewindow {

void SiteSession::rememberFolderOf(const QString &path)
{
    // The folder of the file, not the file itself: "C:/data/plant.csv" leaves "C:/data".
    m_lastFolder = QFileInfo(path).absolutePath();
}

QString SiteSession::dialogFolder() const
{
    // Before any file is used the dialogs start in the process's current directory.
    return m_lastFolder.isEmpty() ? QDir::currentPath() : m_lastFolder;
}

QString SiteSession::title() const
{
    // The site file wins over the file imported from, which wins over the example: a site imported
    // from plant.csv and never saved is titled "plant.csv (imported)[*] - Site".
    const QString name = !m_sitePath.isEmpty() ? QFileInfo(m_sitePath).fileName()
                         : !m_importedFrom.isEmpty()
                             ? QFileInfo(m_importedFrom).fileName() + QStringLiteral(" (imported)")
                         : m_exampleOpen ? QStringLiteral("Example site")
                                         : QStringLiteral("Untitled");
    // Qt replaces "[*]" with its mark of changes while the window is marked modified, and hides it
    // otherwise.
    return name + QStringLiteral("[*] - Site");
}

QString SiteSession::changesQuestion() const
{
    const QString name = !m_sitePath.isEmpty() ? QFileInfo(m_sitePath).fileName()
                         : !m_importedFrom.isEmpty()
                             ? QStringLiteral("The site imported from ") + QFileInfo(m_importedFrom).fileName()
                             : QStringLiteral("The new site");
    return name + QStringLiteral(" has changes that are not saved. Save them first?");
}

void SiteSession::startNew()
{
    // An empty path with siteFile true leaves both sitePath and importedFrom empty and the site
    // unmodified, and it keeps the last folder, since only a non-empty path is remembered.
    opened(site::SiteDocument{{}, {}, "local metres", site::SiteSettings{}}, {}, true);
}

void SiteSession::opened(const site::SiteDocument &document, const QString &path, bool siteFile)
{
    m_systemWkt = document.systemWkt;
    // A document without a system name falls back to the same name a new session starts with.
    m_systemName = document.systemName.empty() ? std::string("local metres") : document.systemName;
    m_sitePath = siteFile ? path : QString();
    m_exampleOpen = false;
    // A file that is not a site file becomes the import source: sitePath stays empty, so Save goes
    // through Save As and saveProposal proposes a name beside it.
    m_importedFrom = siteFile ? QString() : path;
    m_modified = !siteFile;
    if (!path.isEmpty())
        rememberFolderOf(path);
}

void SiteSession::openedAsExample()
{
    m_sitePath.clear();
    m_exampleOpen = true;
    // The example lies among the installed data, where the user cannot write: the save
    // dialogs start in the user's documents (or home) instead.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder is used only when Qt names one and it exists as a folder; otherwise the
    // home folder.
    m_lastFolder = !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

std::optional<QString> SiteSession::importProblem(const site::SiteSources &read, const QString &path,
                                                  int rowCount) const
{
    // An empty table takes any system, since imported() then gives it the file's. Otherwise the
    // systems must match as WKT strings, character for character.
    if (rowCount == 0 || read.systemWkt == m_systemWkt)
        return std::nullopt;
    return QStringLiteral("The sources of %1 lie in %2, the site's in %3: they cannot be added to it.")
        .arg(QDir::toNativeSeparators(path), QString::fromStdString(read.systemName),
             QString::fromStdString(m_systemName));
}

void SiteSession::imported(const site::SiteSources &read)
{
    // The window calls this only after importProblem found nothing, so the system either stays the
    // same or replaces that of an empty table.
    m_systemWkt = read.systemWkt;
    m_systemName = read.systemName;
}

void SiteSession::saved(const QString &path)
{
    m_sitePath = path;
    m_exampleOpen = false;
    m_importedFrom.clear();
    m_modified = false;
    rememberFolderOf(path);
}

SaveProposal SiteSession::saveProposal() const
{
    const QString extension = QString::fromLatin1(site::siteFileExtension());
    if (!m_importedFrom.isEmpty()) {
        const QFileInfo source(m_importedFrom);
        const QDir folder = source.absoluteDir();
        const QString base = source.completeBaseName();
        QString name = base + extension;
        // The first candidate is the plain base name; k = 1 adds "-site" and each later k adds
        // "-site-k". The loop stops at the first name no file in that folder has yet.
        for (int k = 1; folder.exists(name); ++k)
            name = base + (k == 1 ? QStringLiteral("-site") : QStringLiteral("-site-%1").arg(k)) + extension;
        return {source.absolutePath(), name};
    }
    // A site never saved is proposed as "site" with the extension, in the last folder used.
    return {dialogFolder(),
            m_sitePath.isEmpty() ? QStringLiteral("site") + extension : QFileInfo(m_sitePath).fileName()};
}

std::optional<SiteInput> SiteSession::input(const SourcesTableModel &sources, const SettingsTexts &settings,
                                            char decimalSeparator, QStringList &problems,
                                            std::vector<CellProblem> *cells, SettingsMarks *marks) const
{
    // Only the problems this call adds count: the caller may pass a list that already holds some.
    const qsizetype before = problems.size();
    SiteInput input;
    std::vector<CellProblem> refused;
    // Cells the model cannot read are returned in `refused`; each becomes a problem line, and the
    // cells go to the caller so it can mark them.
    input.sources = sources.sources(refused);
    for (const CellProblem &cell : refused)
        problems << SourcesTableModel::problemLine(cell);
    if (cells)
        *cells = std::move(refused);
    // The substances and MACs of the rows are what the backgrounds and groups are checked against.
    const std::optional<site::SiteSettings> checked =
        SettingsOf(settings, SubstancesOf(sources.rows()), decimalSeparator, problems, marks);
    // Inserted at `before`, so the empty-table message comes first among this call's problems
    // although it is found last.
    if (sources.rowCount() == 0)
        problems.insert(before, QStringLiteral("The site holds no source: add one, or open or import a site."));
    if (problems.size() > before)
        return std::nullopt;
    // What the layers are made of must agree (one MAC per substance), before any work
    // starts rather than after it.
    try {
        // The layers themselves are thrown away: only whether building them throws matters here.
        site::LayersOf(site::Site{input.sources, checked->groups, checked->background});
    } catch (const site::SiteError &error) {
        problems << Sentence(QString::fromStdString(error.what()));
        return std::nullopt;
    }
    input.settings = *checked;
    input.systemWkt = m_systemWkt;
    input.systemName = m_systemName;
    input.decimalSeparator = decimalSeparator;
    return input;
}

QString Sentence(const QString &message)
{
    QString sentence = message;
    // Only the first character is raised: "cannot read x" becomes "Cannot read x."; an empty
    // message becomes ".".
    if (!sentence.isEmpty())
        sentence[0] = sentence[0].toUpper();
    if (!sentence.endsWith(QLatin1Char('.')))
        sentence += QLatin1Char('.');
    return sentence;
}

site::SiteDocument SiteSession::documentOf(const SiteInput &input)
{
    // The stored results stay empty here; writeSiteFile adds the last result itself.
    return site::SiteDocument{input.sources, input.systemWkt, input.systemName, input.settings, {},
                              input.points,  input.outline};
}

SourceRow NewSourceRow(int rowCount)
{
    SourceRow row;
    // Numbered after the rows already there, so a table of two sources gets "Stack 3". The name is
    // not checked against the others.
    row[SourceColumn::Name] = QStringLiteral("Stack %1").arg(rowCount + 1);
    return row;
}

std::optional<site::Source> SourceOfInputs(const std::array<QString, InputFieldCount> &inputs, int rowCount,
                                           QStringList &problems)
{
    const qsizetype before = problems.size();
    site::Source source;
    // A name and a placeholder substance that addCurrentStackAs replaces with those chosen in its
    // dialog.
    source.name = "Stack " + std::to_string(rowCount + 1);
    source.substance = "substance";
    for (std::size_t i = 0; i < InputFieldCount; ++i) {
        const auto field = static_cast<InputField>(i);
        if (field == InputField::U)
            continue; // the wind set supplies the speeds
        // Every input is checked, even after one fails, so all its problems are listed together;
        // each check writes its value into the stack field of the same input.
        if (const std::optional<std::string> reason =
                site::StackValueProblem(inputs[i].toStdString(), field, FieldOf(source.stack, field)))
            problems << QStringLiteral("%1: %2").arg(QString::fromLatin1(InputFieldNames[i]),
                                                     QString::fromStdString(*reason));
    }
    if (problems.size() > before)
        return std::nullopt;
    return source;
}

QString CompletedSitePath(const QString &path)
{
    const QString extension = QString::fromLatin1(site::siteFileExtension());
    // Case-insensitive: "Plant.GPKG" is kept as it is. A name with another extension gets this one
    // appended after it.
    if (path.endsWith(extension, Qt::CaseInsensitive))
        return path;
    return path + extension;
}

std::vector<site::SourcesFormatInfo> ExportedSourcesFormats()
{
    std::vector<site::SourcesFormatInfo> exported;
    // In the order of SourcesFormats, which is also the order of the Export dialog's filters built
    // from this same list.
    std::copy_if(site::SourcesFormats.begin(), site::SourcesFormats.end(), std::back_inserter(exported),
                 [](const site::SourcesFormatInfo &info) { return info.exported; });
    return exported;
}

QString CompletedExportPath(const QString &path, int selectedFilter)
{
    const std::vector<site::SourcesFormatInfo> exported = ExportedSourcesFormats();
    const std::optional<site::SourcesFormat> named = site::SourcesFormatOfPath(path.toStdString());
    // A name that already carries an exported format's extension is kept, whichever filter was
    // chosen.
    if (named && site::sourcesFormatInfo(*named).exported)
        return path;
    // The filters are counted from 1; a name without an exported format's extension gets
    // the chosen filter's.
    const bool listed = selectedFilter >= 1 && selectedFilter <= int(exported.size());
    // A filter number out of range, such as 0, falls back to the first exported format.
    return path + QString::fromLatin1(exported.at(listed ? std::size_t(selectedFilter - 1) : 0).extensions.front());
}

QString TooManyReceptorsMessage(const site::SiteSettings &settings, char decimalSeparator)
{
    // The step is written out only when given; with an extent given the message speaks of extent
    // and step together.
    const QString step = settings.step ? PositionText(*settings.step, decimalSeparator) : QString();
    return (settings.extent ? QStringLiteral("The grid's extent and step give")
                            : QStringLiteral("The grid's step of %1 m gives").arg(step))
           + QStringLiteral(" more than %1 receptors. Choose a larger step on the Settings page.")
                 .arg(static_cast<qulonglong>(site::ReceptorLimit));
}

} // namespace talvex::sitewindow
