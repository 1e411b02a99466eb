#include "sitewindow/sitewindow.h"
#include "ui_sitewindow.h"

#include "calc/fpfault.h"
#include "calc/numbertext.h"
#include "platform/dialogs/dialogs.h"
#include "platform/inputkeys/inputkeys.h"
#include "platform/locale/numberseparators.h"
#include "platform/longwork/longwork.h"
#include "platform/longwork/windowwork.h"
#include "projects/projectfile.h"
#include "projects/registryaccess.h"
#include "site/sitedocument.h"
#include "site/sitereader.h"
#include "site/sitesummary.h"
#include "site/sourcecheck.h"
#include "siteview/sitefieldview.h"
#include "sitewindow/sourcestablemodel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QShortcut>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <sstream>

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

// Lists of numbers are separated by blanks and by the list separator: ';' where the
// decimal separator is ',', else ','.
QChar ListSeparator(char decimalSeparator)
{
    return decimalSeparator == ',' ? QLatin1Char(';') : QLatin1Char(',');
}

QString ListText(const std::vector<double> &values, char decimalSeparator)
{
    QStringList parts;
    for (double value : values)
        parts << PositionText(value, decimalSeparator);
    return parts.join(ListSeparator(decimalSeparator) + QLatin1Char(' '));
}

std::optional<double> NumberIn(const QString &text, char decimalSeparator)
{
    try {
        const std::optional<double> value = ParseNumber(text.trimmed().toStdString(), decimalSeparator);
        if (value && std::isfinite(*value))
            return value;
    } catch (const FloatingPointFault &) {
    }
    return std::nullopt;
}

// The numbers of a list, each checked by `valid`; a problem per bad entry, named by
// `field` ("Wind speeds: \"x\" is not a number").
std::vector<double> NumbersIn(const QString &text, char decimalSeparator, const QString &field,
                              const std::function<bool(double)> &valid, const QString &rule, QStringList &problems)
{
    QString spaced = text;
    spaced.replace(ListSeparator(decimalSeparator), QLatin1Char(' '));
    const QStringList parts = spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::vector<double> values;
    if (parts.isEmpty())
        problems << field + QStringLiteral(": give at least one value");
    for (const QString &part : parts) {
        const std::optional<double> value = NumberIn(part, decimalSeparator);
        if (!value)
            problems << field + QStringLiteral(": \"") + part + QStringLiteral("\" is not a number");
        else if (!valid(*value))
            problems << field + QStringLiteral(": ") + part + QLatin1Char(' ') + rule;
        else
            values.push_back(*value);
    }
    return values;
}

std::optional<double> OneNumber(const QString &text, char decimalSeparator, const QString &field,
                                const std::function<bool(double)> &valid, const QString &rule, QStringList &problems)
{
    const std::optional<double> value = NumberIn(text, decimalSeparator);
    if (!value) {
        problems << field + QStringLiteral(": \"") + text.trimmed() + QStringLiteral("\" is not a number");
        return std::nullopt;
    }
    if (!valid(*value)) {
        problems << field + QStringLiteral(": ") + rule;
        return std::nullopt;
    }
    return value;
}

// The site file: a GeoPackage; any vector file the site reader reads opens too.
const QStringList SiteFilters = {QStringLiteral("Site (*.gpkg)"),
                                 QStringLiteral("Vector files (*.gpkg *.geojson *.json *.shp *.kml *.csv)"),
                                 QStringLiteral("All files (*)")};

QString RememberedSitePath()
{
    TRegistry registry;
    if (!registry.OpenPath(LastProjectKeyPath, false, KeyRead))
        return {};
    return QString::fromStdString(registry.ReadText(LastSiteValueName));
}

void RememberSitePath(const QString &path)
{
    TRegistry registry;
    if (registry.OpenPath(LastProjectKeyPath, true, KeyReadWrite))
        registry.WriteText(LastSiteValueName, path.toStdString());
}

// A site file's name beside `source` that names no file there yet: "plant.gpkg" for
// "plant.csv", "plant-site.gpkg" (then "plant-site-2.gpkg", ...) when that is taken.
QString FreeSiteName(const QFileInfo &source)
{
    const QDir folder = source.absoluteDir();
    const QString base = source.completeBaseName();
    QString name = base + QStringLiteral(".gpkg");
    for (int k = 1; folder.exists(name); ++k)
        name = base + (k == 1 ? QStringLiteral("-site") : QStringLiteral("-site-%1").arg(k)) + QStringLiteral(".gpkg");
    return name;
}

