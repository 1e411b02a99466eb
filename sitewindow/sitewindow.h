#pragma once

// The site window: the sources of a plant of many stacks in a table, the settings of
// their calculation, the summed field with its isolines and contributions, and the files
// of a site (the site itself, its sources, the field, isolines, picture and report). It
// calculates and writes exactly as `talvex-batch --site` does, through the same
// functions of the site library.

#include "site/sitedocument.h"
#include "sitewindow/resultfiles.h"
#include "sitewindow/settingspanel.h"
#include "sitewindow/sitecalculation.h"
#include "sitewindow/sitesession.h"
#include "sitewindow/sitewindowmodule.h"

#include <QMainWindow>
#include <QModelIndexList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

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

// The example site: installed with the program's data, found from the program's place.
QString ExampleSitePath();

class SiteWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit SiteWindow(CurrentInputs inputs, QWidget *parent = nullptr);
    ~SiteWindow() override;

    SourcesTableModel &sourcesModel() { return *m_model; }
    // The last completed calculation, or null.
    std::shared_ptr<const site::CalculatedSite> calculated() const { return m_calculated; }
    // How many layers the last calculation computed (the others it kept).
    std::size_t layersComputed() const { return m_layersComputed; }
    // The summary under the view: the grid, the wind and the layer the view shows.
    QString summary() const;
    siteview::SiteFieldView &fieldView() { return *m_fieldView; }
    bool modified() const;
    // The site file Save writes; empty when Save asks for one.
    const QString &sitePath() const;

    // Opens a site file or any vector file of sources, without asking about changes; an
    // error box and false when it cannot be read.
    bool openSiteFile(const QString &path);

    // The settings as the panel holds them; nullopt after adding each bad value to
    // `problems`, named by its field ("Grid, step: must be above 0").
    std::optional<site::SiteSettings> settings(QStringList &problems) const;
    void setSettings(const site::SiteSettings &settings);

public Q_SLOTS:
    // ---- Sources ---------------------------------------------------------------------
    void addSource();
    void duplicateSources();
    void deleteSources();
    void addCurrentStack();
    void importSources();
    // ---- The site file ---------------------------------------------------------------
    void newSite();
    void openSite();
    void openExampleSite();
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
    void printReport();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setUpWindow();
    void connectCommands();
    void markModified();
    void showTitle();
    void refreshSubstances();
    void showResult(const SiteCalculation &calculation);
    void forgetResult();
    void showSummary();
    // Reads the backdrop the settings name for the result shown, and lays it under the
    // view; a backdrop that cannot be read is said in the status line.
    void showBackdrop(const std::string &path);
    void chooseBackdrop();
    void addGroupRow(const QString &name, const QString &substances);
    SettingsTexts settingsTexts() const;
    // The rows selected, or the current row.
    std::vector<int> chosenRows(const QModelIndexList &selected) const;
    // The sources and settings checked; nullopt after the one message naming every
    // problem.
    std::optional<SiteInput> checkedInput();
    std::optional<site::SiteDocument> checkedDocument();
    // The document's sources and settings in the table and the page, without a result.
    void showDocument(const site::SiteDocument &document);
    bool writeSiteFile(const QString &path);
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
    SiteSession m_session;
    std::map<QString, QString> m_backgrounds; // substance -> typed background
    std::shared_ptr<const site::CalculatedSite> m_calculated;
    // The backdrop under the result shown, read for its grid; null: none.
    std::shared_ptr<const site::Backdrop> m_backdrop;
    std::size_t m_layersComputed = 0;
    bool m_calculating = false;
    bool m_writing = false;
};

} // namespace talvex::sitewindow
