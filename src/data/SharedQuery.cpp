#include "SharedQuery.h"

#include <algorithm>

SharedQuery::SharedQuery(PgConnection &connection, const QString &defaultSql, QObject *parent)
    : DataSet(parent)
    , m_connection(connection)
    , m_defaultSql(defaultSql)
    , m_sql(defaultSql)
{}

void SharedQuery::setSql(const QString &sql, const QList<Value> &params)
{
    close();
    m_sql = sql;
    m_params = params;
}

void SharedQuery::open(int pageSize)
{
    close();
    m_pageSize = qMax(0, pageSize);
    m_connection.open(); // a closed connection opens on use (nothing when open)
    m_more = fetchPage(0);
    setOwnContent(m_pages.constFirst().fields(), m_fetched);
}

bool SharedQuery::fetchPage(int offset)
{
    if (m_pageSize == 0) {
        m_pages << m_connection.query(m_sql, m_params);
        m_starts << offset;
        m_fetched = m_pages.constLast().rowCount();
        return false;
    }
    // One row beyond the page tells whether another page follows. The limits are our
    // own numbers, never typed text.
    const PgRawResult page = m_connection.query(
        m_sql + QStringLiteral(" LIMIT %1 OFFSET %2").arg(m_pageSize + 1).arg(offset), m_params);
    const bool more = page.rowCount() > m_pageSize;
    m_pages << page;
    m_starts << offset;
    m_fetched = offset + qMin(page.rowCount(), m_pageSize);
    return more;
}

void SharedQuery::fetchMore()
{
    if (!m_more)
        return;
    const int before = m_fetched;
    try {
        m_connection.open();
        m_more = fetchPage(m_fetched);
    } catch (...) {
        m_more = false; // what was fetched stays; no further page is asked for
        throw;
    }
    appendOwnRows(m_fetched - before);
}

void SharedQuery::openPaged(int pageSize, int total, PageSource source)
{
    close();
    m_source = std::move(source);
    m_pageSize = qMax(1, pageSize);
    m_total = qMax(0, total);
    m_counted = true;
    const SqlStatement first = m_source.page(false, std::nullopt);
    m_sql = first.sql;
    m_params = first.params;
    m_connection.open();
    QList<FieldDef> fields;
    if (m_total > 0) {
        loadPage(0);
        fields = m_held.value(0).rows.fields();
    } else {
        // Nothing to show, but the columns are known all the same.
        fields = m_connection.query(m_sql + QStringLiteral(" LIMIT 0"), m_params).fields();
    }
    setOwnContent(fields, m_total);
}

SqlStatement SharedQuery::firstPageStatement(int pageSize, const PageSource &source)
{
    // The text loadPage gives the first page, so that a connection that reads pages of
    // both kinds prepares one statement.
    SqlStatement s = source.page(false, std::nullopt);
    s.sql += QStringLiteral(" LIMIT %1").arg(qMax(1, pageSize));
    return s;
}

void SharedQuery::openPagedUncounted(int pageSize, PageSource source)
{
    m_connection.open();
    const SqlStatement first = firstPageStatement(pageSize, source);
    const PgRawResult page = m_connection.query(first.sql, first.params);
    openPagedUncounted(pageSize, std::move(source), page);
}

void SharedQuery::openPagedUncounted(int pageSize, PageSource source, const PgRawResult &firstPage)
{
    close();
    m_source = std::move(source);
    m_pageSize = qMax(1, pageSize);
    const SqlStatement list = m_source.page(false, std::nullopt);
    m_sql = list.sql;
    m_params = list.params;
    // A page that came short is the whole list; a full one is as long as the list until
    // setTotal gives its count.
    const int fetched = qMin(firstPage.rowCount(), m_pageSize);
    m_counted = fetched < m_pageSize;
    m_total = fetched;
    if (fetched > 0) {
        HeldPage held;
        held.rows = firstPage;
        held.count = fetched;
        held.used = ++m_clock;
        m_held.insert(0, held);
    }
    setOwnContent(firstPage.fields(), m_total);
}

void SharedQuery::setTotal(int total)
{
    total = qMax(0, total);
    if (!isPaged())
        return;
    m_counted = true;
    if (total == m_total)
        return;
    // A page read from the list's end stands where the old length put it.
    for (auto it = m_held.begin(); it != m_held.end();)
        it = it->reversed ? m_held.erase(it) : std::next(it);
    if (total > m_total) {
        const int before = m_total;
        m_total = total;
        // A page that came short (the list grew since) is read again in full.
        for (auto it = m_held.begin(); it != m_held.end();)
            it = it->count != pageRows(it.key()) ? m_held.erase(it) : std::next(it);
        appendOwnRows(total - before);
        return;
    }
    for (auto it = m_held.begin(); it != m_held.end();)
        it = (it.key() + 1) * m_pageSize > total ? m_held.erase(it) : std::next(it);
    m_total = total;
    setOwnContent(fields(), m_total);
}

int SharedQuery::HeldPage::resultRow(int i) const
{
    const int r = reversed ? count - 1 - i : i;
    return r >= 0 && r < rows.rowCount() ? r : -1;
}

