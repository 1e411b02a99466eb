#include "sitewindow/sitewindow.h"
#include "ui_sitewindow.h"

#include "platform/dialogs/dialogs.h"
#include "platform/inputkeys/inputkeys.h"
#include "platform/locale/numberseparators.h"
#include "platform/longwork/longwork.h"
#include "platform/longwork/windowwork.h"
#include "projects/rememberedsettings.h"
#include "report/reportdetailsdialog.h"
#include "report/reportdocument.h"
#include "site/sitedocument.h"
#include "site/siteformats.h"
#include "site/sitereader.h"
#include "siteview/sitefieldcanvas.h"
#include "siteview/sitefieldview.h"
#include "sitewindow/dialogfilters.h"
#include "sitewindow/sourcestablemodel.h"

#include <QCloseEvent>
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

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace talvex::sitewindow {
namespace {

// The cells of the sources table are edited under the main window's key rules: the
// numbers take only digits, the separators and Backspace (a position its minus sign too);
// the name and the substance take any text.
class CellKeyFilter : public QObject
{
public:
    CellKeyFilter(bool position, QObject *parent)
        : QObject(parent)
        , m_position(position)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (m_position && key->text() == QStringLiteral("-"))
                return false;
            // Enter ends the edit as in any table; the other keys follow the rules.
            return ClassifyInputKey(*key) == InputKeyVerdict::Discard;
        }
        if (event->type() == QEvent::InputMethod) {
            const QString text = static_cast<QInputMethodEvent *>(event)->commitString();
            QString rest = text;
            if (m_position)
                rest.remove(QLatin1Char('-'));
            return !IsTypableInputText(rest);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_position;
};

class SourceCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        const int column = index.column();
        if (SourcesTableModel::isStackColumn(column) || SourcesTableModel::isPositionColumn(column))
            editor->installEventFilter(new CellKeyFilter(SourcesTableModel::isPositionColumn(column), editor));
        return editor;
    }
};

QString Text(const std::string &text)
{
    return QString::fromStdString(text);
}

// The site file: a GeoPackage; any vector file the site reader reads opens too.
const QStringList SiteFilters = {Text(site::siteFileFilter()), Text(site::sourcesFilesFilter()),
                                 QString::fromLatin1(formats::AllFilesFilter)};

} // namespace

SiteWindow::SiteWindow(CurrentInputs inputs, QWidget *parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::SiteWindow>())
    , m_work(std::make_unique<WindowWork>(this, [this] { close(); }))
    , m_inputs(std::move(inputs))
{
    m_ui->setupUi(this);
    setUpWindow();
    connectCommands();
    setSettings(site::SiteSettings{});
    m_session.setModified(false);
    showTitle();
}

SiteWindow::~SiteWindow() = default;

void SiteWindow::setUpWindow()
{
    setWindowFlag(Qt::Window);
    m_model = new SourcesTableModel(this);
    QTableView *table = m_ui->sourcesTable;
    table->setModel(m_model);
    table->setItemDelegate(new SourceCellDelegate(table));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                           | QAbstractItemView::AnyKeyPressed);
    table->horizontalHeader()->setDefaultSectionSize(64);
    table->setColumnWidth(static_cast<int>(SourceColumn::Name), 110);
    table->setColumnWidth(static_cast<int>(SourceColumn::Substance), 80);
    table->setColumnWidth(static_cast<int>(SourceColumn::X), 90);
    table->setColumnWidth(static_cast<int>(SourceColumn::Y), 90);
    table->verticalHeader()->setDefaultSectionSize(22);

    // Delete and Insert act on the table's rows while the table has the focus and no
    // cell is being edited (an open editor takes the keys first).
    m_ui->actionDeleteSource->setShortcut(QKeySequence::Delete);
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

    const char separator = DecimalSeparator();
    m_ui->listNote->setText(
        QStringLiteral("Values of a list are separated by blanks or '%1'.").arg(ListSeparator(separator)));
    m_ui->levelsNote->setText(m_ui->levelsNote->text() + QStringLiteral(" Default: ")
                              + ListText(site::DefaultLevels(), separator) + QLatin1Char('.'));

    m_fieldView = new siteview::SiteFieldView(m_ui->fieldViewArea);
    m_fieldView->setObjectName(QStringLiteral("fieldView"));
    m_ui->fieldViewLayout->addWidget(m_fieldView);

    QFont fixed(QStringLiteral("monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    m_ui->summaryText->setFont(fixed);
    // Most of a screen, the field a little wider than the table.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        resize(std::max(width(), area.width() * 9 / 10), std::max(height(), area.height() * 9 / 10));
    }
    m_ui->splitter->setStretchFactor(0, 4);
    m_ui->splitter->setStretchFactor(1, 5);
    m_ui->splitter->setSizes({width() * 4 / 9, width() * 5 / 9});
}

