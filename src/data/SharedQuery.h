#pragma once

// A statement of the data module: SQL with bound parameters on one connection, and the
// rows it fetched under a cursor.

#include "DataSet.h"

class SharedQuery : public DataSet {
    Q_OBJECT
public:
    // defaultSql: the statement the query starts with (and returns to with
    // openDefault); a prototype query's default fetches no row but all columns.
    SharedQuery(PgConnection &connection, const QString &defaultSql = {},
                QObject *parent = nullptr);

    PgConnection &connection() const { return m_connection; }
    const QString &sql() const { return m_sql; }
    const QList<Value> &params() const { return m_params; }
    void setSql(const QString &sql, const QList<Value> &params = {});
    const QString &defaultSql() const { return m_defaultSql; }

    // Runs the statement and keeps its rows; throws DbError. The query is closed first;
    // a closed connection is opened first, as the data access layer always did.
    void open();
    // Back to the default statement, and open it.
    void openDefault();
    void close();
    // Runs the statement without keeping rows; returns the rows affected.
    int execSql();

private:
    PgConnection &m_connection;
    QString m_defaultSql;
    QString m_sql;
    QList<Value> m_params;
};