int SharedQuery::pageRows(int page) const
{
    return qBound(0, m_total - page * m_pageSize, m_pageSize);
}

bool SharedQuery::pageComplete(int page) const
{
    const auto it = m_held.constFind(page);
    return it != m_held.cend() && it->rows.rowCount() >= it->count;
}

std::optional<Row> SharedQuery::edgeRow(int page, bool last) const
{
    const int count = pageRows(page);
    return count > 0 ? serverRow(page * m_pageSize + (last ? count - 1 : 0)) : std::nullopt;
}

std::optional<Row> SharedQuery::serverRow(int row) const
{
    if (!isPaged()) {
        if (!m_active || row < 0 || row >= m_fetched)
            return std::nullopt;
        const auto it = std::upper_bound(m_starts.cbegin(), m_starts.cend(), row);
        const qsizetype page = (it - m_starts.cbegin()) - 1;
        if (page < 0)
            return std::nullopt;
        const PgRawResult &rows = m_pages.at(page);
        Row values;
        for (int f = 0; f < rows.fields().size(); ++f)
            values << rows.serverText(row - m_starts.at(page), f);
        return values;
    }
    if (row < 0 || row >= m_total)
        return std::nullopt;
    const auto it = m_held.constFind(row / m_pageSize);
    if (it == m_held.cend())
        return std::nullopt;
    const int r = it->resultRow(row % m_pageSize);
    if (r < 0)
        return std::nullopt;
    Row values;
    for (int f = 0; f < it->rows.fields().size(); ++f)
        values << it->rows.serverText(r, f);
    return values;
}

void SharedQuery::loadPage(int page)
{
    const int first = page * m_pageSize;
    const int count = pageRows(page);
    if (count <= 0 || m_held.contains(page))
        return;
    // The cheapest way to the page: from a whole page beside it, by key; else counting
    // rows from the nearer end of the list, so that the last page costs what the first
    // does and a page in the middle at most half the list.
    std::optional<Row> anchor;
    bool backward = false;
    int offset = 0;
    if (m_source.keyset && page > 0 && pageComplete(page - 1)) {
        anchor = edgeRow(page - 1, true);
    } else if (m_source.keyset && pageComplete(page + 1)) {
        anchor = edgeRow(page + 1, false);
        backward = true;
    } else if (first <= m_total - first - count) {
        offset = first;
    } else {
        backward = true;
        offset = m_total - first - count;
    }
    const SqlStatement s = m_source.page(backward, anchor);
    QString sql = s.sql + QStringLiteral(" LIMIT %1").arg(count);
    if (offset > 0)
        sql += QStringLiteral(" OFFSET %1").arg(offset);
    HeldPage held;
    held.rows = m_connection.query(sql, s.params);
    held.count = count;
    held.reversed = backward;
    held.used = ++m_clock;
    m_held.insert(page, held);
    dropOldPages();
}

void SharedQuery::dropOldPages()
{
    const int current = isEmpty() ? -1 : m_pos / m_pageSize;
    while (m_held.size() > keptPages) {
        int oldest = -1;
        quint64 when = 0;
        for (auto it = m_held.cbegin(); it != m_held.cend(); ++it)
            if (it.key() != current && (oldest < 0 || it->used < when)) {
                oldest = it.key();
                when = it->used;
            }
        if (oldest < 0)
            return;
        m_held.remove(oldest);
    }
}

bool SharedQuery::rowLoaded(int row) const
{
    return !isPaged() || m_held.contains(row / m_pageSize);
}

void SharedQuery::loadRow(int row)
{
    if (!isPaged() || row < 0 || row >= m_total)
        return;
    const auto it = m_held.constFind(row / m_pageSize);
    if (it != m_held.cend()) {
        it->used = ++m_clock;
        return;
    }
    m_connection.open();
    loadPage(row / m_pageSize);
}

Value SharedQuery::cell(int storageRow, int field) const
{
    if (isPaged()) {
        const auto it = m_held.constFind(storageRow / m_pageSize);
        if (it == m_held.cend())
            return std::nullopt;
        const int r = it->resultRow(storageRow % m_pageSize);
        return r < 0 ? std::nullopt : it->rows.value(r, field);
    }
    // The page holding the row: the last one starting at or before it.
    const auto it = std::upper_bound(m_starts.cbegin(), m_starts.cend(), storageRow);
    const qsizetype page = (it - m_starts.cbegin()) - 1;
    if (page < 0)
        return std::nullopt;
    return m_pages.at(page).value(storageRow - m_starts.at(page), field);
}

void SharedQuery::openDefault()
{
    setSql(m_defaultSql);
    open();
}

void SharedQuery::close()
{
    m_pages.clear();
    m_starts.clear();
    m_fetched = 0;
    m_more = false;
    m_source = {};
    m_held.clear();
    m_total = 0;
    if (m_active)
        resetContent(false);
}

int SharedQuery::execSql()
{
    close();
    m_connection.open();
    return m_connection.exec(m_sql, m_params).affectedRows;
}
