/*
 * Edits rows in place in m_rows under a small state machine. append() and edit() start a change,
 * setValue() writes straight into the stored row, and post() keeps the change or cancel() undoes
 * it. Columns have to be defined before rows are added, since addField() closes the table and
 * drops its content.
 */
#include "MemTable.h"

MemTable::MemTable(QObject *parent)
    : DataSet(parent)
{}

void MemTable::clearFields()
{
    close();
    m_fields.clear();
    emit dataChanged();
}

void MemTable::addField(const FieldDef &field)
{
    close();
    m_fields << field;
}

void MemTable::createDataSet()
{
    resetContent(true);
    m_state = State::Browse;
    m_modified = false;
}

void MemTable::open()
{
    if (m_state == State::Inactive)
        createDataSet();
}

void MemTable::close()
{
    if (m_state == State::Inactive && !m_active)
        return;
    resetContent(false);
    m_state = State::Inactive;
    m_modified = false;
}

void MemTable::emptyDataSet()
{
    if (m_state == State::Inactive)
        return;
    resetContent(true);
    m_state = State::Browse;
}

void MemTable::append()
{
    open();
    if (m_state == State::Insert || m_state == State::Edit)
        post();
    m_rows << Row(m_fields.size());
    // The filter sees a row of NULLs and may reject it. With rows 0 and 2 visible and the new row
    // at 3, the block below makes m_visible {0, 2, 3} and m_pos 2; a later refilter() may hide the
    // row again.
    refilter(int(m_rows.size()) - 1);
    // A new row is current even when the filter would hide it.
    if (m_visible.isEmpty() || m_visible.at(m_pos) != m_rows.size() - 1) {
        m_visible << int(m_rows.size()) - 1;
        m_pos = int(m_visible.size()) - 1;
    }
    m_eof = m_bof = false;
    m_state = State::Insert;
    emit dataChanged();
    emit currentChanged();
}

void MemTable::appendRows(QList<Row> rows)
{
    open();
    if (m_state == State::Insert || m_state == State::Edit)
        post();
    if (rows.isEmpty())
        return;
    m_rows.append(std::move(rows));
    m_state = State::Browse;
    m_modified = false;
    // If the filter rejects the last row, the first visible one becomes current instead.
    refilter(int(m_rows.size()) - 1);
    emit dataChanged();
    emit currentChanged();
}

void MemTable::edit()
{
    open();
    if (m_state == State::Insert || m_state == State::Edit)
        return;
    // Rows may exist and all be filtered out; that too counts as empty here and adds a row.
    if (m_visible.isEmpty()) {
        append();
        return;
    }
    m_backup = m_rows.at(currentStorageRow());
    m_state = State::Edit;
}

void MemTable::post()
{
    if (m_state != State::Insert && m_state != State::Edit)
        return;
    m_state = State::Browse;
    m_modified = false;
    // The storage index is taken before m_visible is rebuilt. A row that no longer passes the
    // filter is hidden now, and the cursor goes to the first visible row.
    refilter(currentStorageRow());
    emit dataChanged();
}

void MemTable::cancel()
{
    // Both undo steps act on the current row, so the cursor must still be on the row being
    // changed: next() and the other moves neither post nor cancel.
    if (m_state == State::Insert) {
        m_rows.removeAt(currentStorageRow());
        refilter();
    } else if (m_state == State::Edit) {
        m_rows[currentStorageRow()] = m_backup;
    } else {
        return;
    }
    m_state = State::Browse;
    m_modified = false;
    emit dataChanged();
    emit currentChanged();
}

void MemTable::setValue(int field, const Value &value)
{
    if (field < 0 || field >= m_fields.size())
        throw DbError(QStringLiteral("42703"), QStringLiteral("coluna inexistente"));
    // Gives the write below a current row: edit() opens a closed table and adds a row when none is
    // visible.
    if (m_state != State::Insert && m_state != State::Edit)
        edit();
    m_rows[currentStorageRow()][field] = value;
    m_modified = true;
    emit currentChanged();
}

void MemTable::setValue(const QString &name, const Value &value)
{
    const int field = fieldIndex(name);
    if (field < 0)
        throw DbError(QStringLiteral("42703"), QStringLiteral("coluna inexistente: ") + name);
    setValue(field, value);
}

void MemTable::setFilter(std::function<bool(const DataSet &, const Row &)> filter)
{
    m_filter = std::move(filter);
    if (m_filtered) {
        refilter();
        emit dataChanged();
        emit currentChanged();
    }
}

void MemTable::setFiltered(bool on)
{
    if (m_filtered == on)
        return;
    m_filtered = on;
    refilter();
    emit dataChanged();
    emit currentChanged();
}
