#pragma once

// Thin wrappers around the modal boxes and the file-save dialog. Every window shows its
// boxes through these, so a test can queue the next answers and read back what would
// have been shown, and never blocks on a modal box. A box keeps each path of its text on
// one line (see messagetext.h), and Ctrl+C copies its text.

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QPrinter;
class QWidget;

namespace talvex::dialogs {

enum class Answer {
    Yes,
    No,
    Ok,
    Closed, // dismissed without a button (Esc, close box)
};

enum class Icon {
    None,
    Information,
    Warning,
    Error,
    Question,
};

// A question with caption "Confirm", the question icon and the buttons Yes and No.
Answer confirm(QWidget *parent, const QString &text);

// Before unsaved changes are dropped: caption "Unsaved changes", the buttons Save, Don't
// Save and Cancel; Esc and the close box cancel. Yes for Save, No for Don't Save, Closed
// for Cancel.
Answer askToSave(QWidget *parent, const QString &text);

// A box with one OK button. A null parent makes it modal to the whole application.
void message(QWidget *parent, const QString &caption, const QString &text, Icon icon);

// A box whose text the user can select and copy, with a "Copy" button that puts
// `copyText` on the clipboard, and OK.
void copyableMessage(QWidget *parent, const QString &caption, const QString &text, const QString &copyText, Icon icon);

// The error box: error icon, one OK button.
void error(QWidget *parent, const QString &caption, const QString &text);

struct SaveFileRequest
{
    QString title;
    QString directory;      // initial folder
    QString proposedName;   // file name shown at first
    QStringList filters;    // "Windows Bitmap files (*.bmp)" ...; the index below is 1-based
    int selectedFilter = 1; // 1-based, as the window keeps it
    QString defaultSuffix;  // appended when the user types a name without one
    // The suffix appended follows the file type chosen: the first "*.ext" pattern of the
    // chosen filter (for a name proposed without an extension).
    bool suffixFollowsFilter = false;
    // Per filter, in the order of `filters`: the suffix appended while that filter is
    // chosen; a missing or empty entry appends defaultSuffix.
    QStringList filterSuffixes;
};

struct SaveFileChoice
{
    QString path;           // absolute path of the chosen file
    int selectedFilter = 1; // 1-based index of the filter chosen
};

// Shows the save dialog; nullopt when the user cancels. The dialog asks nothing about
// overwriting: callers ask their own questions.
std::optional<SaveFileChoice> saveFile(QWidget *parent, const SaveFileRequest &request);

// The dialog that picks an existing file to open, starting at `path` (a folder, or a file
// it proposes); nullopt when the user cancels. Returns the absolute path.
std::optional<QString> openFile(QWidget *parent, const QString &title, const QString &path, const QStringList &filters);

// The system's print dialog for `printer`: the user picks the printer, the paper, the
// copies or a file; the choice is set on `printer`. Offers no page range, selection or
// current page: a document is printed whole. False when the user cancels.
bool choosePrinter(QWidget *parent, QPrinter &printer, const QString &title);

// Test hooks. Once enabled, no box or dialog is shown: each call records what it would
// have shown and takes the next queued answer; with nothing queued a confirmation is
// answered Closed, a message is just recorded and a save or print dialog is cancelled.
namespace testing {

struct ShownBox
{
    enum class Kind { Confirm, Message, SaveFile, Print, OpenFile };
    Kind kind;
    QString caption;
    QString text;
    Icon icon = Icon::None;
    bool hadParent = false;
    SaveFileRequest saveRequest; // for SaveFile
    QString copyText;            // what a copyable message offers to copy
};

void enable();
bool enabled();
void reset(); // clears the queues and the record
void queueAnswer(Answer answer);
void queueSaveFile(std::optional<SaveFileChoice> choice);
// The file an open dialog returns (its text is the path the dialog started at).
void queueOpenFile(std::optional<QString> path);
// A print dialog closed with OK on the named printer (empty: the printer as offered).
struct PrinterChoice
{
    QString printerName;
};
void queuePrinterChoice(std::optional<PrinterChoice> choice);
const std::vector<ShownBox> &shown();
std::size_t pendingAnswers();

} // namespace testing
} // namespace talvex::dialogs
