/*
 * The site window: a table of stack sources, a Settings page, a Points tab and a protection-zone
 * box, with the calculated field, its summary and a log beside them. Every edit of the table or
 * the settings goes through the undo stack as a command, marks the session modified and compares
 * the inputs as typed with those of the last result to show or hide the out-of-date banner.
 * Calculate checks every input through SiteSession::input, runs CalculateSite with the previous
 * result so unchanged layers are kept, then shows the field, summary and findings. Site files are
 * read and written through runFileWork, and a saved result is shown again on open only when it
 * still matches the inputs. Closing waits for running work and asks about unsaved changes.
 */
#include "sitewindow/sitewindow.h"
#include "ui_sitewindow.h"

#include "platform/atomicfile/qtatomicfile.h"
#include "platform/dialogs/dialogs.h"
#include "platform/inputkeys/inputkeys.h"
#include "platform/locale/numberseparators.h"
#include "platform/longwork/longwork.h"
#include "platform/longwork/windowwork.h"
#include "platform/text/printabletext.h"
#include "projects/rememberedsettings.h"
#include "report/reportdetailsdialog.h"
#include "report/reportdocument.h"
#include "site/checkinputs.h"
#include "site/sitedocument.h"
#include "site/siteformats.h"
#include "site/sitereader.h"
#include "siteview/sitefieldcanvas.h"
#include "siteview/sitefieldview.h"
#include "sitewindow/dialogfilters.h"
#include "sitewindow/editcommands.h"
#include "sitewindow/pointspanel.h"
#include "sitewindow/sourcestablemodel.h"
#include "sitewindow/stackplacedialog.h"
#include "sitewindow/zonebox.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QUndoStack>

#include <algorithm>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace talvex::sitewindow {
namespace {

// Which layer of the file the sources came from, when it held several: "; layer
// \"stacks\", the first of 2 (none is named \"sources\")" after the status line's text.
QString LayerNoteText(const std::string &note)
{
    // An empty note adds nothing, so the status line ends with its own text.
    return note.empty() ? QString() : QStringLiteral("; ") + QString::fromStdString(text::printable(note));
}

// A number cell of the sources table takes what is typed, as it is: the check marks a
// value it refuses and says why. A character no number holds is refused at once, and the
// status line says what the column takes.
class CellKeyFilter : public QObject
{
public:
    CellKeyFilter(QString column, std::function<void(const QString &)> say, QObject *parent)
        : QObject(parent)
        , m_column(std::move(column))
        , m_say(std::move(say))
    {
    }

protected:
    // A refused key or input-method commit is eaten (true is returned), so the editor never sees
    // it, and the status line explains what the column takes; anything else passes on unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        bool refused = false;
        if (event->type() == QEvent::KeyPress)
            refused = ClassifyNumberCellKey(*static_cast<QKeyEvent *>(event)) == InputKeyVerdict::Discard;
        else if (event->type() == QEvent::InputMethod)
            refused = !IsNumberCellText(static_cast<QInputMethodEvent *>(event)->commitString());
        if (!refused)
            return QObject::eventFilter(watched, event);
        m_say(m_column
              + QStringLiteral(" takes a number: digits with '.' or ',' as the decimal separator, a sign and an "
                               "exponent (1.5e2), no thousands separator."));
        return true;
    }

private:
    QString m_column;
    std::function<void(const QString &)> m_say;
};

// The table's editor: the keys of a number cell as above, and what an editor commits goes
// to the window as one edit (a step of its undo stack) instead of into the model.
class SourceCellDelegate : public QStyledItemDelegate
{
public:
    SourceCellDelegate(std::function<void(const QString &)> say,
                       std::function<void(const QModelIndex &, const QString &)> edit, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_say(std::move(say))
        , m_edit(std::move(edit))
    {
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // An editor other than a line edit writes into the model directly, without an undo step.
        const auto *line = qobject_cast<QLineEdit *>(editor);
        if (!line) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        // The text reaches the model only through m_edit, that is through an undo command, and
        // only when it differs from the cell's text, so committing an unchanged cell adds no empty
        // step.
        if (line->text() != index.data(Qt::EditRole).toString())
            m_edit(index, line->text());
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The filter is parented to the editor and goes with it; only the stack and position
        // columns get it, so name and substance take any text.
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        const int column = index.column();
        if (SourcesTableModel::isStackColumn(column) || SourcesTableModel::isPositionColumn(column))
            editor->installEventFilter(new CellKeyFilter(SourcesTableModel::columnName(column), m_say, editor));
        return editor;
    }

private:
    std::function<void(const QString &)> m_say;
    std::function<void(const QModelIndex &, const QString &)> m_edit;
};

QString Text(const std::string &text)
{
    return QString::fromStdString(text);
}

// The site file: a GeoPackage; any vector file the site reader reads opens too.
const QStringList SiteFilters = {Text(site::siteFileFilter()), Text(site::sourcesFilesFilter()),
                                 QString::fromLatin1(formats::AllFilesFilter)};

} // namespace

// m_work is given a callback that closes the window.
SiteWindow::SiteWindow(CurrentInputs inputs, QWidget *parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::SiteWindow>())
    , m_work(std::make_unique<WindowWork>(this, [this] { close(); }))
    , m_inputs(std::move(inputs))
{
    // The ui must exist and the undo stack must be made before setUpWindow and connectCommands,
    // which use both.
    m_ui->setupUi(this);
    m_undo = new QUndoStack(this);
    setUpWindow();
    connectCommands();
    // Showing the default settings may mark the window modified; the flag is reset afterwards, and
    // markSaved makes this empty site the undo stack's saved, clean point.
    setSettings(site::SiteSettings{});
    m_session.setModified(false);
    markSaved();
    showTitle();
    // With true the last site is named in the status line once, at start.
    offerLastSite(true);
}

void SiteWindow::showHelp()
{
    dialogs::message(
        this, QStringLiteral("Working with a site"),
        QStringLiteral(
            "A site is a plant of many stacks. Its field is the sum of every stack's ground-level concentration at "
            "the worst wind, for each substance and each summation group.\n\n"
            "1. Sources: add, import or paste the stacks; each row is a stack with its position in metres. Numbers "
            "take '.' or ',' as the decimal separator. A refused value is marked red; its tooltip says why.\n"
            "2. Settings: backgrounds, summation groups, the grid, the wind and the isoline levels. Each is automatic "
            "until you give it.\n"
            "3. Calculate (F9): every input is checked first; the log under the field lists the plausibility "
            "findings of every source. After an edit the result is marked out of date until you calculate again.\n"
            "4. Save: the field, the isolines, the picture and the report; Site > Save keeps the site in one "
            "GeoPackage.\n\n"
            "Edit > Undo (Ctrl+Z) and Redo (Ctrl+Shift+Z) take back and repeat every edit of the table and the "
            "settings. talvex-batch --site calculates a saved site from the command line and writes the same "
            "files."),
        dialogs::Icon::Information);
}

void SiteWindow::offerLastSite(bool say)
{
    // The site of the last session is one command away, named in the menu and said once.
    const QString last = RememberedSettings().lastSite();
    // The command is offered only while the remembered file still exists.
    const bool there = !last.isEmpty() && QFileInfo(last).isFile();
    m_ui->actionOpenLast->setEnabled(there);
    m_ui->actionOpenLast->setText(there ? QStringLiteral("Open the &last site: ") + QFileInfo(last).fileName()
                                        : QStringLiteral("Open the &last site"));
    if (say && there)
        statusBar()->showMessage(QStringLiteral("The last site was %1: Site > Open the last site opens it again.")
                                     .arg(QDir::toNativeSeparators(last)));
}

void SiteWindow::openLastSite()
{
    const QString last = RememberedSettings().lastSite();
    // Read errors are reported by openSiteFile, after the user has agreed to drop the current
    // changes.
    if (last.isEmpty() || !mayDropChanges())
        return;
    openSiteFile(last);
}

SiteWindow::~SiteWindow()
{
    // The stack goes first: emptied, it still tells the Edit menu's actions, which the
    // window's children then are.
    delete m_undo;
}

