#include "DataSetModel.h"

#include "data/DataSet.h"
#include "widgets/BusyMark.h"
#include "widgets/uFuncWindows.h"

#include <QAbstractItemView>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QTableView>

#include <utility>

DataSetModel::DataSetModel(DataSet &data, QList<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_data(data)
    , m_columns(std::move(columns))
{
    connect(&m_data, &DataSet::dataChanged, this, &DataSetModel::reset);
    connect(&m_data, &DataSet::rowsAppended, this, [this](int, int last) {
        // The view may know fewer rows than the data set had before (a reset pending).
        if (last < m_rows)
            return;
        beginInsertRows({}, m_rows, last);
        m_rows = last + 1;
        endInsertRows();
    });
    reset();
}

void DataSetModel::reset()
{
    // The view lays itself out again inside endResetModel, and a scroll bar that has
    // just lost its range sits at its end and asks for the next page: not now.
    m_resetting = true;
    beginResetModel();
    m_fieldIndex.clear();
    for (const GridColumn &c : m_columns)
        m_fieldIndex << m_data.fieldIndex(c.field);
    m_rows = m_data.recordCount();
    m_wanted.clear();
    m_loadFailed = false;
    endResetModel();
    m_resetting = false;
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns.size())
        return {};
    const GridColumn &c = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        if (!m_data.rowLoaded(index.row())) {
            // Painting must not wait for the server: the row comes once the grid is done.
            if (m_loadFailed)
                return QString();
            if (!m_wanted.contains(index.row()))
                m_wanted << index.row();
            if (!m_loadQueued) {
                m_loadQueued = true;
                QMetaObject::invokeMethod(const_cast<DataSetModel *>(this),
                                          &DataSetModel::loadWanted, Qt::QueuedConnection);
            }
            return QString();
        }
        return DataSet::displayText(c.field,
                                    m_data.valueAt(index.row(), m_fieldIndex.at(index.column())));
    case Qt::FontRole:
        if (c.bold) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(c.alignment | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        return c.background.isValid() ? QVariant(c.background) : QVariant();
    case Qt::ForegroundRole:
        return c.text.isValid() ? QVariant(c.text) : QVariant();
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= m_columns.size())
        return {};
    return m_columns.at(section).title;
}

void DataSetModel::loadWanted()
{
    // Painted while the windows wait for the server (for this very model's page,
    // perhaps): the rows are fetched once that wait is over. When the user gave it up, a
    // fetch behind his back would only wait again: none until the next result, as after a
    // fetch that failed (the cancel was his, and said so).
    if (ServerWaitUnderway()) {
        AfterServerWait(this, [this](bool givenUp) {
            if (!givenUp) {
                loadWanted();
                return;
            }
            m_loadQueued = false;
            m_wanted.clear();
            m_loadFailed = true;
        });
        return;
    }
    m_loadQueued = false;
    const QList<int> wanted = std::exchange(m_wanted, {});
    if (wanted.isEmpty() || m_resetting || m_rows == 0)
        return;
    // A scroll bar dragged over a long list asks for rows all the way: only the last few
    // pages asked for are fetched, the rest are painted again, which asks once more for
    // those still on the screen.
    int fetched = 0;
    for (auto it = wanted.crbegin(); it != wanted.crend() && fetched < 3; ++it) {
        if (*it >= m_data.recordCount() || m_data.rowLoaded(*it))
            continue;
        try {
            m_data.loadRow(*it);
        } catch (const std::exception &e) {
            m_loadFailed = true;
            emit fetchFailed(QString::fromUtf8(e.what()));
            break;
        }
        ++fetched;
    }
    emit dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1));
}

bool DataSetModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_resetting && !m_fetching && m_data.canFetchMore();
}

void DataSetModel::fetchMore(const QModelIndex &parent)
{
    // The view asks again from inside the insertion of the page it asked for: once is
    // enough.
    if (parent.isValid() || m_resetting || m_fetching)
        return;
    m_fetching = true;
    // Called from inside the view's layout and scrolling: nothing may escape from here.
    try {
        m_data.fetchMore();
    } catch (const std::exception &e) {
        emit fetchFailed(QString::fromUtf8(e.what()));
    }
    m_fetching = false;
}

namespace {

// Ctrl+Home and Ctrl+End go to the first and last row and stay in the column the grid is
// in: the view's own would also go to the last column and scroll the names out of sight.
class RecordGridKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *grid = qobject_cast<QTableView *>(watched);
        if (!grid || event->type() != QEvent::KeyPress)
            return false;
        const auto *k = static_cast<QKeyEvent *>(event);
        if (!(k->modifiers() & Qt::ControlModifier) ||
            (k->key() != Qt::Key_Home && k->key() != Qt::Key_End))
            return false;
        const int rows = grid->model()->rowCount();
        if (rows == 0)
            return true;
        const int column = qMax(0, grid->currentIndex().column());
        const QModelIndex to = grid->model()->index(k->key() == Qt::Key_End ? rows - 1 : 0, column);
        grid->setCurrentIndex(to);
        grid->scrollTo(to);
        return true;
    }
};

} // namespace

void SetUpRecordGrid(QTableView *grid, DataSetModel *model, std::initializer_list<int> widths,
                     const QStringList &widest)
{
    grid->installEventFilter(new RecordGridKeys(grid));
    grid->setModel(model);
    grid->setItemDelegate(new GridSelectDelegate(grid));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->horizontalHeader()->setStretchLastSection(true);
    int column = 0;
    for (const int width : widths)
        grid->setColumnWidth(column++, width);
    for (int c = 0; c < widest.size() && c < model->columns().size(); ++c) {
        if (widest.at(c).isEmpty())
            continue;
        QFont font = grid->font();
        font.setBold(model->columns().at(c).bold);
        // The cell's text is drawn 4 pixels in and elided 6 pixels short of its edge.
        const int needed = QFontMetrics(font).horizontalAdvance(widest.at(c)) + 12;
        grid->setColumnWidth(c, qMax(grid->columnWidth(c), needed));
    }
}

int RecordGridWidth(const QTableView *grid)
{
    int width = 2 * grid->frameWidth() + grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        width += grid->columnWidth(c);
    return width;
}

void GridSelectDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const auto *view = qobject_cast<const QAbstractItemView *>(opt.widget);
    GridCellState cell;
    cell.gridEmpty = index.model()->rowCount() == 0;
    cell.currentRow = view && view->currentIndex().row() == index.row();
    cell.wholeRowSelect = view && view->selectionBehavior() == QAbstractItemView::SelectRows;
    cell.selectedColumn = view && view->currentIndex().column() == index.column();
    cell.editable = view && view->editTriggers() != QAbstractItemView::NoEditTriggers;
    const GridCellColors colors = GridSelect(cell, opt.font.bold());
    const QVariant background = index.data(Qt::BackgroundRole);
    const QVariant text = index.data(Qt::ForegroundRole);
    painter->save();
    painter->fillRect(opt.rect, colors.changed         ? QBrush(colors.background)
                                : background.isValid() ? QBrush(background.value<QColor>())
                                                       : opt.palette.base());
    QFont font = opt.font;
    font.setBold(colors.bold);
    painter->setFont(font);
    painter->setPen(colors.changed   ? colors.text
                    : text.isValid() ? text.value<QColor>()
                                     : opt.palette.color(QPalette::Text));
    const Qt::Alignment align =
        (opt.displayAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
    painter->drawText(opt.rect.adjusted(4, 0, -2, 0), align,
                      opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, opt.rect.width() - 6));
    painter->restore();
}