void SiteWindow::connectCommands()
{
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
    connect(m_ui->actionCalculate, &QAction::triggered, this, &SiteWindow::calculate);
    connect(m_ui->calculateButton, &QPushButton::clicked, this, &SiteWindow::calculate);
    connect(m_ui->actionSaveField, &QAction::triggered, this, &SiteWindow::saveField);
    connect(m_ui->actionSaveIsolines, &QAction::triggered, this, &SiteWindow::saveIsolines);
    connect(m_ui->actionSavePicture, &QAction::triggered, this, &SiteWindow::savePicture);
    connect(m_ui->actionSaveReport, &QAction::triggered, this, &SiteWindow::saveReport);
    connect(m_ui->actionPrintReport, &QAction::triggered, this, &SiteWindow::printReport);
    connect(m_ui->actionClose, &QAction::triggered, this, &QWidget::close);
    connect(m_ui->actionNew, &QAction::triggered, this, &SiteWindow::newSite);
    connect(m_ui->actionOpen, &QAction::triggered, this, &SiteWindow::openSite);
    connect(m_ui->actionOpenExample, &QAction::triggered, this, &SiteWindow::openExampleSite);
    connect(m_ui->actionSave, &QAction::triggered, this, &SiteWindow::saveSite);
    connect(m_ui->actionSaveAs, &QAction::triggered, this, &SiteWindow::saveSiteAs);
    connect(m_ui->actionExport, &QAction::triggered, this, &SiteWindow::exportSources);

    // Every edit of the sources or the settings makes the site modified.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
        markModified();
        refreshSubstances();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        markModified();
        refreshSubstances();
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        markModified();
        refreshSubstances();
    });
    connect(m_ui->substancesTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == 2) {
            m_backgrounds[m_ui->substancesTable->item(item->row(), 0)->text()] = item->text();
            markModified();
        }
    });
    connect(m_ui->groupsTable, &QTableWidget::itemChanged, this, [this] { markModified(); });
    connect(m_ui->addGroupButton, &QPushButton::clicked, this, [this] {
        addGroupRow({}, {});
        m_ui->groupsTable->editItem(m_ui->groupsTable->item(m_ui->groupsTable->rowCount() - 1, 0));
    });
    connect(m_ui->deleteGroupButton, &QPushButton::clicked, this, [this] {
        const int row = m_ui->groupsTable->currentRow();
        if (row >= 0) {
            m_ui->groupsTable->removeRow(row);
            markModified();
        }
    });
    for (QLineEdit *edit :
         {m_ui->xMinEdit, m_ui->yMinEdit, m_ui->xMaxEdit, m_ui->yMaxEdit, m_ui->stepEdit, m_ui->directionStepEdit,
          m_ui->directionsEdit, m_ui->speedsEdit, m_ui->uStarEdit, m_ui->levelsEdit, m_ui->backdropEdit})
        connect(edit, &QLineEdit::textEdited, this, &SiteWindow::markModified);
    connect(m_ui->backdropBrowse, &QPushButton::clicked, this, &SiteWindow::chooseBackdrop);
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{
             m_ui->extentGiven, m_ui->stepGiven, m_ui->directionsEvery, m_ui->directionsListed})
        connect(button, &QAbstractButton::toggled, this, &SiteWindow::markModified);
    // The list is read only with its rule.
    connect(m_ui->speedRuleBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_ui->speedsEdit->setEnabled(index == static_cast<int>(site::SpeedRule::List));
        markModified();
    });
}

