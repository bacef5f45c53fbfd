#pragma once

// The in-memory table that editors use as their working copy and the dashboard as its
// board: columns cloned from a query, rows of nullable text, a current row, the states
// inactive / browse / insert / edit, a modified mark and a filter.

#include "DataSet.h"

class MemTable : public DataSet {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Insert, Edit };

    explicit MemTable(QObject *parent = nullptr);

    State state() const { return m_state; }
    // Changed since the last post, cancel or (re)creation.
    bool isModified() const { return m_modified; }

    // Closes and drops the column definitions.
    void clearFields();
    void addField(const FieldDef &field);
    // Opens as an empty table with the columns defined.
    void createDataSet();
    // Opens (empty) when closed; nothing when open.
    void open();
    void close();
    void emptyDataSet();

    // A new row after the last one, current, in insert state (a pending edit is posted).
    void append();
    // Rows added after the last one in one step (each with a value per column), as if
    // appended and posted one by one; the last becomes current.
    void appendRows(QList<Row> rows);
    // Edit state on the current row; an empty table gets a new row instead.
    void edit();
    void post();
    void cancel();

    // Sets a column of the current row; in browse state this starts editing it.
    void setValue(int field, const Value &value);
    void setValue(const QString &name, const Value &value);
    void setText(const QString &name, const QString &text) { setValue(name, Value(text)); }

    void setFilter(std::function<bool(const DataSet &, const Row &)> filter);
    void setFiltered(bool on);
    // Every row in storage order, ignoring the filter.
    const QList<Row> &allRows() const { return m_rows; }

private:
    State m_state = State::Inactive;
    bool m_modified = false;
    Row m_backup; // the row as it was before edit
};