QString Native(const std::string &path)
{
    return QDir::toNativeSeparators(QString::fromStdString(path));
}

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
    setWindowModified(false);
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
    for (QLineEdit *edit : {m_ui->xMinEdit, m_ui->yMinEdit, m_ui->xMaxEdit, m_ui->yMaxEdit, m_ui->stepEdit,
                            m_ui->directionStepEdit, m_ui->directionsEdit, m_ui->speedsEdit, m_ui->levelsEdit})
        connect(edit, &QLineEdit::textEdited, this, &SiteWindow::markModified);
    for (QAbstractButton *button :
         std::initializer_list<QAbstractButton *>{m_ui->extentGiven, m_ui->stepGiven, m_ui->directionsEvery,
                                                  m_ui->directionsListed, m_ui->speedsAutomatic, m_ui->speedsListed})
        connect(button, &QAbstractButton::toggled, this, &SiteWindow::markModified);
}

void SiteWindow::markModified()
{
    setWindowModified(true);
}

void SiteWindow::showTitle()
{
    const QString name = !m_sitePath.isEmpty() ? QFileInfo(m_sitePath).fileName()
                         : !m_importedFrom.isEmpty()
                             ? QFileInfo(m_importedFrom).fileName() + QStringLiteral(" (imported)")
                         : m_exampleOpen ? QStringLiteral("Example site")
                                         : QStringLiteral("Untitled");
    setWindowTitle(name + QStringLiteral("[*] - Site"));
}

// ---- Sources ------------------------------------------------------------------------

void SiteWindow::addSource()
{
    const QModelIndex current = m_ui->sourcesTable->currentIndex();
    const int at = current.isValid() ? current.row() + 1 : m_model->rowCount();
    SourceRow row;
    row[SourceColumn::Name] = QStringLiteral("Stack %1").arg(m_model->rowCount() + 1);
    m_model->insertSourceRow(at, std::move(row));
    m_ui->sourcesTable->setCurrentIndex(m_model->index(at, static_cast<int>(SourceColumn::Name)));
    m_ui->sourcesTable->edit(m_ui->sourcesTable->currentIndex());
}

void SiteWindow::duplicateSources()
{
    const QModelIndexList selected = m_ui->sourcesTable->selectionModel()->selectedRows();
    std::vector<int> rows;
    for (const QModelIndex &index : selected)
        rows.push_back(index.row());
    if (rows.empty() && m_ui->sourcesTable->currentIndex().isValid())
        rows.push_back(m_ui->sourcesTable->currentIndex().row());
    std::sort(rows.begin(), rows.end());
    // Each copy comes after the last row copied, in the order of the originals.
    int at = rows.empty() ? 0 : rows.back() + 1;
    for (int row : rows) {
        SourceRow copy = m_model->rows()[static_cast<std::size_t>(row)];
        copy[SourceColumn::Name] += QStringLiteral(" (copy)");
        m_model->insertSourceRow(at++, std::move(copy));
    }
}

void SiteWindow::deleteSources()
{
    const QModelIndexList selected = m_ui->sourcesTable->selectionModel()->selectedIndexes();
    std::vector<int> rows;
    for (const QModelIndex &index : selected)
        rows.push_back(index.row());
    if (rows.empty() && m_ui->sourcesTable->currentIndex().isValid())
        rows.push_back(m_ui->sourcesTable->currentIndex().row());
    m_model->removeSourceRows(std::move(rows));
}

