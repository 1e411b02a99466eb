#pragma once

// The main window: the ten inputs, the results page with its distance table, the
// command buttons, the menus and the log list.
//
// The other parts of the program (graph window, projects, export, information
// dialog) are libraries of their own; the handlers below call into them and hand them
// what they need from the small public interface of this class.

#include "calc/inputvalidation.h"
#include "calc/mathunit.h"
#include "platform/systemmenu/systemcommands.h"
#include "report/lastcalculation.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace Ui {
class TForm1;
}
class QLineEdit;

namespace talvex {

class ProfileTableModel;
class WindowWork;
namespace report {
class ReportCommands;
}

// The main window (TForm1 and its controls' names are the historical names the program
// keeps; CONTRIBUTING.md says which is which).
class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // ---- What the other parts use ---------------------------------------------------

    // Appends "<locale time> - <text>" to the log list and selects the new line.
    void LogLine(const QString &text);
    // LogLine as a callable for the libraries that take a log sink.
    std::function<void(const QString &)> logLineFunction();

    // The program's one set of inputs, results and profile as Calculate works on them.
    // Written by ValidateInputs and Calculate; a Calculate that fails half-way leaves
    // them partly written.
    CalculationData &calculationData() { return m_data; }
    const CalculationData &calculationData() const { return m_data; }
    // The inputs, results and profile of the last Calculate that completed: what the
    // graph window, the export and the report read.
    const CalculationData &completedCalculation() const { return m_completed; }

    // Set by the first completed Calculate, never cleared.
    bool hasResults() const { return m_hasResults; }
    // False while an export runs: every close attempt is refused.
    bool closeAllowed() const { return m_closeAllowed; }
    void setCloseAllowed(bool allowed) { m_closeAllowed = allowed; }
    // The export switches off, for its duration, the commands that would change or
    // re-read the data it is reading: Open Project, Calculate (also Enter in the wind
    // field), Switch to graph and Export. Their handlers then return at once.
    bool commandsEnabled() const { return m_commandsEnabled; }
    void setCommandsEnabled(bool enabled);
    // Set when the export could not start its spreadsheet server; from then on any
    // close command ends the process at once with exit status 255.
    void setExcelStartFailed(bool failed) { m_excelStartFailed = failed; }

    // The texts of the ten input fields (Edit1..Edit9, Edit17).
    QString inputText(InputField field) const;
    void setInputText(InputField field, const QString &text);
    QLineEdit *inputEdit(InputField field) const;

    // "./<program name>.PRJ": the project file, in the current directory.
    const QString &projectFilePath() const { return m_projectFilePath; }
    // The program title (window caption, box captions, first cell of the export).
    const QString &versionLine() const;

    // The input fields now hold the project `name` (loaded, restored or saved); the
    // report names it while its texts are the ones calculated.
    void projectNamed(const QString &name);
    // The calculation "Save report..." and "Print report..." show.
    const report::LastCalculation &lastCalculation() const { return m_lastCalculation; }

public Q_SLOTS:
    // ---- Commands -------------------------------------------------------------------
    void SpeedButton1Click(); // "Close" (SpeedButton1) and "E&xit": the close command
    void SpeedButton3Click(); // "Open Project" (SpeedButton4 and the File menu)
    void SpeedButton4Click(); // "Calculate" (SpeedButton5, Enter in Edit17)
    void SpeedButton6Click(); // "Save Project" (SpeedButton10 and the File menu)
    void SpeedButton8Click(); // "Switch to graph" (SpeedButton8)
    void SpeedButton9Click(); // "Export this table to Excel (97+)" (SpeedButton9)
    void SaveReport1Click();  // "Save report..." (enabled once a Calculate has completed)
    void PrintReport1Click(); // "Print report..."
    void Site1Click();        // "Site…": the site window, non-modal, one for this window
    void About1Click();
    void Help2Click();
    void License1Click();

    // Every close and information command ends here: ScClose, CmdAbout, CmdHelp,
    // CmdLicense. Other commands are ignored.
    void SystemCommand(int command);

public:
    // Converts and stores the ten inputs; shows the one message and returns false
    // when any field holds 0 or no number. Throws FloatingPointFault (overflow) for a
    // number too large to store.
    bool ValidateInputs();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpWindow();
    void fitAndCentre();
    void connectCommands();
    void FormCreate();
    void FormCloseQuery(bool &canClose);
    void ShowInformation(int command);
    bool filterInputKey(QLineEdit *edit, QKeyEvent *event);
    void fillResultFields();
    std::array<QString, InputFieldCount> inputTexts() const;

    std::unique_ptr<Ui::TForm1> m_ui;
    // The window's long work (a report being written or printed): a close waits for it.
    std::unique_ptr<WindowWork> m_work;
    ProfileTableModel *m_tableModel = nullptr;
    CalculationData m_data;
    CalculationData m_completed;
    bool m_hasResults = false;
    bool m_closeAllowed = true;
    bool m_commandsEnabled = true;
    bool m_excelStartFailed = false;
    bool m_closingBySystemCommand = false;
    QString m_projectFilePath;
    report::LastCalculation m_lastCalculation;
    // The site window, once opened: closed (asking about its unsaved changes) before this one.
    QPointer<QWidget> m_siteWindow;
    std::unique_ptr<report::ReportCommands> m_reportCommands;
};

} // namespace talvex
