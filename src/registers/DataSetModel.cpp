#include "DataSetModel.h"

#include "data/DataSet.h"
#include "widgets/uFuncWindows.h"

#include <QAbstractItemView>
#include <QFont>
#include <QPainter>

DataSetModel::DataSetModel(DataSet &data, QList<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_data(data)
    , m_columns(std::move(columns))
{
    connect(&m_data, &DataSet::dataChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_data.recordCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_data.recordCount() ||
        index.column() >= m_columns.size())
        return {};
    const GridColumn &c = m_columns.at(index.column());
    if (role == Qt::DisplayRole)
        return DataSet::displayText(c.field,
                                    m_data.valueAt(index.row(), m_data.fieldIndex(c.field)));
    if (role == Qt::FontRole && c.bold) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return {};
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= m_columns.size())
        return {};
    return m_columns.at(section).title;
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
    painter->save();
    painter->fillRect(opt.rect, colors.changed ? QBrush(colors.background) : opt.palette.base());
    QFont font = opt.font;
    font.setBold(colors.bold);
    painter->setFont(font);
    painter->setPen(colors.changed ? colors.text : opt.palette.color(QPalette::Text));
    painter->drawText(opt.rect.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, opt.rect.width() - 6));
    painter->restore();
}