void SiteWindow::addCurrentStack()
{
    const std::array<QString, InputFieldCount> texts = m_inputs();
    const char separator = DecimalSeparator();
    QStringList problems;
    site::Source source;
    source.name = "Stack " + std::to_string(m_model->rowCount() + 1);
    source.substance = "substance";
    for (std::size_t i = 0; i < InputFieldCount; ++i) {
        const auto field = static_cast<InputField>(i);
        if (field == InputField::U)
            continue; // the wind set supplies the speeds
        if (const std::optional<std::string> reason =
                site::StackValueProblem(texts[i].toStdString(), FieldOf(source.stack, field), separator))
            problems << QStringLiteral("%1: %2").arg(QString::fromLatin1(InputFieldNames[i]),
                                                     QString::fromStdString(*reason));
    }
    if (!problems.isEmpty()) {
        dialogs::error(this, QStringLiteral("Error"),
                       QStringLiteral("The main window's inputs cannot make a source:\n") + problems.join(u'\n'));
        return;
    }
    m_model->insertSourceRow(m_model->rowCount(), SourcesTableModel::rowOf(source, separator));
    m_ui->tabs->setCurrentWidget(m_ui->sourcesTab);
    m_ui->sourcesTable->setCurrentIndex(m_model->index(m_model->rowCount() - 1, 0));
}

void SiteWindow::importSources()
{
    const std::optional<QString> path = dialogs::openFile(
        this, QStringLiteral("Import sources"), m_lastFolder,
        {QStringLiteral("Vector files (*.gpkg *.geojson *.json *.shp *.kml *.csv)"), QStringLiteral("All files (*)")});
    if (!path)
        return;
    m_lastFolder = QFileInfo(*path).absolutePath();
    site::SiteSources read;
    try {
        const BusyCursor busy;
        const std::string file = path->toStdString();
        read = runWhileServing([&] { return site::ReadSiteSources(file); });
    } catch (const site::SiteError &error) {
        dialogs::error(this, QStringLiteral("Error"), QString::fromStdString(error.what()));
        return;
    }
    if (m_model->rowCount() > 0 && read.systemWkt != m_systemWkt) {
        dialogs::error(this, QStringLiteral("Error"),
                       QStringLiteral("The sources of %1 lie in %2, the site's in %3: they cannot be added to it.")
                           .arg(QDir::toNativeSeparators(*path), QString::fromStdString(read.systemName),
                                QString::fromStdString(m_systemName)));
        return;
    }
    m_systemWkt = read.systemWkt;
    m_systemName = read.systemName;
    const char separator = DecimalSeparator();
    for (const site::Source &source : read.sources)
        m_model->insertSourceRow(m_model->rowCount(), SourcesTableModel::rowOf(source, separator));
    statusBar()->showMessage(QStringLiteral("Imported %1 sources from %2 (%3)")
                                 .arg(read.sources.size())
                                 .arg(QDir::toNativeSeparators(*path), QString::fromStdString(m_systemName)));
}

// ---- Settings -----------------------------------------------------------------------