void SiteWindow::setUpWindow()
{
    // A top-level window of its own even though it has a parent.
    setWindowFlag(Qt::Window);
    m_model = new SourcesTableModel(this);
    QTableView *table = m_ui->sourcesTable;
    table->setModel(m_model);
    table->setItemDelegate(new SourceCellDelegate(
        [this](const QString &message) { statusBar()->showMessage(message); },
        [this](const QModelIndex &index, const QString &text) {
            // Each committed cell is one step, holding the old and the new text; its name, "Edit"
            // and the column, reaches the Undo menu through undoTextChanged.
            m_undo->push(new SetCellsCommand(*m_model,
                                             {{index.row(), index.column(), index.data(Qt::EditRole).toString(), text}},
                                             QStringLiteral("Edit ") + SourcesTableModel::columnName(index.column())));
        },
        table));
    // A cell is selected as a cell (Delete clears it); the row header selects whole rows.
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    // AnyKeyPressed starts editing as soon as a key is typed on a cell; the key filter then
    // applies to that first key too.
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                           | QAbstractItemView::AnyKeyPressed);
    table->horizontalHeader()->setDefaultSectionSize(64);
    table->setColumnWidth(static_cast<int>(SourceColumn::Name), 110);
    table->setColumnWidth(static_cast<int>(SourceColumn::Substance), 80);
    table->setColumnWidth(static_cast<int>(SourceColumn::X), 90);
    table->setColumnWidth(static_cast<int>(SourceColumn::Y), 90);
    // A header that carries its unit ("MAC, mg/m³") is read whole.
    for (int column = 0; column < SourceColumnCount; ++column)
        table->setColumnWidth(column,
                              std::max(table->columnWidth(column), table->horizontalHeader()->sectionSizeHint(column)));
    table->verticalHeader()->setDefaultSectionSize(22);

    // Delete clears the cells chosen, or removes the rows where whole rows are chosen; it
    // and Insert act while the table has the focus and no cell is being edited (an open
    // editor takes the keys first). Ctrl+V pastes into the cells from the current one.
    auto *clear = new QAction(QStringLiteral("Clear"), table);
    clear->setShortcut(QKeySequence::Delete);
    clear->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(clear, &QAction::triggered, this, &SiteWindow::deleteChosen);
    table->addAction(clear);
    auto *paste = new QAction(QStringLiteral("Paste"), table);
    paste->setShortcut(QKeySequence::Paste);
    paste->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(paste, &QAction::triggered, this, &SiteWindow::pasteCells);
    table->addAction(paste);
    // The menu's source actions are added to the table with the same context, so their shortcuts
    // act only while the table has the focus.
    m_ui->actionDeleteSource->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    table->addAction(m_ui->actionDeleteSource);
    m_ui->actionAddSource->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    table->addAction(m_ui->actionAddSource);
    m_ui->actionDuplicateSource->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    table->addAction(m_ui->actionDuplicateSource);

    m_ui->substancesTable->setColumnCount(3);
    m_ui->substancesTable->setHorizontalHeaderLabels(
        {QStringLiteral("Substance"), QStringLiteral("MAC, mg/m³"), QStringLiteral("Background, mg/m³")});
    m_ui->substancesTable->horizontalHeader()->setStretchLastSection(true);
    m_ui->substancesTable->verticalHeader()->hide();
    m_ui->groupsTable->setColumnCount(2);
    m_ui->groupsTable->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Substances")});
    m_ui->groupsTable->horizontalHeader()->setStretchLastSection(true);
    m_ui->groupsTable->verticalHeader()->hide();

    // The locale's decimal separator decides the list separator the note names and how the default
    // levels are written.
    const char separator = DecimalSeparator();
    m_ui->listNote->setText(
        QStringLiteral("Values of a list are separated by blanks or '%1'.").arg(ListSeparator(separator)));
    // The default levels are appended to the note's text from the form.
    m_ui->levelsNote->setText(m_ui->levelsNote->text() + QStringLiteral(" Default: ")
                              + ListText(site::DefaultLevels(), separator) + QLatin1Char('.'));

    m_pointsPanel = new PointsPanel(m_ui->tabs);
    m_pointsPanel->setObjectName(QStringLiteral("pointsTab"));
    // A first point starts among the sources, not at 0, 0 far from a projected site.
    m_pointsPanel->setFirstPointPlace([this]() -> std::optional<QPointF> {
        QStringList problems;
        const std::vector<site::Source> sources = m_model->sources(problems);
        // No place is offered while the table is empty or holds a refused cell. Otherwise it is
        // the mean position: sources at (0, 0) and (100, 50) give (50, 25).
        if (sources.empty() || !problems.isEmpty())
            return std::nullopt;
        QPointF sum;
        for (const site::Source &source : sources)
            sum += QPointF(source.x, source.y);
        return sum / static_cast<qreal>(sources.size());
    });
    // The Points tab comes right after the Sources tab.
    m_ui->tabs->insertTab(m_ui->tabs->indexOf(m_ui->sourcesTab) + 1, m_pointsPanel, QStringLiteral("Points"));
    m_zoneBox = new ZoneBox(m_ui->settingsContents);
    m_zoneBox->setObjectName(QStringLiteral("zoneBox"));
    // The zone box goes just before the list note on the Settings page.
    m_ui->settingsLayout->insertWidget(m_ui->settingsLayout->indexOf(m_ui->listNote), m_zoneBox);

    m_fieldView = new siteview::SiteFieldView(m_ui->fieldViewArea);
    m_fieldView->setObjectName(QStringLiteral("fieldView"));
    m_ui->fieldViewLayout->addWidget(m_fieldView);

    QFont fixed(QStringLiteral("monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    m_ui->summaryText->setFont(fixed);
    // Most of a screen, the field a little wider than the table.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // At least 90% of the screen's available area in each direction, never smaller than the
        // window already is.
        resize(std::max(width(), area.width() * 9 / 10), std::max(height(), area.height() * 9 / 10));
    }
    m_ui->splitter->setStretchFactor(0, 4);
    m_ui->splitter->setStretchFactor(1, 5);
    // The first sizes follow the stretch factors 4 : 5; a window 1800 wide starts with 800 for the
    // table and 1000 for the field.
    m_ui->splitter->setSizes({width() * 4 / 9, width() * 5 / 9});
}

