#pragma once

// The site the site window edits, without its widgets: where the sources' positions lie,
// the file the site is saved to and where it came from, whether it has changes that are
// not saved, and the checks and names that follow from them. The window's table of
// sources (SourcesTableModel) and Settings page (SettingsTexts) hold the rest; the
// session turns them into the site's input or file.

#include "calc/inputvalidation.h"
#include "site/sitedocument.h"
#include "site/sitereader.h"
#include "sitewindow/settingspanel.h"
#include "sitewindow/sitecalculation.h"
#include "sitewindow/sourcestablemodel.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string>

namespace talvex::sitewindow {

// Where a save dialog starts and the name it proposes.
struct SaveProposal
{
    QString directory;
    QString name;
};

class SiteSession
{
public:
    const std::string &systemWkt() const { return m_systemWkt; }
    const std::string &systemName() const { return m_systemName; }
    // The site file Save writes; empty when Save asks for one.
    const QString &sitePath() const { return m_sitePath; }
    bool modified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }
    // The folder of the last file opened, imported, saved or exported; empty at first.
    const QString &lastFolder() const { return m_lastFolder; }
    void rememberFolderOf(const QString &path);
    // Where a save dialog starts: the last folder, else the current one.
    QString dialogFolder() const;

    // The window's title, with Qt's mark of the changes: "plant.gpkg[*] - Site".
    QString title() const;
    // The question before the site is replaced or the window closes with changes.
    QString changesQuestion() const;

    // An empty new site.
    void startNew();
    // A site read from `path`. A site file of ours is saved again as it is. Any other file
    // (a GeoPackage of sources beside other layers of the user's, a GeoJSON, a CSV) is only
    // where the sources came from: writing a site file over it would drop what else it
    // holds, so the site counts as changed and Save asks for a site file beside it.
    void opened(const site::SiteDocument &document, const QString &path, bool siteFile);
    // The example just opened, taken as a new site: saving it asks for a file of the
    // user's own, and the dialogs start in a folder of the user's.
    void openedAsExample();
    // Sources imported from `path` join the site's `rowCount` sources when they lie in its
    // system (or it has none); else the message why they cannot.
    std::optional<QString> importProblem(const site::SiteSources &read, const QString &path, int rowCount) const;
    void imported(const site::SiteSources &read);
    // The site written to `path`: Save writes there from now on.
    void saved(const QString &path);

    // Where Save As starts: the site file's folder and name, or beside the file the
    // sources came from under a name no file there has yet ("plant.gpkg" for "plant.csv",
    // then "plant-site.gpkg", "plant-site-2.gpkg", ...).
    SaveProposal saveProposal() const;

    // The input of a calculation or file, checked in one round: every cell and setting,
    // then what the sources and settings must agree on (a group's substances, one MAC per
    // substance); nullopt after adding every problem to `problems`, each a sentence that
    // starts with a capital, and, given `cells` and `marks`, where they are.
    std::optional<SiteInput> input(const SourcesTableModel &sources, const SettingsTexts &settings,
                                   char decimalSeparator, QStringList &problems,
                                   std::vector<CellProblem> *cells = nullptr, SettingsMarks *marks = nullptr) const;
    // The site file's document of an input: its sources, settings, control points and
    // outline.
    static site::SiteDocument documentOf(const SiteInput &input);

private:
    std::string m_systemWkt;
    std::string m_systemName = "local metres";
    QString m_sitePath;
    bool m_exampleOpen = false;
    QString m_importedFrom;
    QString m_lastFolder;
    bool m_modified = false;
};

// A new row of the table when it holds `rowCount` sources: named "Stack N".
SourceRow NewSourceRow(int rowCount);

// A source from the main window's inputs (without U: the site's wind set supplies the
// speeds), named after the table's `rowCount` sources; nullopt after adding each input it
// cannot take to `problems` ("H: must not be 0").
std::optional<site::Source> SourceOfInputs(const std::array<QString, InputFieldCount> &inputs, int rowCount,
                                           QStringList &problems);

// The name as Save As writes it, a GeoPackage.
QString CompletedSitePath(const QString &path);
// The name as Export writes it: a GeoPackage or GeoJSON, chosen by the dialog's filter
// (1 GeoPackage, 2 GeoJSON) where the name has neither extension.
QString CompletedExportPath(const QString &path, int selectedFilter);

// A message of the site library ("the sources in ... are not valid") as the window shows
// it: a sentence that starts with a capital and ends with a full stop.
QString Sentence(const QString &message);

// Why the grid of `settings` cannot be calculated, in the window's terms.
QString TooManyReceptorsMessage(const site::SiteSettings &settings, char decimalSeparator);

} // namespace talvex::sitewindow