void SiteWindow::refreshSubstances()
{
    // Substances in the order they first appear, each with the MAC of its first source.
    QTableWidget *table = m_ui->substancesTable;
    const QSignalBlocker quiet(table);
    table->setRowCount(0);
    std::vector<QString> seen;
    for (const SourceRow &row : m_model->rows()) {
        const QString substance = row[SourceColumn::Substance].trimmed();
        if (substance.isEmpty() || std::find(seen.begin(), seen.end(), substance) != seen.end())
            continue;
        seen.push_back(substance);
        const int at = table->rowCount();
        table->insertRow(at);
        auto *name = new QTableWidgetItem(substance);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        auto *mac = new QTableWidgetItem(row[SourceColumn::MAC]);
        mac->setFlags(mac->flags() & ~Qt::ItemIsEditable);
        table->setItem(at, 0, name);
        table->setItem(at, 1, mac);
        const auto background = m_backgrounds.find(substance);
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

std::optional<site::SiteSettings> SiteWindow::settings(QStringList &problems) const
{
    const char separator = DecimalSeparator();
    const qsizetype before = problems.size();
    site::SiteSettings settings;

    const QTableWidget *substances = m_ui->substancesTable;
    for (int row = 0; row < substances->rowCount(); ++row) {
        const QString text = substances->item(row, 2) ? substances->item(row, 2)->text().trimmed() : QString();
        if (text.isEmpty())
            continue;
        const QString substance = substances->item(row, 0)->text();
        if (const std::optional<double> value =
                OneNumber(text, separator, QStringLiteral("Background of ") + substance, site::IsBackground,
                          QStringLiteral("must be at least 0 mg/m³"), problems))
            settings.background[substance.toStdString()] = *value;
    }

    const QTableWidget *groups = m_ui->groupsTable;
    for (int row = 0; row < groups->rowCount(); ++row) {
        const QString name = groups->item(row, 0) ? groups->item(row, 0)->text().trimmed() : QString();
        const QString members = groups->item(row, 1) ? groups->item(row, 1)->text() : QString();
        site::Group group;
        group.name = name.toStdString();
        for (const QString &member : members.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
            if (!member.trimmed().isEmpty())
                group.substances.push_back(member.trimmed().toStdString());
        }
        if (name.isEmpty())
            problems << QStringLiteral("Summation group %1: the name is missing").arg(row + 1);
        if (group.substances.empty())
            problems << QStringLiteral("Summation group %1: give its substances, as NO2+SO2").arg(row + 1);
        settings.groups.push_back(std::move(group));
    }

    if (m_ui->extentGiven->isChecked()) {
        const QLineEdit *edits[] = {m_ui->xMinEdit, m_ui->yMinEdit, m_ui->xMaxEdit, m_ui->yMaxEdit};
        const char *names[] = {"x min", "y min", "x max", "y max"};
        std::array<double, 4> corners{};
        bool all = true;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::optional<double> value = OneNumber(
                edits[i]->text(), separator, QStringLiteral("Grid, ") + QString::fromLatin1(names[i]),
                [](double) { return true; }, {}, problems);
            all = all && value.has_value();
            corners[i] = value.value_or(0);
        }
        if (all && (!(corners[2] > corners[0]) || !(corners[3] > corners[1])))
            problems << QStringLiteral("Grid: x max must lie above x min and y max above y min");
        settings.extent = corners;
    }
    if (m_ui->stepGiven->isChecked()) {
        settings.step = OneNumber(m_ui->stepEdit->text(), separator, QStringLiteral("Grid, step"), site::IsStep,
                                  QStringLiteral("must be above 0 m"), problems);
    }

    if (m_ui->directionsEvery->isChecked()) {
        settings.directionStep =
            OneNumber(m_ui->directionStepEdit->text(), separator, QStringLiteral("Wind directions, every"),
                      site::IsDirectionStep, QStringLiteral("must lie above 0 and at most 360 degrees"), problems)
                .value_or(1);
    } else {
        settings.directions = NumbersIn(m_ui->directionsEdit->text(), separator, QStringLiteral("Wind directions"),
                                        site::IsDirection, QStringLiteral("must lie from 0 to 360 degrees"), problems);
    }

    if (m_ui->speedsListed->isChecked()) {
        std::vector<float> speeds;
        for (double u : NumbersIn(m_ui->speedsEdit->text(), separator, QStringLiteral("Wind speeds"), site::IsSpeed,
                                  QStringLiteral("must lie above 0 and at most 1000 m/s"), problems))
            speeds.push_back(static_cast<float>(u));
        site::SortWithoutRepeats(speeds);
        settings.speeds = speeds;
    }

    settings.levels = NumbersIn(m_ui->levelsEdit->text(), separator, QStringLiteral("Isoline levels"), site::IsLevel,
                                QStringLiteral("must be a share of MAC above 0"), problems);
    site::SortWithoutRepeats(settings.levels);

    if (problems.size() > before)
        return std::nullopt;
    return settings;
}

void SiteWindow::setSettings(const site::SiteSettings &settings)
{
    const char separator = DecimalSeparator();
    m_backgrounds.clear();
    for (const auto &[substance, value] : settings.background)
        m_backgrounds[QString::fromStdString(substance)] = PositionText(value, separator);
    refreshSubstances();

    m_ui->groupsTable->setRowCount(0);
    for (const site::Group &group : settings.groups) {
        QStringList members;
        for (const std::string &substance : group.substances)
            members << QString::fromStdString(substance);
        addGroupRow(QString::fromStdString(group.name), members.join(QLatin1Char('+')));
    }

    const QSignalBlocker e(m_ui->extentGiven), s(m_ui->stepGiven), d1(m_ui->directionsEvery),
        d2(m_ui->directionsListed), u1(m_ui->speedsAutomatic), u2(m_ui->speedsListed);
    m_ui->extentGiven->setChecked(settings.extent.has_value());
    QLineEdit *edits[] = {m_ui->xMinEdit, m_ui->yMinEdit, m_ui->xMaxEdit, m_ui->yMaxEdit};
    for (std::size_t i = 0; i < 4; ++i)
        edits[i]->setText(settings.extent ? PositionText((*settings.extent)[i], separator) : QString());
    m_ui->stepGiven->setChecked(settings.step.has_value());
    m_ui->stepEdit->setText(settings.step ? PositionText(*settings.step, separator) : QString());
    m_ui->directionsEvery->setChecked(!settings.directions);
    m_ui->directionsListed->setChecked(settings.directions.has_value());
    m_ui->directionStepEdit->setText(PositionText(settings.directionStep, separator));
    m_ui->directionsEdit->setText(settings.directions ? ListText(*settings.directions, separator) : QString());
    m_ui->speedsAutomatic->setChecked(!settings.speeds);
    m_ui->speedsListed->setChecked(settings.speeds.has_value());
    std::vector<double> speeds;
    if (settings.speeds) {
        for (float u : *settings.speeds)
            speeds.push_back(static_cast<double>(u));
    }
    m_ui->speedsEdit->setText(ListText(speeds, separator));
    m_ui->levelsEdit->setText(ListText(settings.levels, separator));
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
    SiteInput input;
    input.sources = m_model->sources(DecimalSeparator(), problems);
    const std::optional<site::SiteSettings> settings = this->settings(problems);
    if (m_model->rowCount() == 0)
        problems.prepend(QStringLiteral("The site holds no source: add one, or open or import a site."));
    if (!problems.isEmpty()) {
        dialogs::error(this, QStringLiteral("Error"), QStringLiteral("Please correct:\n") + problems.join(u'\n'));
        return std::nullopt;
    }
    input.settings = *settings;
    input.systemWkt = m_systemWkt;
    input.systemName = m_systemName;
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
            const QString step =
                input->settings.step ? PositionText(*input->settings.step, DecimalSeparator()) : QString();
            dialogs::error(this, QStringLiteral("Error"),
                           (input->settings.extent ? QStringLiteral("The grid's extent and step give")
                                                   : QStringLiteral("The grid's step of %1 m gives").arg(step))
                               + QStringLiteral(" more than %1 receptors. Choose a larger step on the Settings page.")
                                     .arg(static_cast<qulonglong>(site::ReceptorLimit)));
        } catch (const site::SiteError &error) {
            dialogs::error(this, QStringLiteral("Error"), QString::fromStdString(error.what()) + QLatin1Char('.'));
        } catch (const site::SourceFault &fault) {
            dialogs::error(this, QStringLiteral("Error"), QString::fromStdString(fault.what()) + QLatin1Char('.'));
        }
    });
    if (!done)
        return false;
    showResult(*done);
    return true;
}

