#pragma once

// Rows of nullable text under named, typed columns, with a current row: what the shared
// queries fetch and what the in-memory tables hold. Column names match without regard
// to case, as the program writes them in upper case and the server answers in lower.

#include "PgConnection.h"

#include <QObject>

#include <functional>

class DataSet : public QObject {
    Q_OBJECT
public:
    explicit DataSet(QObject *parent = nullptr);

    const QList<FieldDef> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const; // -1 when there is no such column
    bool isActive() const { return m_active; }

    // Rows as seen through the filter, if any.
    int recordCount() const { return m_ownCount >= 0 ? m_ownCount : int(m_visible.size()); }
    bool isEmpty() const { return recordCount() == 0; }
    int recNo() const { return isEmpty() ? 0 : m_pos + 1; } // 1-based, 0 when empty
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    // Moving to a row that must first be fetched (a result held a page at a time) throws
    // DbError when it cannot be; the current row then stays where it was.
    void first();
    void last();
    void next();
    void prior();
    bool moveTo(int recNo);

    // The current row's value of a column (NULL when there is no current row).
    Value value(int field) const;
    Value value(const QString &name) const;
    // As text: NULL is the empty text.
    QString text(const QString &name) const;
    // The text shown for the column: the state, type, sector and status codes as one
    // blank and their code list entry; every other column as its text.
    QString displayText(const QString &name) const;
    static QString displayText(const QString &fieldName, const Value &value);

    // A value of a visible row (0-based), whatever the current row.
    Value valueAt(int row, int field) const;

    // Results fetched in pages: whether rows remain on the server, and fetching the next
    // page (throws DbError). next() past the last row fetched fetches on its own.
    virtual bool canFetchMore() const { return false; }
    virtual void fetchMore() {}
    // Results whose every row is counted but only some are in memory: whether a visible
    // row is, and fetching it with the rows around it (throws DbError).
    virtual bool rowLoaded(int row) const
    {
        Q_UNUSED(row);
        return true;
    }
    virtual void loadRow(int row) { Q_UNUSED(row); }

signals:
    // Structure, content or filter changed.
    void dataChanged();
    // Rows first..last (0-based, visible rows) were added after the others.
    void rowsAppended(int first, int last);
    // The current row moved or its values changed.
    void currentChanged();

protected:
    // The value of a stored row; storage is m_rows unless a subclass keeps its own.
    virtual Value cell(int storageRow, int field) const;
    void setContent(const QList<FieldDef> &fields, QList<Row> rows);
    // Content kept by the subclass: rows 0..count-1 of its own storage, all visible.
    void setOwnContent(const QList<FieldDef> &fields, int count);
    void appendOwnRows(int count);
    void resetContent(bool active);
    void refilter(int keepRow = -1);
    int currentStorageRow() const;
    // The storage row of a visible row.
    int storageRow(int row) const { return m_ownCount >= 0 ? row : m_visible.at(row); }

    QList<FieldDef> m_fields;
    QList<Row> m_rows;
    QList<int> m_visible; // storage indexes of the rows that pass the filter
    // Own content: rows 0..m_ownCount-1 of the subclass's storage, all visible, without
    // an index list (a result of a million rows needs none); -1 when m_visible rules.
    int m_ownCount = -1;
    std::function<bool(const DataSet &, const Row &)> m_filter;
    bool m_filtered = false;
    bool m_active = false;
    int m_pos = 0;
    bool m_eof = true;
    bool m_bof = true;
};
