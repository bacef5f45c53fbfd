#pragma once

// A read-only table model over a data set, for the search grids: chosen columns with
// their titles, texts by the display rule, bold and coloured columns. A result that
// comes a page at a time is fetched as the grid scrolls towards its end; one whose rows
// are all counted but held a page at a time shows every row at once, and the pages the
// grid paints are fetched once the painting is done.

#include <QAbstractTableModel>
#include <QColor>
#include <QStyledItemDelegate>

class DataSet;

struct GridColumn {
    QString title;
    QString field;
    bool bold = false;
    Qt::Alignment alignment = Qt::AlignLeft;
    QColor background = {}; // invalid: the grid's own
    QColor text = {};
};

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DataSetModel(DataSet &data, QList<GridColumn> columns, QObject *parent = nullptr);

    const QList<GridColumn> &columns() const { return m_columns; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Fetches the rows the grid asked for and did not find, the most recent first.
    void loadWanted();

signals:
    // A page could not be fetched; the rows already shown stay.
    void fetchFailed(const QString &message);

private:
    void reset();

    DataSet &m_data;
    QList<GridColumn> m_columns;
    QList<int> m_fieldIndex; // each column's field in the data set, -1 when absent
    int m_rows = 0;          // rows the view knows of
    bool m_resetting = false;
    bool m_fetching = false;
    mutable QList<int> m_wanted; // rows painted before they were fetched
    mutable bool m_loadQueued = false;
    bool m_loadFailed = false; // no more fetching until the next result: one error box
};

class QTableView;

// A read-only grid of whole rows over `model`: one row selected, the current row painted
// by GridSelect, no row numbers, the last column stretched, columns of the given widths,
// each widened where needed to show the widest realistic text of its column (`widest`,
// one per column, empty for none) in the column's own font, so that no value is cut.
void SetUpRecordGrid(QTableView *grid, DataSetModel *model, std::initializer_list<int> widths,
                     const QStringList &widest = {});
// The sum of the column widths, with room for the frame and the scroll bar.
int RecordGridWidth(const QTableView *grid);

// Paints the search grids' rows with GridSelect: the current row stands out; other rows
// keep their column's colours.
class GridSelectDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