void SiteWindow::markModified()
{
    m_session.setModified(true);
    setWindowModified(true);
}

void SiteWindow::showTitle()
{
    setWindowTitle(m_session.title());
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
    const int at = current.isValid() ? current.row() + 1 : m_model->rowCount();
    m_model->insertSourceRow(at, NewSourceRow(m_model->rowCount()));
    m_ui->sourcesTable->setCurrentIndex(m_model->index(at, static_cast<int>(SourceColumn::Name)));
    m_ui->sourcesTable->edit(m_ui->sourcesTable->currentIndex());
}

std::vector<int> SiteWindow::chosenRows(const QModelIndexList &selected) const
{
    std::vector<int> rows;
    for (const QModelIndex &index : selected)
        rows.push_back(index.row());
    if (rows.empty() && m_ui->sourcesTable->currentIndex().isValid())
        rows.push_back(m_ui->sourcesTable->currentIndex().row());
    return rows;
}

void SiteWindow::duplicateSources()
{
    m_model->duplicateSourceRows(chosenRows(m_ui->sourcesTable->selectionModel()->selectedRows()));
}

void SiteWindow::deleteSources()
{
    m_model->removeSourceRows(chosenRows(m_ui->sourcesTable->selectionModel()->selectedIndexes()));
}

void SiteWindow::addCurrentStack()
{
    const char separator = DecimalSeparator();
    QStringList problems;
    const std::optional<site::Source> source = SourceOfInputs(m_inputs(), m_model->rowCount(), separator, problems);
    if (!source) {
        dialogs::error(this, QStringLiteral("Error"),
                       QStringLiteral("The main window's inputs cannot make a source:\n") + problems.join(u'\n'));
        return;
    }
    m_model->insertSourceRow(m_model->rowCount(), SourcesTableModel::rowOf(*source, separator));
    m_ui->tabs->setCurrentWidget(m_ui->sourcesTab);
    m_ui->sourcesTable->setCurrentIndex(m_model->index(m_model->rowCount() - 1, 0));
}

void SiteWindow::importSources()
{
    const std::optional<QString> path =
        dialogs::openFile(this, QStringLiteral("Import sources"), m_session.lastFolder(),
                          {Text(site::sourcesFilesFilter()), QString::fromLatin1(formats::AllFilesFilter)});
    if (!path)
        return;
    m_session.rememberFolderOf(*path);
    site::SiteSources read;
    if (!runFileWork([&, file = path->toStdString()] { read = site::ReadSiteSources(file); }))
        return;
    if (const std::optional<QString> problem = m_session.importProblem(read, *path, m_model->rowCount())) {
        dialogs::error(this, QStringLiteral("Error"), *problem);
        return;
    }
    m_session.imported(read);
    const char separator = DecimalSeparator();
    for (const site::Source &source : read.sources)
        m_model->insertSourceRow(m_model->rowCount(), SourcesTableModel::rowOf(source, separator));
    statusBar()->showMessage(QStringLiteral("Imported %1 sources from %2 (%3)")
                                 .arg(read.sources.size())
                                 .arg(QDir::toNativeSeparators(*path), QString::fromStdString(m_session.systemName())));
}

// ---- Settings -----------------------------------------------------------------------

void SiteWindow::refreshSubstances()
{
    QTableWidget *table = m_ui->substancesTable;
    const QSignalBlocker quiet(table);
    table->setRowCount(0);
    for (const SubstanceRow &row : SubstancesOf(m_model->rows())) {
        const int at = table->rowCount();
        table->insertRow(at);
        auto *name = new QTableWidgetItem(row.substance);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        auto *mac = new QTableWidgetItem(row.mac);
        mac->setFlags(mac->flags() & ~Qt::ItemIsEditable);
        table->setItem(at, 0, name);
        table->setItem(at, 1, mac);
        const auto background = m_backgrounds.find(row.substance);
        table->setItem(at, 2, new QTableWidgetItem(background == m_backgrounds.end() ? QString() : background->second));
    }
}