void SiteWindow::showResult(const SiteCalculation &calculation)
{
    m_calculated = calculation.site;
    // The layer shown stays the same one where the site still has it.
    const std::size_t shown = m_fieldView->layer();
    m_fieldView->setSite(m_calculated);
    if (shown < m_calculated->prepared.layers.size())
        m_fieldView->setLayer(shown);
    m_layersComputed = calculation.layersComputed;
    showSummary();
    for (QAction *action :
         {m_ui->actionSaveField, m_ui->actionSaveIsolines, m_ui->actionSavePicture, m_ui->actionSaveReport})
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
    m_fieldView->setSite(nullptr);
    m_layersComputed = 0;
    showSummary();
    for (QAction *action :
         {m_ui->actionSaveField, m_ui->actionSaveIsolines, m_ui->actionSavePicture, m_ui->actionSaveReport})
        action->setEnabled(false);
}

void SiteWindow::showSummary()
{
    // The grid and wind of the whole site, then the layer shown in the view: the summary of
    // every layer is in the site report.
    if (!m_calculated) {
        m_ui->summaryText->clear();
        return;
    }
    std::ostringstream text;
    const site::PreparedSite &prepared = m_calculated->prepared;
    text << "Grid: " << prepared.grid.columns << " x " << prepared.grid.rows << " receptors every "
         << site::SummaryNumber(prepared.grid.step) << " m (" << prepared.gridHow
         << "); wind: " << prepared.wind.directions.size() << " directions, " << prepared.wind.speeds.size()
         << " speeds\n";
    const std::size_t shown = m_fieldView->layer();
    if (shown < m_calculated->summaries.size())
        site::PrintSummary(text, m_calculated->summaries[shown]);
    m_ui->summaryText->setPlainText(QString::fromStdString(text.str()));
}

