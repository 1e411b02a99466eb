#pragma once

// The site window: the sources of a plant of many stacks in a table, the settings of
// their calculation, the summed field with its isolines and contributions, and the files
// of a site (the site itself, its sources, the field, isolines, picture and report). It
// calculates and writes exactly as `talvex-batch --site` does, through the same
// functions of the site library.

#include "site/sitedocument.h"
#include "sitewindow/pointstablemodel.h"
#include "sitewindow/resultfiles.h"
#include "sitewindow/settingspanel.h"
#include "sitewindow/sitecalculation.h"
#include "sitewindow/sitesession.h"
#include "sitewindow/sitewindowmodule.h"
#include "sitewindow/stackplacedialog.h"

#include <QMainWindow>
#include <QModelIndexList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QUndoStack;

namespace Ui {
class SiteWindow;
}

namespace talvex {
class WindowWork;
namespace siteview {
class SiteFieldView;
}
} // namespace talvex

namespace talvex::sitewindow {

class SourcesTableModel;
class PointsPanel;
class ZoneBox;

// The example site: installed with the program's data, found from the program's place.
QString ExampleSitePath();

class SiteWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit SiteWindow(CurrentInputs inputs, QWidget *parent = nullptr);
    ~SiteWindow() override;

    SourcesTableModel &sourcesModel() { return *m_model; }
    // The Points page and the protection zone's part of the Settings page.
    PointsPanel &pointsPanel() { return *m_pointsPanel; }
    ZoneBox &zoneBox() { return *m_zoneBox; }
    // The last completed calculation, or null.
    std::shared_ptr<const site::CalculatedSite> calculated() const { return m_calculated; }
    // How many layers the last calculation computed (the others it kept).
    std::size_t layersComputed() const { return m_layersComputed; }
    // The summary under the view: the grid, the wind and the layer the view shows.
    QString summary() const;
    // The log's lines, oldest first.
    QStringList logLines() const;
    // Whether the result shown was calculated from other inputs than the site now holds.
    bool resultOutOfDate() const { return m_outOfDate; }
    siteview::SiteFieldView &fieldView() { return *m_fieldView; }
    bool modified() const;
    // The site file Save writes; empty when Save asks for one.
    const QString &sitePath() const;

    // Opens a site file or any vector file of sources, without asking about changes; an
    // error box and false when it cannot be read.
    bool openSiteFile(const QString &path);

    // Adds the main window's stack as `place` says, as one step of the undo stack; an error
    // box and false when the main window's inputs cannot make a source.
    bool addCurrentStackAs(const StackPlace &place);

