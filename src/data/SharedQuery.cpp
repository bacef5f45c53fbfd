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

void SharedQuery::openKeyset(int pageSize, PageStatement page)
{
    close();
    m_pager = std::move(page);
    const SqlStatement first = m_pager(std::nullopt);
    m_sql = first.sql;
    m_params = first.params;
    m_pageSize = qMax(1, pageSize);
    m_connection.open();
    m_more = fetchPage(0);
    setOwnContent(m_pages.constFirst().fields(), m_fetched);
}

void SharedQuery::open(int pageSize)
{
    close();
    m_pager = nullptr;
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
    PgRawResult page;
    if (m_pager && offset > 0) {
        // The next page starts after the last row fetched, by its values as the server
        // sent them (a start with fractions of a second stays exact).
        const PgRawResult &previous = m_pages.constLast();
        const int lastRow = offset - 1 - m_starts.constLast();
        Row last;
        for (int f = 0; f < previous.fields().size(); ++f)
            last << previous.serverText(lastRow, f);
        const SqlStatement next = m_pager(last);
        page = m_connection.query(next.sql + QStringLiteral(" LIMIT %1").arg(m_pageSize + 1),
                                  next.params);
    } else if (m_pager) {
        page =
            m_connection.query(m_sql + QStringLiteral(" LIMIT %1").arg(m_pageSize + 1), m_params);
    } else {
        page = m_connection.query(
            m_sql + QStringLiteral(" LIMIT %1 OFFSET %2").arg(m_pageSize + 1).arg(offset),
            m_params);
    }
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

Value SharedQuery::cell(int storageRow, int field) const
{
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
    if (m_active)
        resetContent(false);
}

int SharedQuery::execSql()
{
    close();
    m_connection.open();
    return m_connection.exec(m_sql, m_params).affectedRows;
}