void SiteWindow::addGroupRow(const QString &name, const QString &substances)
{
    QTableWidget *table = m_ui->groupsTable;
    const QSignalBlocker quiet(table);
    const int at = table->rowCount();
    table->insertRow(at);
    table->setItem(at, 0, new QTableWidgetItem(name));
    table->setItem(at, 1, new QTableWidgetItem(substances));
}

SettingsTexts SiteWindow::settingsTexts() const
{
    SettingsTexts texts;
    texts.backgrounds = m_backgrounds;
    const QTableWidget *groups = m_ui->groupsTable;
    const auto cell = [groups](int row, int column) {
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
    texts.speedRule = static_cast<site::SpeedRule>(m_ui->speedRuleBox->currentIndex());
    texts.speeds = m_ui->speedsEdit->text();
    texts.uStar = m_ui->uStarEdit->text();
    texts.levels = m_ui->levelsEdit->text();
    texts.backdrop = m_ui->backdropEdit->text();
    return texts;
}

std::optional<site::SiteSettings> SiteWindow::settings(QStringList &problems) const
{
    return SettingsOf(settingsTexts(), SubstancesOf(m_model->rows()), DecimalSeparator(), problems);
}

void SiteWindow::setSettings(const site::SiteSettings &settings)
{
    const SettingsTexts texts = TextsOf(settings, DecimalSeparator());
    m_backgrounds = texts.backgrounds;
    refreshSubstances();

    m_ui->groupsTable->setRowCount(0);
    for (const GroupTexts &group : texts.groups)
        addGroupRow(group.name, group.substances);

    const QSignalBlocker e(m_ui->extentGiven), s(m_ui->stepGiven), d1(m_ui->directionsEvery),
        d2(m_ui->directionsListed), u(m_ui->speedRuleBox);
    m_ui->extentGiven->setChecked(texts.extentGiven);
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
        m_ui->sourcesTable->setCurrentIndex({});
        m_ui->sourcesTable->setCurrentIndex(current);
    }
    QStringList problems;
    std::optional<SiteInput> input = m_session.input(*m_model, settingsTexts(), DecimalSeparator(), problems);
    if (!input)
        dialogs::error(this, QStringLiteral("Error"), QStringLiteral("Please correct:\n") + problems.join(u'\n'));
    return input;
}

bool SiteWindow::calculate()
{
    if (m_calculating || m_work->running())
        return false;
    const std::optional<SiteInput> input = checkedInput();
    if (!input)
        return false;
    std::optional<SiteCalculation> done;
    m_work->run(m_calculating, [&] {
        const std::shared_ptr<const site::CalculatedSite> previous = m_calculated;
        const BusyCursor busy;
        DelayedProgress progress(this, QStringLiteral("Calculate"), QStringLiteral("Calculating the site..."),
                                 QStringLiteral("Cancel"));
        try {
            done = runWhileServing([&] {
                return CalculateSite(*input, previous.get(), [&](std::size_t piece, std::size_t pieces) {
                    progress.setProgress(static_cast<qint64>(piece), static_cast<qint64>(pieces));
                    return !progress.cancelled();
                });
            });
        } catch (const site::SiteCancelled &) {
            statusBar()->showMessage(QStringLiteral("Calculation cancelled"));
        } catch (const site::TooManyReceptors &) {
            dialogs::error(this, QStringLiteral("Error"), TooManyReceptorsMessage(input->settings, DecimalSeparator()));
        } catch (const site::SiteError &error) {
            dialogs::error(this, QStringLiteral("Error"), QString::fromStdString(error.what()) + QLatin1Char('.'));
        } catch (const site::SourceFault &fault) {
            dialogs::error(this, QStringLiteral("Error"), QString::fromStdString(fault.what()) + QLatin1Char('.'));
        }
    });
    if (!done)
        return false;
    showResult(*done);
    showBackdrop(input->settings.backdrop);
    return true;
}

