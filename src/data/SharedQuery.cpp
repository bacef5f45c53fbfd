#include "SharedQuery.h"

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

void SharedQuery::open()
{
    close();
    m_connection.open(); // a closed connection opens on use (nothing when open)
    PgResult result = m_connection.exec(m_sql, m_params);
    setContent(result.fields, std::move(result.rows));
}

void SharedQuery::openDefault()
{
    setSql(m_defaultSql);
    open();
}

void SharedQuery::close()
{
    if (m_active)
        resetContent(false);
}

int SharedQuery::execSql()
{
    close();
    m_connection.open();
    return m_connection.exec(m_sql, m_params).affectedRows;
}