void SiteWindow::connectCommands()
{
    connect(m_ui->actionUndo, &QAction::triggered, m_undo, &QUndoStack::undo);
    connect(m_ui->actionRedo, &QAction::triggered, m_undo, &QUndoStack::redo);
    // Undone back to the site as it was opened or saved, the site has no change again.
    connect(m_undo, &QUndoStack::cleanChanged, this, [this](bool clean) {
        // Leaving the clean state marks the site modified. Returning to it clears the mark only
        // when the clean state is a saved one (m_cleanIsSaved): an imported file, opened as
        // modified, stays modified when its edits are undone.
        if (!clean) {
            markModified();
        } else if (m_cleanIsSaved) {
            m_session.setModified(false);
            showTitle();
        }
    });
    // The Undo and Redo actions follow the stack: enabled only while there is a step, named after
    // it ("&Undo Paste").
    connect(m_undo, &QUndoStack::canUndoChanged, m_ui->actionUndo, &QAction::setEnabled);
    connect(m_undo, &QUndoStack::canRedoChanged, m_ui->actionRedo, &QAction::setEnabled);
    connect(m_undo, &QUndoStack::undoTextChanged, this, [this](const QString &text) {
        m_ui->actionUndo->setText(text.isEmpty() ? QStringLiteral("&Undo") : QStringLiteral("&Undo ") + text);
    });
    connect(m_undo, &QUndoStack::redoTextChanged, this, [this](const QString &text) {
        m_ui->actionRedo->setText(text.isEmpty() ? QStringLiteral("&Redo") : QStringLiteral("&Redo ") + text);
    });
    // The summary follows the layer the view shows.
    connect(m_fieldView, &siteview::SiteFieldView::layerChanged, this, &SiteWindow::showSummary);
    connect(m_ui->actionAddSource, &QAction::triggered, this, &SiteWindow::addSource);
    connect(m_ui->addButton, &QPushButton::clicked, this, &SiteWindow::addSource);
    connect(m_ui->actionDuplicateSource, &QAction::triggered, this, &SiteWindow::duplicateSources);
    connect(m_ui->duplicateButton, &QPushButton::clicked, this, &SiteWindow::duplicateSources);
    connect(m_ui->actionDeleteSource, &QAction::triggered, this, &SiteWindow::deleteSources);
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &SiteWindow::deleteSources);
    connect(m_ui->actionAddStack, &QAction::triggered, this, &SiteWindow::addCurrentStack);
    connect(m_ui->addStackButton, &QPushButton::clicked, this, &SiteWindow::addCurrentStack);
    connect(m_ui->actionImport, &QAction::triggered, this, &SiteWindow::importSources);
    // Beside Import sources… in the Site menu too, where the keyboard reaches them.
    auto *importPointsAction = new QAction(QStringLiteral("Import control &points…"), this);
    auto *importOutlineAction = new QAction(QStringLiteral("Import the plant's o&utline…"), this);
    m_ui->siteMenu->insertActions(m_ui->actionExport, {importPointsAction, importOutlineAction});
    connect(importPointsAction, &QAction::triggered, this, &SiteWindow::importPoints);
    connect(importOutlineAction, &QAction::triggered, this, &SiteWindow::importOutline);
    connect(m_pointsPanel, &PointsPanel::importRequested, this, &SiteWindow::importPoints);
    // The points panel and the zone box are not on the undo stack: their changes mark the site
    // modified and recheck the result directly.
    connect(m_pointsPanel, &PointsPanel::changed, this, &SiteWindow::markModified);
    connect(m_pointsPanel, &PointsPanel::changed, this, &SiteWindow::updateOutOfDate);
    connect(m_zoneBox, &ZoneBox::importRequested, this, &SiteWindow::importOutline);
    connect(m_zoneBox, &ZoneBox::changed, this, &SiteWindow::markModified);
    connect(m_zoneBox, &ZoneBox::changed, this, &SiteWindow::updateOutOfDate);
    connect(m_ui->actionCalculate, &QAction::triggered, this, &SiteWindow::calculate);
    connect(m_ui->calculateButton, &QPushButton::clicked, this, &SiteWindow::calculate);
    connect(m_ui->actionSaveField, &QAction::triggered, this, &SiteWindow::saveField);
    connect(m_ui->actionSaveIsolines, &QAction::triggered, this, &SiteWindow::saveIsolines);
    connect(m_ui->actionSavePicture, &QAction::triggered, this, &SiteWindow::savePicture);
    connect(m_ui->actionSaveReport, &QAction::triggered, this, &SiteWindow::saveReport);
    connect(m_ui->actionSaveContributions, &QAction::triggered, this, &SiteWindow::saveContributions);
    connect(m_ui->actionPrintReport, &QAction::triggered, this, &SiteWindow::printReport);
    connect(m_ui->actionClose, &QAction::triggered, this, &QWidget::close);
    connect(m_ui->actionNew, &QAction::triggered, this, &SiteWindow::newSite);
    connect(m_ui->actionOpen, &QAction::triggered, this, &SiteWindow::openSite);
    connect(m_ui->actionOpenExample, &QAction::triggered, this, &SiteWindow::openExampleSite);
    connect(m_ui->actionOpenLast, &QAction::triggered, this, &SiteWindow::openLastSite);
    connect(m_ui->actionSiteHelp, &QAction::triggered, this, &SiteWindow::showHelp);
    connect(m_ui->actionSave, &QAction::triggered, this, &SiteWindow::saveSite);
    connect(m_ui->actionSaveAs, &QAction::triggered, this, &SiteWindow::saveSiteAs);
    connect(m_ui->actionExport, &QAction::triggered, this, &SiteWindow::exportSources);

    // Every edit of the sources or the settings makes the site modified, and the result
    // perhaps out of date.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
        markModified();
        refreshSubstances();
        updateOutOfDate();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        markModified();
        refreshSubstances();
        updateOutOfDate();
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        markModified();
        refreshSubstances();
        updateOutOfDate();
    });
    // A reset refreshes the substances and rechecks the result but does not mark the site
    // modified.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        refreshSubstances();
        updateOutOfDate();
    });
    connect(m_model, &SourcesTableModel::cellRefused, this,
            [this](const QString &line) { statusBar()->showMessage(line); });
    connect(m_ui->substancesTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Only the background column is editable. Backgrounds are kept in m_backgrounds by
        // substance name, so they outlive refreshSubstances rebuilding the table.
        if (item->column() == 2) {
            m_backgrounds[m_ui->substancesTable->item(item->row(), 0)->text()] = item->text();
            markModified();
            recordSettings();
            // Backgrounds and groups are checked as soon as they change; the other settings wait
            // for Calculate.
            checkSettingsTables();
        }
    });
    connect(m_ui->groupsTable, &QTableWidget::itemChanged, this, [this] {
        markModified();
        recordSettings();
        checkSettingsTables();
    });
    connect(m_ui->addGroupButton, &QPushButton::clicked, this, [this] {
        // addGroupRow blocks the table's signals; the step recordSettings pushes makes the stack
        // unclean, which marks the site modified through cleanChanged. The new row's name cell is
        // then opened for typing.
        addGroupRow({}, {});
        recordSettings();
        m_ui->groupsTable->editItem(m_ui->groupsTable->item(m_ui->groupsTable->rowCount() - 1, 0));
    });
    connect(m_ui->deleteGroupButton, &QPushButton::clicked, this, [this] {
        const int row = m_ui->groupsTable->currentRow();
        // No group row is current: nothing to delete.
        if (row >= 0) {
            m_ui->groupsTable->removeRow(row);
            markModified();
            recordSettings();
        }
    });
    // A field's edit is one step of the undo stack once it is done (Enter or the focus
    // leaving it); within the field, its own undo takes back the keys.
    for (QLineEdit *edit :
         {m_ui->xMinEdit, m_ui->yMinEdit, m_ui->xMaxEdit, m_ui->yMaxEdit, m_ui->stepEdit, m_ui->directionStepEdit,
          m_ui->directionsEdit, m_ui->speedsEdit, m_ui->uStarEdit, m_ui->levelsEdit, m_ui->backdropEdit}) {
        // textEdited fires only for typing, not for setText, so filling the fields from a document
        // or an undo step does not count as an edit.
        connect(edit, &QLineEdit::textEdited, this, &SiteWindow::markModified);
        connect(edit, &QLineEdit::textEdited, this, &SiteWindow::updateOutOfDate);
        // One undo step per field edit, when the field is finished rather than per key.
        connect(edit, &QLineEdit::editingFinished, this, &SiteWindow::recordSettings);
    }
    connect(m_ui->backdropBrowse, &QPushButton::clicked, this, &SiteWindow::chooseBackdrop);
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{
             m_ui->extentGiven, m_ui->stepGiven, m_ui->directionsEvery, m_ui->directionsListed}) {
        connect(button, &QAbstractButton::toggled, this, &SiteWindow::markModified);
        // A second toggle of the same change, as a radio pair may send, finds the texts equal to
        // m_settingsShown and records nothing.
        connect(button, &QAbstractButton::toggled, this, &SiteWindow::recordSettings);
    }
    // The list is read only with its rule.
    connect(m_ui->speedRuleBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_ui->speedsEdit->setEnabled(index == static_cast<int>(site::SpeedRule::List));
        markModified();
        recordSettings();
    });
}

void SiteWindow::updateOutOfDate()
{
    // Out of date only while there is a result, and only when the rows, the settings texts or the
    // checks texts differ from those the result was calculated from. Texts typed back to what they
    // were clear it again.
    const bool outOfDate = m_calculated
                           && (m_model->rows() != m_resultRows || !(settingsTexts() == m_resultSettings)
                               || !(checksTexts() == m_resultChecks));
    // Only a change of state is logged and said, so a run of edits logs one line.
    if (outOfDate == m_outOfDate)
        return;
    m_outOfDate = outOfDate;
    m_ui->outOfDateBanner->setVisible(outOfDate);
    const QString said = outOfDate ? QStringLiteral("The result is out of date: the inputs have changed since it was "
                                                    "calculated. Calculate again to bring it up to date.")
                                   : QStringLiteral("The result matches the inputs again.");
    log(said);
    statusBar()->showMessage(said);
}

SiteWindow::ChecksTexts SiteWindow::checksTexts() const
{
    // What the points and the zone are checked from: the points' rows, the zone box's texts and
    // its outline.
    return {m_pointsPanel->model().rows(), m_zoneBox->texts(), m_zoneBox->outline()};
}

void SiteWindow::recordSettings()
{
    // The out-of-date check runs even when nothing new is recorded.
    updateOutOfDate();
    SettingsTexts now = settingsTexts();
    // m_settingsShown holds the texts as of the last step; unchanged texts push nothing.
    if (now == m_settingsShown)
        return;
    SettingsTexts before = std::exchange(m_settingsShown, now);
    // Undo and redo show their texts through showSettingsTexts, which also sets m_settingsShown,
    // so the next comparison starts from what they restored.
    m_undo->push(new SetSettingsCommand(std::move(before), std::move(now),
                                        [this](const SettingsTexts &texts) { showSettingsTexts(texts); }));
}

void SiteWindow::changeRows(const QString &text, const std::function<void()> &change)
{
    // The rows before the change are copied so the command can put them back.
    std::vector<SourceRow> before = m_model->rows();
    change();
    // QUndoStack::push runs the command's redo, which sets the rows already in place. A change
    // that changed nothing adds no step.
    if (m_model->rows() != before)
        m_undo->push(new SetRowsCommand(*m_model, std::move(before), m_model->rows(), text));
}

void SiteWindow::deleteChosen()
{
    QItemSelectionModel *selection = m_ui->sourcesTable->selectionModel();
    const QModelIndexList cells = selection->selectedIndexes();
    // Whole rows chosen (from the row header): they go; else the cells are cleared.
    if (const QModelIndexList rows = selection->selectedRows(); !rows.isEmpty()) {
        const std::vector<int> chosen = chosenRows(rows);
        changeRows(QStringLiteral("Delete sources"), [&] { m_model->removeSourceRows(chosen); });
        return;
    }
    std::vector<CellEdit> edits;
    // With nothing selected the current cell is cleared; empty cells are skipped, so clearing only
    // empty cells adds no step.
    const QModelIndexList chosen = cells.isEmpty() ? QModelIndexList{m_ui->sourcesTable->currentIndex()} : cells;
    for (const QModelIndex &cell : chosen) {
        if (cell.isValid() && !cell.data(Qt::EditRole).toString().isEmpty())
            edits.push_back({cell.row(), cell.column(), cell.data(Qt::EditRole).toString(), QString()});
    }
    if (!edits.empty())
        m_undo->push(new SetCellsCommand(*m_model, std::move(edits), QStringLiteral("Clear")));
}