void SiteWindow::showResult(const SiteCalculation &calculation)
{
    m_calculated = calculation.site;
    m_backdrop.reset();
    m_fieldView->field()->setBackdrop({});
    // The layer shown stays the same one where the site still has it.
    const std::size_t shown = m_fieldView->layer();
    m_fieldView->setSite(m_calculated);
    if (shown < m_calculated->prepared.layers.size())
        m_fieldView->setLayer(shown);
    m_layersComputed = calculation.layersComputed;
    showSummary();
    for (QAction *action : {m_ui->actionSaveField, m_ui->actionSaveIsolines, m_ui->actionSavePicture,
                            m_ui->actionSaveReport, m_ui->actionPrintReport})
        action->setEnabled(true);
    const std::size_t layers = m_calculated->prepared.layers.size();
    statusBar()->showMessage(calculation.layersComputed == layers
                                 ? QStringLiteral("Calculated %1 layers").arg(layers)
                                 : QStringLiteral("Calculated %1 of %2 layers; the others had not changed")
                                       .arg(calculation.layersComputed)
                                       .arg(layers));
}

void SiteWindow::forgetResult()
{
    m_calculated.reset();
    m_backdrop.reset();
    m_fieldView->field()->setBackdrop({});
    m_fieldView->setSite(nullptr);
    m_layersComputed = 0;
    showSummary();
    for (QAction *action : {m_ui->actionSaveField, m_ui->actionSaveIsolines, m_ui->actionSavePicture,
                            m_ui->actionSaveReport, m_ui->actionPrintReport})
        action->setEnabled(false);
}

void SiteWindow::showSummary()
{
    if (!m_calculated) {
        m_ui->summaryText->clear();
        return;
    }
    m_ui->summaryText->setPlainText(QString::fromStdString(SummaryText(*m_calculated, m_fieldView->layer())));
}

QString SiteWindow::summary() const
{
    return m_ui->summaryText->toPlainText();
}

// ---- The results' files -------------------------------------------------------------

void SiteWindow::saveResult(ResultFile kind, const site::SiteReportDetails &details)
{
    if (!m_calculated || m_work->running())
        return;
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
    m_session.rememberFolderOf(chosen->path);
    const QString path = CompletedPath(kind, chosen->path);
    // Every file that exists is replaced only on Yes.
    for (const QString &file : FilesOf(kind, *m_calculated, path)) {
        if (QFileInfo::exists(file) && !confirmReplace(this, file))
            return;
    }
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
    m_ui->backdropEdit->setText(*chosen);
    markModified();
}

void SiteWindow::showBackdrop(const std::string &stored)
{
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
            faded = site::FadedBackdrop(*backdrop);
        });
    } catch (const std::exception &error) {
        statusBar()->showMessage(QString::fromStdString(error.what()));
        return;
    }
    m_backdrop = std::move(backdrop);
    m_fieldView->field()->setBackdrop(faded);
}

std::optional<site::SiteReportDetails> SiteWindow::describeReport()
{
    const std::optional<CaseDescription> about = report::DescribeSiteReport(this);
    if (!about)
        return std::nullopt;
    return site::SiteReportDetails{*about, DecimalSeparator()};
}

void SiteWindow::saveReport()
{
    if (!m_calculated || m_work->running())
        return;
    if (const std::optional<site::SiteReportDetails> details = describeReport())
        saveResult(ResultFile::Report, *details);
}

void SiteWindow::printReport()
{
    if (!m_calculated || m_work->running())
        return;
    const std::optional<site::SiteReportDetails> details = describeReport();
    if (!details)
        return;
    QPrinter printer(QPrinter::HighResolution);
    if (!dialogs::choosePrinter(this, printer, QStringLiteral("Print the site report")))
        return;
    report::SetUpReportPrinter(printer, site::SiteReportTitle(*details));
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
                site::PaintSiteReport(printer, result->run(shades, backdrop.get()), *details,
                                      [&progress](int painted, int total) { progress.setProgress(painted, total); });
            });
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

// ---- The site file ------------------------------------------------------------------

QString ExampleSitePath()
{
    // Installed with the program's data, and laid out alike in the build tree: the data
    // folder beside the program's own folder.
    const QDir program(QCoreApplication::applicationDirPath());
    return QDir::cleanPath(program.filePath(QStringLiteral("../") + QStringLiteral(TALVEX_DATA_DIR)
                                            + QStringLiteral("/talvex/example-site.gpkg")));
}

