/*
 * Each function first checks the process-wide test state. When tests are enabled, it records a
 * ShownBox and takes the next entry from the queue for its kind. Otherwise it builds a Qt box or
 * dialog, runs it modally and maps the button clicked to an Answer or a choice. Confirmations and
 * messages share one answer queue. File and print dialogs each have their own queue. reset empties
 * every queue and the record but leaves test mode on.
 */
#include "platform/dialogs/dialogs.h"

#include "platform/dialogs/messagetext.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <deque>

namespace talvex::dialogs {
namespace {

// Because confirm, askToSave, message and copyableMessage all draw from answers, a queued answer
// goes to whichever of them is called first.
struct TestState
{
    bool enabled = false;
    std::deque<Answer> answers;
    std::deque<std::optional<SaveFileChoice>> saveChoices;
    std::deque<std::optional<testing::PrinterChoice>> printerChoices;
    std::deque<std::optional<QString>> openChoices;
    std::vector<testing::ShownBox> shown;
};

// A function-local static, created on first use and shared by every call in the process.
TestState &testState()
{
    static TestState state;
    return state;
}

QMessageBox::Icon toQt(Icon icon)
{
    switch (icon) {
    case Icon::None:
        return QMessageBox::NoIcon;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the enum.
    return QMessageBox::NoIcon;
}

// A message box whose text keeps each path on one line. Ctrl+C copies the message as it
// was given (the toolkit's box copies nothing here).
class MessageBox : public QMessageBox
{
public:
    enum class Paths {
        KeepOnOneLine,
        AsGiven,
    };

    // Only the displayed text is reformatted; m_text keeps the caller's text for Ctrl+C.
    MessageBox(Icon icon, const QString &caption, const QString &text, QWidget *parent,
               Paths paths = Paths::KeepOnOneLine)
        : QMessageBox(icon, caption, paths == Paths::KeepOnOneLine ? KeepPathsOnOneLine(text) : text,
                      QMessageBox::NoButton, parent)
        , m_text(text)
    {
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The copy shortcut is consumed here without reaching the base class; every other key goes
        // to QMessageBox.
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(m_text);
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

private:
    QString m_text;
};

// With answers queued as [Yes], two confirms return Yes and then the fallback.
Answer nextAnswer(Answer whenNoneQueued)
{
    auto &state = testState();
    if (state.answers.empty())
        return whenNoneQueued;
    const Answer answer = state.answers.front();
    state.answers.pop_front();
    return answer;
}

} // namespace

Answer confirm(QWidget *parent, const QString &text)
{
    const QString caption = QStringLiteral("Confirm");
    if (testState().enabled) {
        // The two empty fields are the save request and the copy text, which a confirmation has
        // none of.
        testState().shown.push_back(
            {testing::ShownBox::Kind::Confirm, caption, text, Icon::Question, parent != nullptr, {}, {}});
        return nextAnswer(Answer::Closed);
    }
    MessageBox box(QMessageBox::Question, caption, text, parent);
    QPushButton *yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(static_cast<QAbstractButton *>(nullptr));
    box.exec();
    if (box.clickedButton() == yes)
        return Answer::Yes;
    if (box.clickedButton() == no)
        return Answer::No;
    // Reached when the box closes without Yes or No being clicked.
    return Answer::Closed;
}

Answer askToSave(QWidget *parent, const QString &text)
{
    const QString caption = QStringLiteral("Unsaved changes");
    if (testState().enabled) {
        testState().shown.push_back(
            {testing::ShownBox::Kind::Confirm, caption, text, Icon::Warning, parent != nullptr, {}, {}});
        return nextAnswer(Answer::Closed);
    }
    MessageBox box(QMessageBox::Warning, caption, text, parent);
    QPushButton *save = box.addButton(QStringLiteral("&Save"), QMessageBox::AcceptRole);
    QPushButton *drop = box.addButton(QStringLiteral("Do&n't Save"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    // Esc clicks Cancel, which maps to Closed just like the close box.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return Answer::Yes;
    if (box.clickedButton() == drop)
        return Answer::No;
    return Answer::Closed;
}

void message(QWidget *parent, const QString &caption, const QString &text, Icon icon)
{
    if (testState().enabled) {
        testState().shown.push_back({testing::ShownBox::Kind::Message, caption, text, icon, parent != nullptr, {}, {}});
        // A message takes and discards a queued answer, so a test must queue one for every message
        // shown before a confirmation.
        nextAnswer(Answer::Ok);
        return;
    }
    MessageBox box(toQt(icon), caption, text, parent);
    box.setStandardButtons(QMessageBox::Ok);
    if (!parent)
        box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void copyableMessage(QWidget *parent, const QString &caption, const QString &text, const QString &copyText, Icon icon)
{
    if (testState().enabled) {
        testState().shown.push_back(
            {testing::ShownBox::Kind::Message, caption, text, icon, parent != nullptr, {}, copyText});
        nextAnswer(Answer::Ok);
        return;
    }
    // Nothing here is laid out differently from what the user selects and copies.
    MessageBox box(toQt(icon), caption, text, parent, MessageBox::Paths::AsGiven);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPushButton *copy = box.addButton(QStringLiteral("&Copy"), QMessageBox::ActionRole);
    box.setDefaultButton(box.addButton(QMessageBox::Ok));
    if (!parent)
        box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // The Copy button puts copyText on the clipboard, whereas Ctrl+C copies the displayed text.
    if (box.clickedButton() == copy)
        QGuiApplication::clipboard()->setText(copyText);
}

void error(QWidget *parent, const QString &caption, const QString &text)
{
    message(parent, caption, text, Icon::Error);
}

std::optional<SaveFileChoice> saveFile(QWidget *parent, const SaveFileRequest &request)
{
    if (testState().enabled) {
        auto &state = testState();
        testing::ShownBox box{testing::ShownBox::Kind::SaveFile,
                              request.title,
                              request.proposedName,
                              Icon::None,
                              parent != nullptr,
                              request,
                              {}};
        state.shown.push_back(box);
        // An empty queue or a queued nullopt both read as the user cancelling.
        if (state.saveChoices.empty())
            return std::nullopt;
        auto choice = state.saveChoices.front();
        state.saveChoices.pop_front();
        // The path is made absolute against the current folder, as the real dialog reports it.
        if (choice)
            choice->path = QFileInfo(choice->path).absoluteFilePath();
        return choice;
    }

    QFileDialog dialog(parent, request.title, request.directory);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // We ask our own overwrite questions, with our own texts.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilters(request.filters);
    // The 1-based index is checked against the filter count; with three filters, 2 selects
    // filters.at(1) and 0 or 4 selects nothing.
    if (request.selectedFilter >= 1 && request.selectedFilter <= request.filters.size())
        dialog.selectNameFilter(request.filters.at(request.selectedFilter - 1));
    dialog.setDefaultSuffix(request.defaultSuffix);
    // Per-filter suffixes take precedence; suffixFollowsFilter is consulted only when none are
    // given.
    if (!request.filterSuffixes.isEmpty()) {
        // With filters [A, B] and filterSuffixes ["png"], A gives "png" and B, having no entry,
        // gives defaultSuffix.
        const auto suffixFor = [&request](const QString &filter) {
            const qsizetype index = request.filters.indexOf(filter);
            const QString suffix = index >= 0 ? request.filterSuffixes.value(index) : QString();
            return suffix.isEmpty() ? request.defaultSuffix : suffix;
        };
        if (request.selectedFilter >= 1 && request.selectedFilter <= request.filters.size())
            dialog.setDefaultSuffix(suffixFor(request.filters.at(request.selectedFilter - 1)));
        // The dialog is both sender and context, so the connection ends with it; the captured
        // request outlives the dialog because both live in this call.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, suffixFor](const QString &filter) { dialog.setDefaultSuffix(suffixFor(filter)); });
    } else if (request.suffixFollowsFilter) {
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
            // For "Images (*.jpeg *.png)" the first "*." is taken and letters and digits are read
            // up to the space, giving "jpeg"; "*.*" yields an empty suffix.
            const qsizetype star = filter.indexOf(QStringLiteral("*."));
            if (star < 0)
                return;
            qsizetype end = star + 2;
            while (end < filter.size() && filter.at(end).isLetterOrNumber())
                ++end;
            dialog.setDefaultSuffix(filter.mid(star + 2, end - star - 2));
        });
    }
    dialog.selectFile(request.proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    SaveFileChoice choice;
    choice.path = QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
    const int index = static_cast<int>(request.filters.indexOf(dialog.selectedNameFilter()));
    // The filter index is converted back to 1-based, and an unmatched filter falls back to 1.
    choice.selectedFilter = index >= 0 ? index + 1 : 1;
    return choice;
}

std::optional<QString> openFile(QWidget *parent, const QString &title, const QString &path, const QStringList &filters)
{
    if (testState().enabled) {
        auto &state = testState();
        // The recorded text is the path the dialog would start at.
        state.shown.push_back({testing::ShownBox::Kind::OpenFile, title, path, Icon::None, parent != nullptr, {}, {}});
        if (state.openChoices.empty())
            return std::nullopt;
        std::optional<QString> choice = state.openChoices.front();
        state.openChoices.pop_front();
        if (choice)
            choice = QFileInfo(*choice).absoluteFilePath();
        return choice;
    }

    const QFileInfo start(path);
    // A folder starts the dialog in itself; a file starts it in the file's folder with the file's
    // name preselected below.
    QFileDialog dialog(parent, title, start.isDir() ? path : start.absolutePath());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (!start.isDir() && !path.isEmpty())
        dialog.selectFile(start.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
}

bool choosePrinter(QWidget *parent, QPrinter &printer, const QString &title)
{
    if (testState().enabled) {
        auto &state = testState();
        state.shown.push_back(
            {testing::ShownBox::Kind::Print, title, printer.printerName(), Icon::None, parent != nullptr, {}, {}});
        if (state.printerChoices.empty())
            return false;
        const std::optional<testing::PrinterChoice> choice = state.printerChoices.front();
        state.printerChoices.pop_front();
        if (!choice)
            return false;
        // An empty name keeps the printer as offered, and the dialog still counts as accepted.
        if (!choice->printerName.isEmpty())
            printer.setPrinterName(choice->printerName);
        return true;
    }

    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize
                      | QAbstractPrintDialog::PrintCollateCopies);
    return dialog.exec() == QDialog::Accepted;
}

namespace testing {

void enable()
{
    testState().enabled = true;
}

bool enabled()
{
    return testState().enabled;
}

// Test mode stays enabled, since nothing here turns it off.
void reset()
{
    auto &state = testState();
    state.answers.clear();
    state.saveChoices.clear();
    state.printerChoices.clear();
    state.openChoices.clear();
    state.shown.clear();
}

void queueAnswer(Answer answer)
{
    testState().answers.push_back(answer);
}

void queueSaveFile(std::optional<SaveFileChoice> choice)
{
    testState().saveChoices.push_back(std::move(choice));
}

void queueOpenFile(std::optional<QString> path)
{
    testState().openChoices.push_back(std::move(path));
}

void queuePrinterChoice(std::optional<PrinterChoice> choice)
{
    testState().printerChoices.push_back(std::move(choice));
}

const std::vector<ShownBox> &shown()
{
    return testState().shown;
}

// Counts only the shared answer queue, not the file or printer queues.
std::size_t pendingAnswers()
{
    return testState().answers.size();
}

} // namespace testing
} // namespace talvex::dialogs
