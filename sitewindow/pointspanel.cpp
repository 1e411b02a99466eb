/*
 * Edits the site's control points in a table backed by PointsTableModel, whose Kind column is
 * edited through a combo box of the known point kinds. The panel emits changed after any model
 * data change, after appending a non-empty list, after adding a point and after a deletion. Import
 * is only passed on as importRequested. points() commits any editor still open in the table before
 * it reads the model, so a half-typed cell is included.
 */
#include "sitewindow/pointspanel.h"

#include "platform/locale/numberseparators.h"
#include "sitewindow/pointstablemodel.h"
#include "ui_pointspanel.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStyledItemDelegate>

#include <algorithm>

namespace talvex::sitewindow {
namespace {

// The kind is chosen from the kinds there are, so no cell holds a kind the site refuses.
class KindDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Only the Kind column gets the combo box; the other columns keep the default editor.
        if (index.column() != static_cast<int>(PointColumn::Kind))
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *box = new QComboBox(parent);
        for (const site::PointKindInfo &kind : site::PointKinds)
            box->addItem(QString::fromLatin1(kind.name));
        return box;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            // The cell's text is matched after trimming and lowercasing. A text no kind matches
            // makes findText return -1, which is clamped to the first kind.
            box->setCurrentIndex(std::max(0, box->findText(index.data(Qt::EditRole).toString().trimmed().toLower())));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            // Writes the chosen kind's name as the cell's text.
            model->setData(index, box->currentText());
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }
};

} // namespace

PointsPanel::PointsPanel(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::PointsPanel>())
{
    m_ui->setupUi(this);
    m_model = new PointsTableModel(this);
    QTableView *table = m_ui->pointsTable;
    table->setModel(m_model);
    table->setItemDelegate(new KindDelegate(table));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Any typed key also starts editing the current cell.
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                           | QAbstractItemView::AnyKeyPressed);
    table->setColumnWidth(static_cast<int>(PointColumn::Name), 160);
    table->setColumnWidth(static_cast<int>(PointColumn::Kind), 100);
    table->setColumnWidth(static_cast<int>(PointColumn::X), 100);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setDefaultSectionSize(22);

    connect(m_ui->importPointsButton, &QPushButton::clicked, this, &PointsPanel::importRequested);
    connect(m_ui->addPointButton, &QPushButton::clicked, this, &PointsPanel::addPoint);
    connect(m_ui->deletePointButton, &QPushButton::clicked, this, &PointsPanel::deletePoints);
    // Only data changes are forwarded here; the methods that add or remove rows emit changed
    // themselves.
    connect(m_model, &QAbstractItemModel::dataChanged, this, &PointsPanel::changed);
}

PointsPanel::~PointsPanel() = default;

void PointsPanel::setPoints(const std::vector<site::ControlPoint> &points)
{
    m_model->setPoints(points, DecimalSeparator());
}

void PointsPanel::appendPoints(const std::vector<site::ControlPoint> &points)
{
    m_model->appendPoints(points, DecimalSeparator());
    // Appending an empty list does not count as a change.
    if (!points.empty())
        Q_EMIT changed();
}

std::vector<site::ControlPoint> PointsPanel::points(QStringList &problems) const
{
    // An edit still open in the table counts: moving off the cell commits it.
    const QModelIndex current = m_ui->pointsTable->currentIndex();
    // indexWidget finds an editor open on the current cell. Moving the current index away and back
    // closes that editor, which writes its text to the model first.
    if (m_ui->pointsTable->indexWidget(current)) {
        m_ui->pointsTable->setCurrentIndex({});
        m_ui->pointsTable->setCurrentIndex(current);
    }
    return m_model->points(problems);
}

void PointsPanel::addPoint()
{
    // A new point starts where the last one is, or the first where the caller says, to be
    // moved from there.
    double x = 0;
    double y = 0;
    QStringList ignored;
    const std::vector<site::ControlPoint> now = m_model->points(ignored);
    // The last point is used only when every row parsed without problems. Otherwise the place
    // comes from m_firstPointPlace when it is set and gives a place, and failing that it is 0, 0.
    if (!now.empty() && ignored.isEmpty()) {
        x = now.back().x;
        y = now.back().y;
    } else if (const std::optional<QPointF> place = m_firstPointPlace ? m_firstPointPlace() : std::nullopt) {
        x = place->x();
        y = place->y();
    }
    m_model->appendNewPoint(x, y, DecimalSeparator());
    const QModelIndex added = m_model->index(m_model->rowCount() - 1, static_cast<int>(PointColumn::Name));
    m_ui->pointsTable->setCurrentIndex(added);
    // Opens the new row's Name cell for typing at once.
    m_ui->pointsTable->edit(added);
    Q_EMIT changed();
}

void PointsPanel::deletePoints()
{
    std::vector<int> rows;
    for (const QModelIndex &index : m_ui->pointsTable->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // With no whole row selected, the row of the current cell is deleted.
    if (rows.empty() && m_ui->pointsTable->currentIndex().isValid())
        rows.push_back(m_ui->pointsTable->currentIndex().row());
    if (rows.empty())
        return;
    m_model->removePointRows(std::move(rows));
    Q_EMIT changed();
}

} // namespace talvex::sitewindow