void SiteWindow::pasteCells()
{
    const QModelIndex start = m_ui->sourcesTable->currentIndex();
    const QString text = QGuiApplication::clipboard()->text();
    if (!start.isValid() || text.isEmpty())
        return;
    // Rows by lines and cells by tabs, as a spreadsheet copies them; what lies past the
    // table's last row or column is left out.
    QStringList lines = text.split(QLatin1Char('\n'));
    // A spreadsheet's copy ends with a line break, which would add an empty last row.
    if (lines.size() > 1 && lines.back().isEmpty())
        lines.removeLast();
    std::vector<CellEdit> edits;
    for (int r = 0; r < lines.size(); ++r) {
        const QStringList cells = lines[r].split(QLatin1Char('\t'));
        for (int c = 0; c < cells.size(); ++c) {
            // A cell past the last row or column has no valid index and is skipped. Pasting
            // "1\t2\n3\t4\n" at row 0, column 2 sets (0, 2), (0, 3), (1, 2) and (1, 3).
            const QModelIndex at = m_model->index(start.row() + r, start.column() + c);
            QString pasted = cells[c];
            // The carriage return of Windows line ends would otherwise stay in each line's last
            // cell.
            pasted.remove(QLatin1Char('\r'));
            // Cells that already hold the text are left out; all the others become one "Paste"
            // step.
            if (at.isValid() && at.data(Qt::EditRole).toString() != pasted)
                edits.push_back({at.row(), at.column(), at.data(Qt::EditRole).toString(), pasted});
        }
    }
    if (!edits.empty())
        m_undo->push(new SetCellsCommand(*m_model, std::move(edits), QStringLiteral("Paste")));
}

void SiteWindow::markSaved()
{
    // The clean point counts as saved only while the session is unmodified; an imported file is
    // opened modified, so undoing back to it keeps it modified.
    m_cleanIsSaved = !m_session.modified();
    // From here cleanChanged tells whether an edit leaves or returns to this state.
    m_undo->setClean();
}

void SiteWindow::markModified()
{
    m_session.setModified(true);
    // The window's mark of changes, the "[*]" of its title.
    setWindowModified(true);
}

void SiteWindow::showTitle()
{
    setWindowTitle(m_session.title());
    // The title may change without a change of the modified flag, so both are set.
    setWindowModified(m_session.modified());
}

bool SiteWindow::modified() const
{
    return m_session.modified();
}

const QString &SiteWindow::sitePath() const
{
    return m_session.sitePath();
}

// ---- Sources ------------------------------------------------------------------------

void SiteWindow::addSource()
{
    const QModelIndex current = m_ui->sourcesTable->currentIndex();
    // A new row goes after the current one, or at the end when no cell is current.
    const int at = current.isValid() ? current.row() + 1 : m_model->rowCount();
    // The row's name counts the rows before the insertion: a table of four gets "Stack 5".
    changeRows(QStringLiteral("Add source"), [&] { m_model->insertSourceRow(at, NewSourceRow(m_model->rowCount())); });
    m_ui->sourcesTable->setCurrentIndex(m_model->index(at, static_cast<int>(SourceColumn::Name)));
    // The new row's name cell opens for typing.
    m_ui->sourcesTable->edit(m_ui->sourcesTable->currentIndex());
}

std::vector<int> SiteWindow::chosenRows(const QModelIndexList &selected) const
{
    std::vector<int> rows;
    for (const QModelIndex &index : selected)
        rows.push_back(index.row());
    // With nothing selected the current row alone is chosen; with neither, the list stays empty.
    if (rows.empty() && m_ui->sourcesTable->currentIndex().isValid())
        rows.push_back(m_ui->sourcesTable->currentIndex().row());
    return rows;
}

void SiteWindow::duplicateSources()
{
    const std::vector<int> rows = chosenRows(m_ui->sourcesTable->selectionModel()->selectedIndexes());
    changeRows(QStringLiteral("Duplicate"), [&] { m_model->duplicateSourceRows(rows); });
}

void SiteWindow::deleteSources()
{
    const std::vector<int> rows = chosenRows(m_ui->sourcesTable->selectionModel()->selectedIndexes());
    changeRows(QStringLiteral("Delete sources"), [&] { m_model->removeSourceRows(rows); });
}