QString SiteWindow::summary() const
{
    return m_ui->summaryText->toPlainText();
}

// ---- The results' files -------------------------------------------------------------

QString SiteWindow::askResultPath(const QString &title, const QString &proposed, const QStringList &filters,
                                  const QStringList &suffixes)
{
    dialogs::SaveFileRequest request;
    request.title = title;
    request.directory = m_lastFolder.isEmpty() ? QDir::currentPath() : m_lastFolder;
    request.proposedName = proposed;
    request.filters = filters;
    request.filterSuffixes = suffixes;
    request.defaultSuffix = suffixes.value(0);
    const std::optional<dialogs::SaveFileChoice> chosen = dialogs::saveFile(this, request);
    if (!chosen)
        return {};
    m_lastFolder = QFileInfo(chosen->path).absolutePath();
    return chosen->path;
}

void SiteWindow::writeResultFiles(const QString &what, const QString &path,
                                  const std::function<void(const std::string &)> &write)
{
    // Each layer has a file of its own; every one that exists is replaced only on Yes.
    for (const site::Layer &layer : m_calculated->prepared.layers) {
        const QString file = QString::fromStdString(site::LayerFileName(path.toStdString(), layer.name));
        if (QFileInfo::exists(file) && !confirmReplace(this, file))
            return;
    }
    m_work->run(m_writing, [&] {
        const BusyCursor busy;
        const DelayedProgress progress(this, QStringLiteral("Save"), QStringLiteral("Writing the ") + what + u"...");
        const std::string target = path.toStdString();
        try {
            runWhileServing([&] { write(target); });
        } catch (const std::exception &error) {
            dialogs::error(this, QStringLiteral("Error"), QString::fromStdString(error.what()));
            return;
        }
        QStringList names;
        for (const site::Layer &layer : m_calculated->prepared.layers)
            names << QFileInfo(Native(site::LayerFileName(target, layer.name))).fileName();
        statusBar()->showMessage(QStringLiteral("Saved the %1 as %2").arg(what, names.join(QStringLiteral(", "))));
    });
}

void SiteWindow::saveField()
{
    if (!m_calculated || m_work->running())
        return;
    QString path = askResultPath(QStringLiteral("Save the field"), QStringLiteral("field"),
                                 {QStringLiteral("GeoTIFF (*.tif *.tiff)"), QStringLiteral("XYZ text (*.xyz)")},
                                 {QStringLiteral("tif"), QStringLiteral("xyz")});
    if (path.isEmpty())
        return;
    std::optional<site::RasterFormat> format = site::RasterFormatOfPath(path.toStdString());
    if (!format) {
        path += QStringLiteral(".tif");
        format = site::RasterFormat::GeoTiff;
    }
    const std::shared_ptr<const site::CalculatedSite> result = m_calculated;
    writeResultFiles(QStringLiteral("field"), path, [result, format](const std::string &target) {
        const site::PreparedSite &p = result->prepared;
        site::WriteFieldFiles(target, *format, p.layers, result->fields, p.wind, p.grid, result->placement);
    });
}

void SiteWindow::saveIsolines()
{
    if (!m_calculated || m_work->running())
        return;
    QStringList filters;
    QStringList suffixes;
    for (const zones::ZoneFormatInfo &info : zones::ZoneFormats) {
        filters << QString::fromStdString(
            zones::zoneFileFilter(info.format, !m_calculated->placement.systemWkt.empty()));
        suffixes << QString::fromLatin1(info.extensions.front() + 1);
    }
    QString path = askResultPath(QStringLiteral("Save the isolines"), QStringLiteral("isolines"), filters, suffixes);
    if (path.isEmpty())
        return;
    std::optional<zones::ZoneFormat> format = zones::ZoneFormatOfPath(path.toStdString());
    if (!format) {
        path += QStringLiteral(".geojson");
        format = zones::ZoneFormat::GeoJson;
    }
    const std::shared_ptr<const site::CalculatedSite> result = m_calculated;
    writeResultFiles(QStringLiteral("isolines"), path, [result, format](const std::string &target) {
        const site::PreparedSite &p = result->prepared;
        site::WriteIsolineFiles(target, *format, p.layers, result->fields, p.grid, result->levels, result->placement);
    });
}