bool SiteWindow::mayDropChanges()
{
    if (!m_session.modified())
        return true;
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
    for (const site::Source &source : document.sources)
        rows.push_back(SourcesTableModel::rowOf(source, separator));
    m_model->setRows(std::move(rows));
    setSettings(document.settings);
    forgetResult();
}

void SiteWindow::newSite()
{
    if (!mayDropChanges())
        return;
    showDocument(site::SiteDocument{});
    m_session.startNew();
    showTitle();
}

bool SiteWindow::openSiteFile(const QString &path)
{
    site::SiteDocument document;
    if (!runFileWork([&, file = path.toStdString()] { document = site::ReadSiteDocument(file); }))
        return false;
    showDocument(document);
    m_session.opened(document, path, site::IsSiteFile(path.toStdString()));
    showTitle();
    RememberedSettings().setLastSite(path);
    QString message = QStringLiteral("Opened %1: %2 sources in %3")
                          .arg(QDir::toNativeSeparators(path))
                          .arg(document.sources.size())
                          .arg(QString::fromStdString(m_session.systemName()));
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
            calculated->prepared = site::PrepareSite(document.sources, document.settings);
            std::optional<std::vector<site::LayerField>> fields =
                site::MatchingFields(document.results, calculated->prepared);
            if (!fields)
                return;
            const site::PreparedSite &p = calculated->prepared;
            calculated->fields = std::move(*fields);
            for (std::size_t k = 0; k < p.layers.size(); ++k)
                calculated->summaries.push_back(
                    site::SummaryOf(p.site, p.layers[k], calculated->fields[k], p.wind, p.grid));
            calculated->placement = site::FieldPlacement{document.systemWkt};
            calculated->systemName = m_session.systemName();
            calculated->levels = document.settings.levels;
            stored = std::move(calculated);
        });
    } catch (const std::exception &) {
        // A site that cannot be prepared says why when it is calculated.
        return false;
    }
    if (!stored)
        return false;
    showResult(SiteCalculation{stored, 0});
    showBackdrop(document.settings.backdrop);
    return true;
}

void SiteWindow::openSite()
{
    if (!mayDropChanges())
        return;
    const QString remembered = RememberedSettings().lastSite();
    const std::optional<QString> path = dialogs::openFile(
        this, QStringLiteral("Open site"), remembered.isEmpty() ? m_session.lastFolder() : remembered, SiteFilters);
    if (path)
        openSiteFile(*path);
}

void SiteWindow::openExampleSite()
{
    const QString path = ExampleSitePath();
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
        m_session.openedAsExample();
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
    std::optional<site::SiteDocument> document = checkedDocument();
    if (!document)
        return false;
    // The last result goes with the site, with what it was calculated from: opened again,
    // the site shows it where its inputs are still those.
    if (m_calculated)
        document->results = site::StoredResultsOf(m_calculated->prepared, m_calculated->fields);
    if (!runFileWork([&, file = path.toStdString()] { site::WriteSiteDocument(file, *document); }))
        return false;
    m_session.saved(path);
    RememberedSettings().setLastSite(path);
    showTitle();
    statusBar()->showMessage(QStringLiteral("Saved the site as ") + QDir::toNativeSeparators(path));
    return true;
}

bool SiteWindow::saveSite()
{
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
    request.defaultSuffix = QString::fromLatin1(site::siteFileExtension()).mid(1);
    const std::optional<dialogs::SaveFileChoice> chosen = dialogs::saveFile(this, request);
    if (!chosen)
        return false;
    const QString path = CompletedSitePath(chosen->path);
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
    if (!runFileWork([&, file = path.toStdString()] { site::ExportSources(file, *document); }))
        return;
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
        dialogs::error(this, QStringLiteral("Error"), QString::fromStdString(error.what()));
        return false;
    }
    return true;
}

// ---- Close --------------------------------------------------------------------------

void SiteWindow::closeEvent(QCloseEvent *event)
{
    // Work in progress is finished first; the window then closes.
    if (m_work->holdClose()) {
        event->ignore();
        return;
    }
    if (!mayDropChanges()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace talvex::sitewindow