void SiteWindow::addCurrentStack()
{
    // The inputs are checked first: a stack the main window cannot give is refused before
    // the user is asked anything about it.
    QStringList problems;
    if (!SourceOfInputs(m_inputs(), m_model->rowCount(), problems)) {
        dialogs::error(this, QStringLiteral("Error"),
                       QStringLiteral("The main window's inputs cannot make a source:\n") + problems.join(u'\n'));
        return;
    }
    QStringList substances;
    for (const SubstanceRow &row : SubstancesOf(m_model->rows()))
        substances << row.substance;
    // The dialog proposes the next stack name and offers the substances the table already has.
    StackPlaceDialog dialog(QStringLiteral("Stack %1").arg(m_model->rowCount() + 1), substances, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (const std::optional<StackPlace> place = dialog.place())
        addCurrentStackAs(*place);
}

bool SiteWindow::addCurrentStackAs(const StackPlace &place)
{
    const char separator = DecimalSeparator();
    QStringList problems;
    // The inputs are read again: the main window's values may have changed while the dialog was
    // open.
    std::optional<site::Source> source = SourceOfInputs(m_inputs(), m_model->rowCount(), problems);
    if (!source) {
        dialogs::error(this, QStringLiteral("Error"),
                       QStringLiteral("The main window's inputs cannot make a source:\n") + problems.join(u'\n'));
        return false;
    }
    source->name = place.name.toStdString();
    source->substance = place.substance.toStdString();
    source->x = place.x;
    source->y = place.y;
    // The main window's stack values with the dialog's name, substance and position, appended at
    // the end as one step.
    changeRows(QStringLiteral("Add the current stack"),
               [&] { m_model->insertSourceRow(m_model->rowCount(), SourcesTableModel::rowOf(*source, separator)); });
    m_ui->tabs->setCurrentWidget(m_ui->sourcesTab);
    // The new row is the last one and becomes current on the Sources tab.
    m_ui->sourcesTable->setCurrentIndex(m_model->index(m_model->rowCount() - 1, 0));
    return true;
}

void SiteWindow::importSources()
{
    const std::optional<QString> path =
        dialogs::openFile(this, QStringLiteral("Import sources"), m_session.lastFolder(),
                          {Text(site::sourcesFilesFilter()), QString::fromLatin1(formats::AllFilesFilter)});
    if (!path)
        return;
    // The folder is remembered even when reading the file fails.
    m_session.rememberFolderOf(*path);
    site::SiteSources read;
    // A read error is said by runFileWork, and nothing is added.
    if (!runFileWork([&, file = path->toStdString()] { read = site::ReadSiteSources(file); }))
        return;
    // Checked against the rows before the new ones are added, so an empty table takes any system.
    if (const std::optional<QString> problem = m_session.importProblem(read, *path, m_model->rowCount())) {
        dialogs::error(this, QStringLiteral("Error"), *problem);
        return;
    }
    // The site's system becomes the file's; with a table that was not empty, importProblem has
    // already found them equal.
    m_session.imported(read);
    const char separator = DecimalSeparator();
    // All the sources of one file are one undo step.
    changeRows(QStringLiteral("Import"), [&] {
        for (const site::Source &source : read.sources)
            m_model->insertSourceRow(m_model->rowCount(), SourcesTableModel::rowOf(source, separator));
    });
    statusBar()->showMessage(QStringLiteral("Imported %1 sources from %2 (%3)")
                                 .arg(read.sources.size())
                                 .arg(QDir::toNativeSeparators(*path), QString::fromStdString(m_session.systemName()))
                             + LayerNoteText(read.layerNote));
}

// ---- Control points and the protection zone -------------------------------------------

std::optional<QString> SiteWindow::askFileToImport(const QString &title)
{
    const std::optional<QString> path =
        dialogs::openFile(this, title, m_session.lastFolder(),
                          {Text(site::sourcesFilesFilter()), QString::fromLatin1(formats::AllFilesFilter)});
    if (path)
        m_session.rememberFolderOf(*path);
    return path;
}

void SiteWindow::importPoints()
{
    const std::optional<QString> path = askFileToImport(QStringLiteral("Import control points"));
    if (!path)
        return;
    std::vector<site::ControlPoint> points;
    // The site's system is copied into the work and passed to the reader with the file.
    if (!runFileWork([&, file = path->toStdString(), system = m_session.systemWkt()] {
            points = site::ReadControlPoints(file, system);
        }))
        return;
    // The points join those already listed rather than replace them.
    m_pointsPanel->appendPoints(points);
    m_ui->tabs->setCurrentWidget(m_pointsPanel);
    statusBar()->showMessage(
        QStringLiteral("Imported %1 control points from %2").arg(points.size()).arg(QDir::toNativeSeparators(*path)));
}

void SiteWindow::importOutline()
{
    const std::optional<QString> path = askFileToImport(QStringLiteral("Import the plant's outline"));
    if (!path)
        return;
    site::Polygon outline;
    if (!runFileWork([&, file = path->toStdString(), system = m_session.systemWkt()] {
            outline = site::ReadPlantOutline(file, system);
        }))
        return;
    // The outline is labelled with its file name. It is not an undo step; the site is marked
    // modified here.
    m_zoneBox->setOutline(std::move(outline), QFileInfo(*path).fileName());
    markModified();
}

// ---- Settings -----------------------------------------------------------------------

void SiteWindow::refreshSubstances()
{
    QTableWidget *table = m_ui->substancesTable;
    // Signals are blocked while the table is rebuilt, so setting its items neither overwrites
    // backgrounds nor marks the site modified.
    const QSignalBlocker quiet(table);
    table->setRowCount(0);
    for (const SubstanceRow &row : SubstancesOf(m_model->rows())) {
        const int at = table->rowCount();
        table->insertRow(at);
        auto *name = new QTableWidgetItem(row.substance);
        // Name and MAC come from the sources table and cannot be edited here.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        auto *mac = new QTableWidgetItem(row.mac);
        mac->setFlags(mac->flags() & ~Qt::ItemIsEditable);
        table->setItem(at, 0, name);
        table->setItem(at, 1, mac);
        const auto background = m_backgrounds.find(row.substance);
        // A substance removed and added back gets its background again, since m_backgrounds keeps
        // it by name.
        table->setItem(at, 2, new QTableWidgetItem(background == m_backgrounds.end() ? QString() : background->second));
    }
}

void SiteWindow::addGroupRow(const QString &name, const QString &substances)
{
    QTableWidget *table = m_ui->groupsTable;
    // Blocked so that the caller decides whether adding the row is an edit.
    const QSignalBlocker quiet(table);
    const int at = table->rowCount();
    table->insertRow(at);
    table->setItem(at, 0, new QTableWidgetItem(name));
    table->setItem(at, 1, new QTableWidgetItem(substances));
}

void SiteWindow::markSettings(const SettingsMarks &marks)
{
    const auto mark = [](QTableWidgetItem *item, bool refused) {
        if (!item)
            return;
        // Light red marks a refused cell; an empty brush clears an earlier mark.
        item->setBackground(refused ? QBrush(QColor(255, 200, 200)) : QBrush());
    };
    QTableWidget *substances = m_ui->substancesTable;
    // Setting an item's background changes its data, which would otherwise raise itemChanged and
    // record an edit.
    const QSignalBlocker quietSubstances(substances);
    for (int row = 0; row < substances->rowCount(); ++row)
        mark(substances->item(row, 2), marks.backgrounds.count(substances->item(row, 0)->text()) > 0);
    QTableWidget *groups = m_ui->groupsTable;
    const QSignalBlocker quietGroups(groups);
    for (int row = 0; row < groups->rowCount(); ++row) {
        for (int column = 0; column < groups->columnCount(); ++column)
            mark(groups->item(row, column), marks.groups.count(row) > 0);
    }
}

void SiteWindow::checkSettingsTables()
{
    // A background or group refused is marked and said at once; the other settings wait
    // for the check before a calculation.
    QStringList problems;
    SettingsMarks marks;
    // The whole settings are checked, but only the marks and the messages of the tables are shown.
    SettingsOf(settingsTexts(), SubstancesOf(m_model->rows()), DecimalSeparator(), problems, &marks);
    markSettings(marks);
    for (const QString &problem : problems) {
        // Problems are picked by the start of their text; only the first one found is said.
        if (problem.startsWith(QStringLiteral("Background")) || problem.startsWith(QStringLiteral("Summation"))) {
            statusBar()->showMessage(problem);
            return;
        }
    }
}

SettingsTexts SiteWindow::settingsTexts() const
{
    SettingsTexts texts;
    // The backgrounds map may hold substances no longer in the table; they stay part of the texts.
    texts.backgrounds = m_backgrounds;
    const QTableWidget *groups = m_ui->groupsTable;
    const auto cell = [groups](int row, int column) {
        // A cell without an item reads as empty text.
        return groups->item(row, column) ? groups->item(row, column)->text() : QString();
    };
    for (int row = 0; row < groups->rowCount(); ++row)
        texts.groups.push_back({cell(row, 0), cell(row, 1)});
    texts.extentGiven = m_ui->extentGiven->isChecked();
    texts.extent = {m_ui->xMinEdit->text(), m_ui->yMinEdit->text(), m_ui->xMaxEdit->text(), m_ui->yMaxEdit->text()};
    texts.stepGiven = m_ui->stepGiven->isChecked();
    texts.step = m_ui->stepEdit->text();
    texts.directionsListed = !m_ui->directionsEvery->isChecked();
    texts.directionStep = m_ui->directionStepEdit->text();
    texts.directions = m_ui->directionsEdit->text();
    // The combo box's items must stand in SpeedRule's order, as the index is cast to it.
    texts.speedRule = static_cast<site::SpeedRule>(m_ui->speedRuleBox->currentIndex());
    texts.speeds = m_ui->speedsEdit->text();
    texts.uStar = m_ui->uStarEdit->text();
    texts.levels = m_ui->levelsEdit->text();
    texts.backdrop = m_ui->backdropEdit->text();
    return texts;
}

std::optional<site::SiteSettings> SiteWindow::settings(QStringList &problems) const
{
    std::optional<site::SiteSettings> settings =
        SettingsOf(settingsTexts(), SubstancesOf(m_model->rows()), DecimalSeparator(), problems);
    const std::optional<site::ProtectionZoneSettings> zone = m_zoneBox->zone(problems);
    if (!settings || !zone)
        return std::nullopt;
    settings->zone = *zone;
    return settings;
}

void SiteWindow::setSettings(const site::SiteSettings &settings)
{
    // The zone's texts are shown in the zone box, apart from the other settings.
    showSettingsTexts(TextsOf(settings, DecimalSeparator()));
    m_zoneBox->setTexts(ZoneTextsOf(settings.zone, DecimalSeparator()));
}

void SiteWindow::showSettingsTexts(const SettingsTexts &texts)
{
    // Set first, so that recordSettings sees the texts shown here as already recorded and pushes
    // no step for them.
    m_settingsShown = texts;
    m_backgrounds = texts.backgrounds;
    refreshSubstances();

    {
        // Cleared with signals blocked in a scope of its own; addGroupRow blocks them again for
        // each row.
        const QSignalBlocker quiet(m_ui->groupsTable);
        m_ui->groupsTable->setRowCount(0);
    }
    for (const GroupTexts &group : texts.groups)
        addGroupRow(group.name, group.substances);

    // These blockers last to the end of the method, so setting the toggles and the speed rule
    // neither marks the site modified nor records a step; the line edits' setText emits no
    // textEdited.
    const QSignalBlocker e(m_ui->extentGiven), s(m_ui->stepGiven), d1(m_ui->directionsEvery),
        d2(m_ui->directionsListed), u(m_ui->speedRuleBox);
    m_ui->extentGiven->setChecked(texts.extentGiven);
    // The extent texts are in this order: x min, y min, x max, y max.
    QLineEdit *edits[] = {m_ui->xMinEdit, m_ui->yMinEdit, m_ui->xMaxEdit, m_ui->yMaxEdit};
    for (std::size_t i = 0; i < 4; ++i)
        edits[i]->setText(texts.extent[i]);
    m_ui->stepGiven->setChecked(texts.stepGiven);
    m_ui->stepEdit->setText(texts.step);
    m_ui->directionsEvery->setChecked(!texts.directionsListed);
    m_ui->directionsListed->setChecked(texts.directionsListed);
    m_ui->directionStepEdit->setText(texts.directionStep);
    m_ui->directionsEdit->setText(texts.directions);
    m_ui->speedRuleBox->setCurrentIndex(static_cast<int>(texts.speedRule));
    m_ui->speedsEdit->setEnabled(texts.speedRule == site::SpeedRule::List);
    m_ui->speedsEdit->setText(texts.speeds);
    m_ui->uStarEdit->setText(texts.uStar);
    m_ui->levelsEdit->setText(texts.levels);
    m_ui->backdropEdit->setText(texts.backdrop);
}

// ---- Calculate ----------------------------------------------------------------------

std::optional<SiteInput> SiteWindow::checkedInput()
{
    // An edit still open in the table counts: moving off the cell commits it.
    const QModelIndex current = m_ui->sourcesTable->currentIndex();
    if (m_ui->sourcesTable->indexWidget(current)) {
        // Moving the current index away and back closes the editor, which commits through the
        // delegate as an undo step before the input is read.
        m_ui->sourcesTable->setCurrentIndex({});
        m_ui->sourcesTable->setCurrentIndex(current);
    }
    QStringList problems;
    std::vector<CellProblem> cells;
    SettingsMarks marks;
    std::optional<SiteInput> input =
        m_session.input(*m_model, settingsTexts(), DecimalSeparator(), problems, &cells, &marks);
    // Marks are set, or cleared, on every check, so marks of a corrected earlier attempt go away.
    m_model->markCells(cells);
    markSettings(marks);
    // The points and the zone are checked even when the rest failed, so one dialog lists every
    // problem.
    std::vector<site::ControlPoint> points = m_pointsPanel->points(problems);
    const std::optional<site::ProtectionZoneSettings> zone = m_zoneBox->zone(problems);
    // A problem of the points or the zone discards an input the session accepted.
    if (!problems.isEmpty())
        input.reset();
    if (input) {
        input->points = std::move(points);
        input->outline = m_zoneBox->outline();
        input->settings.zone = *zone;
    }
    if (!input)
        dialogs::error(this, QStringLiteral("Error"),
                       QStringLiteral("Please correct:\n") + problems.join(u'\n')
                           + QStringLiteral("\n\nNumbers take '.' or ',' as the decimal separator and no thousands "
                                            "separator. The cells to correct are marked."));
    return input;
}

bool SiteWindow::calculate()
{
    // A second Calculate while one runs, or while a file is being written, does nothing.
    if (m_calculating || m_work->running())
        return false;
    const std::optional<SiteInput> input = checkedInput();
    if (!input)
        return false;
    // The inputs as typed that this result will be of.
    std::vector<SourceRow> rows = m_model->rows();
    SettingsTexts texts = settingsTexts();
    ChecksTexts checks = checksTexts();
    std::optional<SiteCalculation> done;
    // Set by closeEvent to stop a running calculation.
    m_stopCalculation = false;
    m_work->run(m_calculating, [&] {
        // The previous result stays alive for the run; CalculateSite copies from it the fields of
        // the layers that did not change.
        const std::shared_ptr<const site::CalculatedSite> previous = m_calculated;
        const BusyCursor busy;
        DelayedProgress progress(this, QStringLiteral("Calculate"), QStringLiteral("Calculating the site..."),
                                 QStringLiteral("Cancel"));
        try {
            done = runWhileServing([&] {
                // The callback returning false, on Cancel or when the window closes, makes
                // CalculateSite stop with SiteCancelled.
                return CalculateSite(*input, previous.get(), [&](std::size_t piece, std::size_t pieces) {
                    progress.setProgress(static_cast<qint64>(piece), static_cast<qint64>(pieces));
                    return !progress.cancelled() && !m_stopCalculation.load();
                });
            });
        } catch (const site::SiteCancelled &) {
            statusBar()->showMessage(QStringLiteral("Calculation cancelled"));
        } catch (const site::TooManyReceptors &) {
            dialogs::error(this, QStringLiteral("Error"), TooManyReceptorsMessage(input->settings, DecimalSeparator()));
        } catch (const site::SiteError &error) {
            dialogs::error(this, QStringLiteral("Error"), Sentence(QString::fromStdString(error.what())));
        } catch (const site::SourceFault &fault) {
            dialogs::error(this, QStringLiteral("Error"), Sentence(QString::fromStdString(fault.what())));
        }
    });
    if (!done)
        return false;
    // The result is tied to the rows and settings as they were when Calculate started.
    showResult(*done, std::move(rows), std::move(texts));
    // showResult took the checks as they are now; they are replaced by those the calculation
    // started from.
    m_resultChecks = std::move(checks);
    // An edit made while it ran is not in it.
    updateOutOfDate();
    // showResult dropped the backdrop; it is read again for the new grid.
    showBackdrop(input->settings.backdrop);
    return true;
}

void SiteWindow::showResult(const SiteCalculation &calculation)
{
    showResult(calculation, m_model->rows(), settingsTexts());
}

void SiteWindow::showResult(const SiteCalculation &calculation, std::vector<SourceRow> rows, SettingsTexts settings)
{
    // Replacing the shared pointer leaves any earlier result alive for code that still holds it.
    m_calculated = calculation.site;
    m_resultRows = std::move(rows);
    m_resultSettings = std::move(settings);
    m_resultChecks = checksTexts();
    m_outOfDate = false;
    m_ui->outOfDateBanner->hide();
    m_backdrop.reset();
    m_fieldView->field()->setBackdrop({});
    // The layer shown stays the same one where the site still has it.
    const std::size_t shown = m_fieldView->layer();
    m_fieldView->setSite(m_calculated);
    // A layer index the new site no longer has leaves the view's own choice.
    if (shown < m_calculated->prepared.layers.size())
        m_fieldView->setLayer(shown);
    m_layersComputed = calculation.layersComputed;
    showSummary();
    for (QAction *action : {m_ui->actionSaveField, m_ui->actionSaveIsolines, m_ui->actionSavePicture,
                            m_ui->actionSaveReport, m_ui->actionPrintReport})
        action->setEnabled(true);
    const std::size_t layers = m_calculated->prepared.layers.size();
    // With all layers computed: "Calculated 3 layers". With 1 of 3 computed: "Calculated 1 of 3
    // layers; the others had not changed". A stored result shown on opening reports 0 computed.
    const QString done = calculation.layersComputed == layers
                             ? QStringLiteral("Calculated %1 %2")
                                   .arg(layers)
                                   .arg(layers == 1 ? QStringLiteral("layer") : QStringLiteral("layers"))
                             : QStringLiteral("Calculated %1 of %2 layers; the others had not changed")
                                   .arg(calculation.layersComputed)
                                   .arg(layers);
    statusBar()->showMessage(done);
    log(done);
    // The main window's plausibility findings of every source, as it logs its own.
    const std::vector<site::Source> &sources = m_calculated->prepared.site.sources;
    for (const site::SourceFinding &finding : m_calculated->findings) {
        // Findings graded Warning are logged as warnings, all others as notes.
        log((finding.finding.grade == FindingGrade::Warning ? QStringLiteral("Warning: ") : QStringLiteral("Note: "))
            + QString::fromStdString(site::SourceFindingText(finding, sources)));
    }
    // Said explicitly, so an empty log is not mistaken for checks that did not run.
    if (m_calculated->findings.empty())
        log(QStringLiteral("No input is doubtful: every plausibility check of the sources passed."));
}

void SiteWindow::log(const QString &line)
{
    m_ui->logList->addItem(line);
    m_ui->logList->scrollToBottom();
}

void SiteWindow::forgetResult()
{
    m_calculated.reset();
    m_outOfDate = false;
    m_ui->outOfDateBanner->hide();
    m_backdrop.reset();
    m_fieldView->field()->setBackdrop({});
    // The view is emptied along with the result, and the result's file actions are disabled.
    m_fieldView->setSite(nullptr);
    m_layersComputed = 0;
    showSummary();
    for (QAction *action : {m_ui->actionSaveField, m_ui->actionSaveIsolines, m_ui->actionSavePicture,
                            m_ui->actionSaveReport, m_ui->actionPrintReport})
        action->setEnabled(false);
}

void SiteWindow::showSummary()
{
    // No result: the summary is empty.
    if (!m_calculated) {
        m_ui->summaryText->clear();
        return;
    }
    // The summary of the layer the view shows, typeset with the locale's decimal separator.
    m_ui->summaryText->setPlainText(
        QString::fromStdString(TypesetSummary(SummaryText(*m_calculated, m_fieldView->layer()), DecimalSeparator())));
}

QString SiteWindow::summary() const
{
    // The text as shown, units and separator typeset.
    return m_ui->summaryText->toPlainText();
}

QStringList SiteWindow::logLines() const
{
    QStringList lines;
    for (int row = 0; row < m_ui->logList->count(); ++row)
        lines << m_ui->logList->item(row)->text();
    return lines;
}

// ---- The results' files -------------------------------------------------------------

void SiteWindow::saveResult(ResultFile kind, const site::SiteReportDetails &details)
{
    // Nothing to write without a result, or while other work runs.
    if (!m_calculated || m_work->running())
        return;
    // The default suffix is the first of the kind's suffixes, or empty when it has none.
    const ResultFileRequest asked = RequestOf(kind, *m_calculated);
    dialogs::SaveFileRequest request;
    request.title = asked.title;
    request.directory = m_session.dialogFolder();
    request.proposedName = asked.proposedName;
    request.filters = asked.filters;
    request.filterSuffixes = asked.suffixes;
    request.defaultSuffix = asked.suffixes.value(0);
    const std::optional<dialogs::SaveFileChoice> chosen = dialogs::saveFile(this, request);
    if (!chosen)
        return;
    // The folder is remembered as soon as a file is chosen, even if writing fails.
    m_session.rememberFolderOf(chosen->path);
    const QString path = CompletedPath(kind, chosen->path);
    // Every file that exists is replaced only on Yes.
    for (const QString &file : FilesOf(kind, *m_calculated, path)) {
        if (QFileInfo::exists(file) && !confirmReplace(this, file))
            return;
    }
    // The writing uses these copies of the result and the backdrop, taken before the work starts.
    const std::shared_ptr<const site::CalculatedSite> result = m_calculated;
    // The picture and the report show the field as the view does.
    const bool shades = m_fieldView->field()->shadesShown();
    const std::shared_ptr<const site::Backdrop> backdrop = m_backdrop;
    m_work->run(m_writing, [&] {
        const BusyCursor busy;
        const DelayedProgress progress(this, QStringLiteral("Save"),
                                       QStringLiteral("Writing the ") + NameOf(kind) + u"...");
        try {
            runWhileServing([&] { WriteResultFile(kind, *result, path, details, shades, backdrop.get()); });
        } catch (const std::exception &error) {
            // An error is shown and the status line keeps its earlier text.
            dialogs::error(this, QStringLiteral("Error"), QString::fromStdString(error.what()));
            return;
        }
        statusBar()->showMessage(SavedMessage(kind, *result, path));
    });
}

void SiteWindow::saveField()
{
    saveResult(ResultFile::Field);
}

void SiteWindow::saveIsolines()
{
    saveResult(ResultFile::Isolines);
}

void SiteWindow::savePicture()
{
    saveResult(ResultFile::Picture);
}

void SiteWindow::chooseBackdrop()
{
    const std::optional<QString> chosen = dialogs::openFile(this, QStringLiteral("Backdrop"), m_session.dialogFolder(),
                                                            {QStringLiteral("All files (*)")});
    if (!chosen)
        return;
    // setText emits no textEdited, so the change is marked here; the backdrop is read at the next
    // calculation.
    m_ui->backdropEdit->setText(*chosen);
    markModified();
}

void SiteWindow::showBackdrop(const std::string &stored)
{
    // The backdrop is fitted to the result's grid and placement, so without a result it waits.
    if (!m_calculated || stored.empty())
        return;
    // A relative path starts at the site file's folder, as the batch tool takes it.
    const QString path =
        QDir(QFileInfo(m_session.sitePath()).absolutePath()).absoluteFilePath(QString::fromStdString(stored));
    auto backdrop = std::make_shared<site::Backdrop>();
    QImage faded;
    try {
        runWhileServing([&] {
            *backdrop =
                site::ReadSiteBackdrop(path.toStdString(), m_calculated->prepared.grid, m_calculated->placement);
            // The image is faded within the same work, so a backdrop that cannot be read leaves
            // both unset.
            faded = site::FadedBackdrop(*backdrop);
        });
    } catch (const std::exception &error) {
        // A backdrop that cannot be read only costs the picture: the result stays, and the reason
        // goes to the status line.
        statusBar()->showMessage(QString::fromStdString(error.what()));
        return;
    }
    m_backdrop = std::move(backdrop);
    m_fieldView->field()->setBackdrop(faded);
}

std::optional<site::SiteReportDetails> SiteWindow::describeReport()
{
    const std::optional<CaseDescription> about = report::DescribeSiteReport(this);
    // Cancelling the report's description cancels the report.
    if (!about)
        return std::nullopt;
    return site::SiteReportDetails{*about, DecimalSeparator()};
}

bool SiteWindow::reportOfShownResultWanted()
{
    // A report goes to an authority: one of a result the inputs no longer give is written
    // or printed only when the user says so.
    return !m_outOfDate
           || dialogs::confirm(this, QStringLiteral("The result is out of date: the inputs have changed since it was "
                                                    "calculated. Write the report of the result shown all the same?"))
                  == dialogs::Answer::Yes;
}

void SiteWindow::saveReport()
{
    if (!m_calculated || m_work->running() || !reportOfShownResultWanted())
        return;
    if (const std::optional<site::SiteReportDetails> details = describeReport())
        saveResult(ResultFile::Report, *details);
}

void SiteWindow::printReport()
{
    if (!m_calculated || m_work->running() || !reportOfShownResultWanted())
        return;
    const std::optional<site::SiteReportDetails> details = describeReport();
    if (!details)
        return;
    // The report is painted for a high-resolution printer.
    QPrinter printer(QPrinter::HighResolution);
    if (!dialogs::choosePrinter(this, printer, QStringLiteral("Print the site report")))
        return;
    report::SetUpReportPrinter(printer, site::SiteReportTitle(*details));
    // The printer's name, or the file printed to, for the messages that follow.
    const QString target =
        printer.outputFileName().isEmpty() ? printer.printerName() : QDir::toNativeSeparators(printer.outputFileName());
    const std::shared_ptr<const site::CalculatedSite> result = m_calculated;
    const bool shades = m_fieldView->field()->shadesShown();
    const std::shared_ptr<const site::Backdrop> backdrop = m_backdrop;
    m_work->run(m_writing, [&] {
        const BusyCursor busy;
        DelayedProgress progress(this, QStringLiteral("Print"), QStringLiteral("Printing the site report..."));
        try {
            runWhileServing([&] {
                // The run's field, shaded and with the backdrop as the view shows it; painting
                // reports pages done to the progress dialog.
                site::PaintSiteReport(printer, result->run(shades, backdrop.get()), *details,
                                      [&progress](int painted, int total) { progress.setProgress(painted, total); });
            });
            // A job that failed without throwing is turned into an error, so it is aborted and
            // reported like the others.
            if (printer.printerState() == QPrinter::Error)
                throw std::runtime_error("the print job failed");
        } catch (const std::exception &error) {
            printer.abort();
            dialogs::error(this, QStringLiteral("Error"),
                           QStringLiteral("Cannot print on %1: %2").arg(target, QString::fromLocal8Bit(error.what())));
            return;
        }
        statusBar()->showMessage(QStringLiteral("Printed the site report on ") + target);
    });
}

void SiteWindow::saveContributions()
{
    const QString csv = m_fieldView->contributionsCsv();
    // The contributions exist only at a point clicked in the field; until then the CSV is empty.
    if (csv.isEmpty()) {
        dialogs::message(this, QStringLiteral("Contributions"),
                         QStringLiteral("Click the field first: the contributions are those at the point clicked."),
                         dialogs::Icon::Information);
        return;
    }
    dialogs::SaveFileRequest request;
    request.title = QStringLiteral("Save the contributions");
    request.directory = m_session.dialogFolder();
    request.proposedName = QStringLiteral("contributions");
    request.filters = {Text(site::contributionsFileFilter())};
    const site::SourcesFormatInfo &format = site::sourcesFormatInfo(site::ContributionsFormat);
    request.filterSuffixes = {QString::fromLatin1(formats::DefaultSuffix(format))};
    request.defaultSuffix = request.filterSuffixes.front();
    const std::optional<dialogs::SaveFileChoice> chosen = dialogs::saveFile(this, request);
    if (!chosen)
        return;
    m_session.rememberFolderOf(chosen->path);
    QString path = chosen->path;
    // A name without the contributions format's extension gets its first extension.
    if (!site::HasSourcesExtension(path.toStdString(), site::ContributionsFormat))
        path += QString::fromLatin1(format.extensions.front());
    if (QFileInfo::exists(path) && !confirmReplace(this, path))
        return;
    try {
        // Written atomically, so a failed write leaves an existing file unchanged.
        writeFileAtomically(path, csv.toUtf8());
    } catch (const std::exception &error) {
        dialogs::error(this, QStringLiteral("Error"), QString::fromLocal8Bit(error.what()));
        return;
    }
    statusBar()->showMessage(QStringLiteral("Saved the contributions as ") + QDir::toNativeSeparators(path));
}

// ---- The site file ------------------------------------------------------------------

QString ExampleSitePath()
{
    // Installed with the program's data, and laid out alike in the build tree: the data
    // folder beside the program's own folder.
    const QDir program(QCoreApplication::applicationDirPath());
    // cleanPath removes the "..", giving the data folder beside the program's folder.
    return QDir::cleanPath(program.filePath(QStringLiteral("../") + QStringLiteral(TALVEX_DATA_DIR)
                                            + QStringLiteral("/talvex/example-site.gpkg")));
}

bool SiteWindow::mayDropChanges()
{
    if (!m_session.modified())
        return true;
    // Yes goes on only when the save succeeded, so cancelling its dialog keeps the site; No drops
    // the changes; any other answer keeps them.
    switch (dialogs::askToSave(this, m_session.changesQuestion())) {
    case dialogs::Answer::Yes:
        return saveSite();
    case dialogs::Answer::No:
        return true;
    default:
        return false;
    }
}

void SiteWindow::showDocument(const site::SiteDocument &document)
{
    const char separator = DecimalSeparator();
    std::vector<SourceRow> rows;
    // Numbers are written with the locale's decimal separator, as the table shows them.
    for (const site::Source &source : document.sources)
        rows.push_back(SourcesTableModel::rowOf(source, separator));
    m_model->setRows(std::move(rows));
    setSettings(document.settings);
    m_pointsPanel->setPoints(document.points);
    m_zoneBox->setOutline(document.outline);
    // The last site's result is dropped with it.
    forgetResult();
    // Another site: nothing of the last one is undone into it.
    m_undo->clear();
}

void SiteWindow::newSite()
{
    if (!mayDropChanges())
        return;
    // The session is reset after the widgets are filled, so any modified mark set while filling
    // them is overwritten; markSaved then makes the empty site the clean point.
    showDocument(site::SiteDocument{});
    m_session.startNew();
    markSaved();
    showTitle();
    statusBar()->showMessage(QStringLiteral("New site: add its sources, or import them."));
}

bool SiteWindow::openSiteFile(const QString &path)
{
    site::SiteDocument document;
    // A read error keeps the current site as it is.
    if (!runFileWork([&, file = path.toStdString()] { document = site::ReadSiteDocument(file); }))
        return false;
    showDocument(document);
    // IsSiteFile decides whether Save may write this file again or the site counts as imported.
    m_session.opened(document, path, site::IsSiteFile(path.toStdString()));
    markSaved();
    showTitle();
    // Remembered as the last site whether it was a site file or another file.
    RememberedSettings().setLastSite(path);
    offerLastSite(false);
    QString message = QStringLiteral("Opened %1: %2 sources in %3")
                          .arg(QDir::toNativeSeparators(path))
                          .arg(document.sources.size())
                          .arg(QString::fromStdString(m_session.systemName()))
                      + LayerNoteText(document.layerNote);
    // Only a document with stored results tries to show them; without any the status says nothing
    // of a field.
    if (!document.results.empty())
        message += showStoredResult(document) ? QStringLiteral("; its field as it was saved")
                                              : QStringLiteral("; its saved field no longer matches its inputs: "
                                                               "calculate it again");
    statusBar()->showMessage(message);
    return true;
}

bool SiteWindow::showStoredResult(const site::SiteDocument &document)
{
    // Preparing the site gives the layers, wind and grid the inputs give now; the stored
    // fields are shown only where every layer's were calculated from those.
    std::shared_ptr<site::CalculatedSite> stored;
    try {
        runWhileServing([&] {
            auto calculated = std::make_shared<site::CalculatedSite>();
            // Prepared without progress, since a preparation's work is done here to compare with
            // the stored fields only.
            calculated->prepared = site::PrepareSite(document.sources, document.settings);
            std::optional<std::vector<site::LayerField>> fields =
                site::MatchingFields(document.results, calculated->prepared);
            // Stored fields that do not match what the inputs give now leave `stored` empty, and
            // nothing is shown.
            if (!fields)
                return;
            const site::PreparedSite &p = calculated->prepared;
            calculated->fields = std::move(*fields);
            for (std::size_t k = 0; k < p.layers.size(); ++k)
                calculated->summaries.push_back(
                    site::SummaryOf(p.site, p.layers[k], calculated->fields[k], p.wind, p.grid));
            calculated->placement = site::FieldPlacement{document.systemWkt};
            // openSiteFile has already passed the document to the session, so this is the
            // document's system name.
            calculated->systemName = m_session.systemName();
            calculated->levels = document.settings.levels;
            stored = std::move(calculated);
        });
    } catch (const std::exception &) {
        // A site that cannot be prepared says why when it is calculated.
        return false;
    }
    // No error but no match either: the site must be calculated again.
    if (!stored)
        return false;
    // Shown as a result in which no layer was computed.
    showResult(SiteCalculation{stored, 0});
    showBackdrop(document.settings.backdrop);
    return true;
}

void SiteWindow::openSite()
{
    if (!mayDropChanges())
        return;
    const QString remembered = RememberedSettings().lastSite();
    // The dialog starts at the last site's file when one is remembered, else in the last folder.
    const std::optional<QString> path = dialogs::openFile(
        this, QStringLiteral("Open site"), remembered.isEmpty() ? m_session.lastFolder() : remembered, SiteFilters);
    if (path)
        openSiteFile(*path);
}

void SiteWindow::openExampleSite()
{
    const QString path = ExampleSitePath();
    // A missing example is reported before the user is asked about changes that would then be kept
    // anyway.
    if (!QFileInfo::exists(path)) {
        dialogs::error(this, QStringLiteral("Error"),
                       QStringLiteral("The example site is not installed; looked for ")
                           + QDir::toNativeSeparators(path));
        return;
    }
    if (!mayDropChanges())
        return;
    // Opened as a new site: saving it asks for a file of the user's own.
    if (openSiteFile(path)) {
        // Run only when the example opened: the session then forgets its path, so saving asks for
        // a file of the user's own.
        m_session.openedAsExample();
        // The clean point is set again, for the session the example turned into.
        markSaved();
        showTitle();
    }
}

std::optional<site::SiteDocument> SiteWindow::checkedDocument()
{
    const std::optional<SiteInput> input = checkedInput();
    if (!input)
        return std::nullopt;
    return SiteSession::documentOf(*input);
}

bool SiteWindow::writeSiteFile(const QString &path)
{
    // An input that fails its checks is reported by checkedInput and nothing is written.
    std::optional<site::SiteDocument> document = checkedDocument();
    if (!document)
        return false;
    // The last result goes with the site, with what it was calculated from: opened again,
    // the site shows it where its inputs are still those.
    if (m_calculated)
        document->results = site::StoredResultsOf(m_calculated->prepared, m_calculated->fields);
    if (!runFileWork([&, file = path.toStdString()] { site::WriteSiteDocument(file, *document); }))
        return false;
    // The session records the file only after it was written.
    m_session.saved(path);
    markSaved();
    RememberedSettings().setLastSite(path);
    offerLastSite(false);
    showTitle();
    statusBar()->showMessage(QStringLiteral("Saved the site as ") + QDir::toNativeSeparators(path));
    return true;
}

bool SiteWindow::saveSite()
{
    // A site never saved, or one imported from another file, goes through Save As.
    if (m_session.sitePath().isEmpty())
        return saveSiteAs();
    return writeSiteFile(m_session.sitePath());
}

bool SiteWindow::saveSiteAs()
{
    const SaveProposal proposal = m_session.saveProposal();
    dialogs::SaveFileRequest request;
    request.title = QStringLiteral("Save site");
    request.directory = proposal.directory;
    request.proposedName = proposal.name;
    request.filters = {SiteFilters.front()};
    // The default suffix is the extension without its first character.
    request.defaultSuffix = QString::fromLatin1(site::siteFileExtension()).mid(1);
    const std::optional<dialogs::SaveFileChoice> chosen = dialogs::saveFile(this, request);
    if (!chosen)
        return false;
    const QString path = CompletedSitePath(chosen->path);
    // Writing over the current site file needs no confirmation; any other existing file does.
    if (path != m_session.sitePath() && QFileInfo::exists(path) && !confirmReplace(this, path))
        return false;
    return writeSiteFile(path);
}

void SiteWindow::exportSources()
{
    const std::optional<site::SiteDocument> document = checkedDocument();
    if (!document)
        return;
    dialogs::SaveFileRequest request;
    request.title = QStringLiteral("Export sources");
    request.directory = m_session.dialogFolder();
    request.proposedName = QStringLiteral("sources");
    // Filters and suffixes come from ExportedSourcesFormats in its order, so the dialog's filter
    // number points into the same list CompletedExportPath reads.
    std::tie(request.filters, request.filterSuffixes) =
        FiltersOf(ExportedSourcesFormats(),
                  [](const site::SourcesFormatInfo &info) { return site::sourcesFileFilter(info.format); });
    request.defaultSuffix = request.filterSuffixes.front();
    const std::optional<dialogs::SaveFileChoice> chosen = dialogs::saveFile(this, request);
    if (!chosen)
        return;
    const QString path = CompletedExportPath(chosen->path, chosen->selectedFilter);
    if (QFileInfo::exists(path) && !confirmReplace(this, path))
        return;
    // Only a checked document is exported, with every problem reported first.
    if (!runFileWork([&, file = path.toStdString()] { site::ExportSources(file, *document); }))
        return;
    // The folder is remembered only after the export succeeded.
    m_session.rememberFolderOf(path);
    statusBar()->showMessage(
        QStringLiteral("Exported %1 sources to %2").arg(document->sources.size()).arg(QDir::toNativeSeparators(path)));
}

bool SiteWindow::runFileWork(const std::function<void()> &work)
{
    try {
        const BusyCursor busy;
        runWhileServing(work);
    } catch (const site::SiteError &error) {
        // Only the site library's errors are caught here and shown as a sentence; any other
        // exception passes to the caller.
        dialogs::error(this, QStringLiteral("Error"), Sentence(QString::fromStdString(error.what())));
        return false;
    }
    return true;
}

// ---- Close --------------------------------------------------------------------------

void SiteWindow::closeEvent(QCloseEvent *event)
{
    // A calculation would be thrown away: it is stopped, on Yes, rather than waited for.
    if (m_calculating
        && dialogs::confirm(this, QStringLiteral("A calculation is running. Stop it and close?"))
               != dialogs::Answer::Yes) {
        // No: the calculation goes on and the window stays open.
        event->ignore();
        return;
    }
    if (m_calculating)
        m_stopCalculation = true;
    // Work in progress is finished first (a stopped calculation ends at its next tile);
    // the window then closes.
    if (m_work->holdClose()) {
        event->ignore();
        return;
    }
    // After the work ends, unsaved changes may still keep the window open.
    if (!mayDropChanges()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace talvex::sitewindow