void SiteWindow::savePicture()
{
    if (!m_calculated || m_work->running())
        return;
    QString path = askResultPath(QStringLiteral("Save the picture"), QStringLiteral("site"),
                                 {QStringLiteral("PNG picture (*.png)")}, {QStringLiteral("png")});
    if (path.isEmpty())
        return;
    const std::shared_ptr<const site::CalculatedSite> result = m_calculated;
    writeResultFiles(QStringLiteral("picture"), path, [result](const std::string &target) {
        if (const std::optional<std::string> problem = site::WriteSitePictures(target, result->run()))
            throw site::SiteError(*problem);
    });
}

void SiteWindow::saveReport()
{
    if (!m_calculated || m_work->running())
        return;
    const QString path = askResultPath(QStringLiteral("Save the site report"), QStringLiteral("site-report"),
                                       {QStringLiteral("PDF document (*.pdf)")}, {QStringLiteral("pdf")});
    if (path.isEmpty())
        return;
    // One report holds every layer.
    if (QFileInfo::exists(path) && !confirmReplace(this, path))
        return;
    const std::shared_ptr<const site::CalculatedSite> result = m_calculated;
    m_work->run(m_writing, [&] {
        const BusyCursor busy;
        const DelayedProgress progress(this, QStringLiteral("Save"), QStringLiteral("Writing the site report..."));
        std::optional<std::string> problem;
        const std::string target = path.toStdString();
        problem = runWhileServing([&] { return site::WriteSiteReport(target, result->run()); });
        if (problem)
            dialogs::error(this, QStringLiteral("Error"), QString::fromStdString(*problem));
        else
            statusBar()->showMessage(QStringLiteral("Saved the site report as ") + QDir::toNativeSeparators(path));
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
    if (!isWindowModified())
        return true;
    const QString name = !m_sitePath.isEmpty() ? QFileInfo(m_sitePath).fileName()
                         : !m_importedFrom.isEmpty()
                             ? QStringLiteral("The site imported from ") + QFileInfo(m_importedFrom).fileName()
                             : QStringLiteral("The new site");
    switch (dialogs::askToSave(this, name + QStringLiteral(" has changes that are not saved. Save them first?"))) {
    case dialogs::Answer::Yes:
        return saveSite();
    case dialogs::Answer::No:
        return true;
    default:
        return false;
    }
}

void SiteWindow::showDocument(const site::SiteDocument &document, const QString &path)
{
    const char separator = DecimalSeparator();
    std::vector<SourceRow> rows;
    for (const site::Source &source : document.sources)
        rows.push_back(SourcesTableModel::rowOf(source, separator));
    m_model->setRows(std::move(rows));
    m_systemWkt = document.systemWkt;
    m_systemName = document.systemName.empty() ? std::string("local metres") : document.systemName;
    setSettings(document.settings);
    forgetResult();
    m_sitePath = path;
    m_exampleOpen = false;
    m_importedFrom.clear();
    setWindowModified(false);
    showTitle();
}

void SiteWindow::newSite()
{
    if (!mayDropChanges())
        return;
    showDocument(site::SiteDocument{{}, {}, "local metres", site::SiteSettings{}}, {});
}

bool SiteWindow::openSiteFile(const QString &path)
{
    site::SiteDocument document;
    try {
        const BusyCursor busy;
        const std::string file = path.toStdString();
        document = runWhileServing([&] { return site::ReadSiteDocument(file); });
    } catch (const site::SiteError &error) {
        dialogs::error(this, QStringLiteral("Error"), QString::fromStdString(error.what()));
        return false;
    }
    // A site file of ours is saved again as it is. Any other file (a GeoPackage of sources
    // beside other layers of the user's, a GeoJSON, a CSV) is only where the sources came
    // from: writing a site file over it would drop what else it holds, so Save asks for a
    // site file beside it.
    const bool siteFile = site::IsSiteFile(path.toStdString());
    showDocument(document, siteFile ? path : QString());
    if (!siteFile) {
        m_importedFrom = path;
        setWindowModified(true);
        showTitle();
    }
    m_lastFolder = QFileInfo(path).absolutePath();
    RememberSitePath(path);
    statusBar()->showMessage(QStringLiteral("Opened %1: %2 sources in %3")
                                 .arg(QDir::toNativeSeparators(path))
                                 .arg(document.sources.size())
                                 .arg(QString::fromStdString(m_systemName)));
    return true;
}

void SiteWindow::openSite()
{
    if (!mayDropChanges())
        return;
    const QString remembered = RememberedSitePath();
    const std::optional<QString> path = dialogs::openFile(
        this, QStringLiteral("Open site"), remembered.isEmpty() ? m_lastFolder : remembered, SiteFilters);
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
        m_sitePath.clear();
        m_exampleOpen = true;
        showTitle();
    }
}

std::optional<site::SiteDocument> SiteWindow::checkedDocument()
{
    const std::optional<SiteInput> input = checkedInput();
    if (!input)
        return std::nullopt;
    return site::SiteDocument{input->sources, input->systemWkt, input->systemName, input->settings};
}

bool SiteWindow::writeSiteFile(const QString &path)
{
    const std::optional<site::SiteDocument> document = checkedDocument();
    if (!document)
        return false;
    try {
        const BusyCursor busy;
        const std::string file = path.toStdString();
        runWhileServing([&] { site::WriteSiteDocument(file, *document); });
    } catch (const site::SiteError &error) {
        dialogs::error(this, QStringLiteral("Error"), QString::fromStdString(error.what()));
        return false;
    }
    m_sitePath = path;
    m_exampleOpen = false;
    m_importedFrom.clear();
    m_lastFolder = QFileInfo(path).absolutePath();
    RememberSitePath(path);
    setWindowModified(false);
    showTitle();
    statusBar()->showMessage(QStringLiteral("Saved the site as ") + QDir::toNativeSeparators(path));
    return true;
}

bool SiteWindow::saveSite()
{
    if (m_sitePath.isEmpty())
        return saveSiteAs();
    return writeSiteFile(m_sitePath);
}

bool SiteWindow::saveSiteAs()
{
    dialogs::SaveFileRequest request;
    request.title = QStringLiteral("Save site");
    request.directory = m_lastFolder.isEmpty() ? QDir::currentPath() : m_lastFolder;
    request.proposedName = m_sitePath.isEmpty() ? QStringLiteral("site.gpkg") : QFileInfo(m_sitePath).fileName();
    if (!m_importedFrom.isEmpty()) {
        const QFileInfo source(m_importedFrom);
        request.directory = source.absolutePath();
        request.proposedName = FreeSiteName(source);
    }
    request.filters = {SiteFilters.front()};
    request.defaultSuffix = QStringLiteral("gpkg");
    const std::optional<dialogs::SaveFileChoice> chosen = dialogs::saveFile(this, request);
    if (!chosen)
        return false;
    QString path = chosen->path;
    if (!path.endsWith(QStringLiteral(".gpkg"), Qt::CaseInsensitive))
        path += QStringLiteral(".gpkg");
    if (path != m_sitePath && QFileInfo::exists(path) && !confirmReplace(this, path))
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
    request.directory = m_lastFolder.isEmpty() ? QDir::currentPath() : m_lastFolder;
    request.proposedName = QStringLiteral("sources");
    request.filters = {QStringLiteral("GeoPackage (*.gpkg)"), QStringLiteral("GeoJSON, WGS 84 (*.geojson *.json)")};
    request.filterSuffixes = {QStringLiteral("gpkg"), QStringLiteral("geojson")};
    request.defaultSuffix = QStringLiteral("gpkg");
    const std::optional<dialogs::SaveFileChoice> chosen = dialogs::saveFile(this, request);
    if (!chosen)
        return;
    QString path = chosen->path;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QStringLiteral("gpkg") && suffix != QStringLiteral("geojson") && suffix != QStringLiteral("json"))
        path += chosen->selectedFilter == 2 ? QStringLiteral(".geojson") : QStringLiteral(".gpkg");
    if (QFileInfo::exists(path) && !confirmReplace(this, path))
        return;
    try {
        const BusyCursor busy;
        const std::string file = path.toStdString();
        runWhileServing([&] { site::ExportSources(file, *document); });
    } catch (const site::SiteError &error) {
        dialogs::error(this, QStringLiteral("Error"), QString::fromStdString(error.what()));
        return;
    }
    m_lastFolder = QFileInfo(path).absolutePath();
    statusBar()->showMessage(
        QStringLiteral("Exported %1 sources to %2").arg(document->sources.size()).arg(QDir::toNativeSeparators(path)));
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
