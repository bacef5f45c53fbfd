#pragma once

// A read-only table model over a data set, for the search grids: chosen columns with
// their titles, texts by the display rule, bold columns.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

class DataSet;

struct GridColumn {
    QString title;
    QString field;
    bool bold = false;
};

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DataSetModel(DataSet &data, QList<GridColumn> columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    DataSet &m_data;
    QList<GridColumn> m_columns;
};

// Paints the search grids' rows with GridSelect: the current row stands out.
class GridSelectDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
