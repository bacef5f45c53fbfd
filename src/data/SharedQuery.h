#pragma once

// A statement of the data module: SQL with bound parameters on one connection, and the
// rows it fetched under a cursor.

#include "DataSet.h"

// A statement and its parameter values, in order. No value taken from a buffer is ever
// part of the SQL text.
struct SqlStatement {
    QString sql;
    QList<Value> params;
    bool isEmpty() const { return sql.trimmed().isEmpty(); }
};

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
    // With a page size the statement (a SELECT whose order is total, so that pages
    // neither overlap nor skip) fetches that many rows at a time, the next page when
    // asked for; without one, every row at once.
    void open(int pageSize = 0);
    // A result fetched a page at a time by key: `page` gives the statement of the first
    // page (no row) and of each next one (the last row fetched, its values as the server
    // sent them, in column order), ordered and without a limit; the query adds the limit.
    using PageStatement = std::function<SqlStatement(const std::optional<Row> &lastRow)>;
    void openKeyset(int pageSize, PageStatement page);
    // Back to the default statement, and open it.
    void openDefault();
    void close();
    // Runs the statement without keeping rows; returns the rows affected.
    int execSql();

    bool canFetchMore() const override { return m_more; }
    void fetchMore() override;

protected:
    Value cell(int storageRow, int field) const override;

private:
    // Fetches the page that starts at row `offset`; false when it is the last.
    bool fetchPage(int offset);

    PgConnection &m_connection;
    QString m_defaultSql;
    QString m_sql;
    QList<Value> m_params;
    // The rows as fetched, page after page; m_starts[i] is the first row of page i.
    QList<PgRawResult> m_pages;
    QList<int> m_starts;
    int m_fetched = 0;
    int m_pageSize = 0;
    bool m_more = false;
    PageStatement m_pager;
};