    // The settings as the panel holds them; nullopt after adding each bad value to
    // `problems`, named by its field ("Grid, step: must be above 0").
    std::optional<site::SiteSettings> settings(QStringList &problems) const;
    void setSettings(const site::SiteSettings &settings);
    // The edits of the tables and settings, for Edit > Undo and Redo.
    QUndoStack &undoStack() { return *m_undo; }

public Q_SLOTS:
    // ---- Sources ---------------------------------------------------------------------
    void addSource();
    void duplicateSources();
    void deleteSources();
    // Delete in the table: clears the cells chosen, or removes whole rows chosen.
    void deleteChosen();
    // Ctrl+V in the table: the clipboard's cells (tabs and lines) from the current one.
    void pasteCells();
    // Asks for the name, substance and position of the main window's stack, then adds it.
    void addCurrentStack();
    void importSources();
    // ---- Control points and the protection zone ---------------------------------------
    void importPoints();
    void importOutline();
    // ---- The site file ---------------------------------------------------------------
    void newSite();
    void openSite();
    void openExampleSite();
    // The site opened or saved last (Site > Open the last site).
    void openLastSite();
    // Help > Working with a site: what a site is and the steps through the window.
    void showHelp();
    // True when the site was saved.
    bool saveSite();
    bool saveSiteAs();
    void exportSources();
    // ---- Calculate and the results' files ----------------------------------------------
    // True when a result is shown at the end.
    bool calculate();
    void saveField();
    void saveIsolines();
    void savePicture();
    // Both ask for the report's title block first.
    void saveReport();
    // The contributions at the point clicked in the field, as CSV.
    void saveContributions();
    void printReport();
    // True when the result shown is current, or the user wants its report all the same.
    bool reportOfShownResultWanted();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setUpWindow();
    void connectCommands();
    void markModified();
    // The site as it is now is the one opened, started or saved: the undo stack's clean
    // state, where an undo takes the change mark away again (unless the site counts as
    // changed from the start, as one imported from a file that is not a site file).
    void markSaved();
    // Names the site opened or saved last in the Site menu and, with `say`, the status line.
    void offerLastSite(bool say);
    void showTitle();
    void refreshSubstances();
    // Shows the result of the inputs as typed `rows` and `settings`; without them, of the
    // inputs the window holds now.
    void showResult(const SiteCalculation &calculation, std::vector<SourceRow> rows, SettingsTexts settings);
    void showResult(const SiteCalculation &calculation);
    // One more line of the log under the field.
    void log(const QString &line);
    // After an edit: marks the result out of date (the banner over the view, the log and
    // the status line) when the inputs no longer are those it was calculated from, and
    // takes the mark away when an undo brings them back.
    void updateOutOfDate();
    void forgetResult();
    void showSummary();
    // Reads the backdrop the settings name for the result shown, and lays it under the
    // view; a backdrop that cannot be read is said in the status line.
    void showBackdrop(const std::string &path);
    void chooseBackdrop();
    void addGroupRow(const QString &name, const QString &substances);
    SettingsTexts settingsTexts() const;
    void showSettingsTexts(const SettingsTexts &texts);
    // The page's edit as a step of the undo stack, when it changed anything.
    void recordSettings();
    // Runs `change` of the table's rows as one step of the undo stack.
    void changeRows(const QString &text, const std::function<void()> &change);
    // Marks the backgrounds and groups the check refused, and clears the others' marks.
    void markSettings(const SettingsMarks &marks);
    void checkSettingsTables();
    // The rows selected, or the current row.
    std::vector<int> chosenRows(const QModelIndexList &selected) const;
    // The sources and settings checked; nullopt after the one message naming every
    // problem.
    std::optional<SiteInput> checkedInput();
    std::optional<site::SiteDocument> checkedDocument();
    // The document's sources and settings in the table and the page, without a result.
    void showDocument(const site::SiteDocument &document);
    bool writeSiteFile(const QString &path);
    // Asks for a vector file to read what the title names from; nullopt when cancelled.
    std::optional<QString> askFileToImport(const QString &title);
    // Shows the field saved with the site where it was calculated from the inputs the site
    // has now; false when it was not.
    bool showStoredResult(const site::SiteDocument &document);
    // Before the site is replaced or the window closes: asks to save changes; false when
    // the user goes back to the site.
    bool mayDropChanges();
    // Asks for a file of the kind and writes it on a thread while the window is served.
    void saveResult(ResultFile kind, const site::SiteReportDetails &details = {});
    // The report's title block as the user describes it, in the locale's separator;
    // nullopt when the user cancels.
    std::optional<site::SiteReportDetails> describeReport();
    // Reads or writes a file on a thread while the window is served, under the busy
    // pointer; an error box and false when the site library refuses.
    bool runFileWork(const std::function<void()> &work);

    std::unique_ptr<Ui::SiteWindow> m_ui;
    std::unique_ptr<WindowWork> m_work;
    CurrentInputs m_inputs;
    SourcesTableModel *m_model = nullptr;
    siteview::SiteFieldView *m_fieldView = nullptr;
    PointsPanel *m_pointsPanel = nullptr;
    ZoneBox *m_zoneBox = nullptr;
    SiteSession m_session;
    std::map<QString, QString> m_backgrounds; // substance -> typed background
    QUndoStack *m_undo = nullptr;
    SettingsTexts m_settingsShown; // what the page showed after the last step
    // The inputs as typed that the result shown was calculated from.
    std::vector<SourceRow> m_resultRows;
    SettingsTexts m_resultSettings;
    // The control points and the protection zone as they were when the result shown was
    // calculated: an edit of them makes it out of date as an edit of a source does.
    struct ChecksTexts
    {
        std::vector<PointRow> points;
        ZoneTexts zone;
        std::optional<site::Polygon> outline;

        bool operator==(const ChecksTexts &) const = default;
    };
    ChecksTexts checksTexts() const;
    ChecksTexts m_resultChecks;
    bool m_outOfDate = false;
    bool m_cleanIsSaved = true; // the undo stack's clean state has no unsaved change
    std::shared_ptr<const site::CalculatedSite> m_calculated;
    // The backdrop under the result shown, read for its grid; null: none.
    std::shared_ptr<const site::Backdrop> m_backdrop;
    std::size_t m_layersComputed = 0;
    bool m_calculating = false;
    // Set by a close during a calculation: the calculation stops at its next piece.
    std::atomic<bool> m_stopCalculation{false};
    bool m_writing = false;
};

} // namespace talvex::sitewindow
