/*
 * Keeps a cursor over rows of nullable text and answers reads by column index or name. A visible
 * row number goes through storageRow() to a storage index, and cell() reads the value there. With
 * m_ownCount at 0 or more the two numbers are the same; at -1, m_visible, rebuilt by refilter(),
 * translates. The moves call loadRow() before they touch m_pos, so a fetch that throws leaves the
 * cursor unchanged.
 */
#include "DataSet.h"

#include "foundation/uGlobalVars.h"

#include <numeric>

DataSet::DataSet(QObject *parent)
    : QObject(parent)
{}

int DataSet::fieldIndex(const QString &name) const
{
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void DataSet::first()
{
    if (!isEmpty())
        loadRow(0);
    m_pos = 0;
    m_bof = true;
    m_eof = isEmpty();
    emit currentChanged();
}

void DataSet::last()
{
    // An empty set gives 0 here instead of -1, so m_pos stays a valid start for rows added later.
    const int pos = qMax(0, recordCount() - 1);
    if (!isEmpty())
        loadRow(pos);
    m_pos = pos;
    m_eof = true;
    m_bof = isEmpty();
    emit currentChanged();
}

void DataSet::next()
{
    // On the last row in memory the next page is fetched first. With 100 rows and m_pos 99, a page
    // of 50 raises recordCount() to 150 and the test below moves to 100; if nothing came, m_eof is
    // set and m_pos stays on the last row.
    if (m_pos + 1 >= recordCount() && canFetchMore())
        fetchMore();
    if (m_pos + 1 < recordCount()) {
        loadRow(m_pos + 1);
        ++m_pos;
        m_bof = false;
        m_eof = false;
    } else {
        m_eof = true;
    }
    emit currentChanged();
}

void DataSet::prior()
{
    if (m_pos > 0) {
        loadRow(m_pos - 1);
        --m_pos;
        m_eof = false;
        m_bof = false;
    } else {
        m_bof = true;
    }
    emit currentChanged();
}

bool DataSet::moveTo(int recNo)
{
    if (recNo < 1 || recNo > recordCount())
        return false;
    loadRow(recNo - 1);
    m_pos = recNo - 1;
    // Both marks are cleared even on the first or last row: moveTo(1) leaves bof() false, where
    // first() sets it.
    m_bof = m_eof = false;
    emit currentChanged();
    return true;
}

int DataSet::currentStorageRow() const
{
    return isEmpty() ? -1 : storageRow(m_pos);
}

Value DataSet::value(int field) const
{
    const int row = currentStorageRow();
    if (row < 0 || field < 0 || field >= m_fields.size())
        return std::nullopt;
    return cell(row, field);
}

Value DataSet::valueAt(int row, int field) const
{
    if (row < 0 || row >= recordCount() || field < 0 || field >= m_fields.size())
        return std::nullopt;
    return cell(storageRow(row), field);
}

Value DataSet::cell(int storageRow, int field) const
{
    return m_rows.at(storageRow).at(field);
}

Value DataSet::value(const QString &name) const
{
    return value(fieldIndex(name));
}

QString DataSet::text(const QString &name) const
{
    return value(name).value_or(QString());
}

QString DataSet::displayText(const QString &fieldName, const Value &value)
{
    const QString v = value.value_or(QString());
    const QString name = fieldName.toLower();
    const CodeList *list = name == u"zim_st"      ? &vgLstSituacaoAgenda
                           : name == u"zim_tipo"  ? &vgLstTipoAgenda
                           : name == u"hab_setor" ? &vgLstHabSetor
                           : name == u"hab_st"    ? &vgLstHabStatus
                                                  : nullptr;
    return list ? u' ' + list->describe(v) : v;
}

QString DataSet::displayText(const QString &name) const
{
    return displayText(name, value(name));
}

void DataSet::setContent(const QList<FieldDef> &fields, QList<Row> rows)
{
    m_fields = fields;
    m_rows = std::move(rows);
    m_active = true;
    // Must precede first(): it sets m_ownCount to -1 and rebuilds m_visible, from which the rows
    // are then counted.
    refilter();
    first();
    emit dataChanged();
}

void DataSet::setOwnContent(const QList<FieldDef> &fields, int count)
{
    m_fields = fields;
    m_rows.clear();
    m_visible.clear();
    m_ownCount = count;
    m_active = true;
    m_pos = 0;
    m_bof = true;
    m_eof = count == 0;
    emit dataChanged();
    emit currentChanged();
}

void DataSet::appendOwnRows(int count)
{
    if (count <= 0)
        return;
    // m_ownCount may still be -1, which counts as no rows. With 100 rows, 50 more are announced as
    // 100 to 149.
    const int first = qMax(0, m_ownCount);
    m_ownCount = first + count;
    if (first == 0)
        m_eof = false;
    emit rowsAppended(first, first + count - 1);
}

void DataSet::resetContent(bool active)
{
    // Dropped with their room: a result of many rows leaves none of its memory behind.
    m_rows = {};
    m_visible = {};
    m_ownCount = -1;
    m_active = active;
    m_pos = 0;
    m_eof = m_bof = true;
    emit dataChanged();
    emit currentChanged();
}

void DataSet::refilter(int keepRow)
{
    m_ownCount = -1;
    m_visible.clear();
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (!m_filtered || !m_filter || m_filter(*this, m_rows.at(i)))
            m_visible << int(i);
    m_pos = 0;
    // keepRow is a storage index: with m_visible {0, 2, 5}, 5 puts m_pos at 2. A row the filter
    // hides leaves it at 0. No signal is sent here; callers emit their own.
    if (keepRow >= 0) {
        const qsizetype at = m_visible.indexOf(keepRow);
        if (at >= 0)
            m_pos = int(at);
    }
    m_bof = m_pos == 0;
    m_eof = m_visible.isEmpty();
}
