#pragma once

// A statement of the data module: SQL with bound parameters on one connection, and the
// rows it fetched under a cursor.

#include "DataSet.h"

#include <QHash>

// A statement and its parameter values, in order. No value taken from a buffer is ever
// part of the SQL text.
struct SqlStatement {
    QString sql;
    QList<Value> params;
    bool isEmpty() const { return sql.trimmed().isEmpty(); }
};

// Where the rows of a long list come from, a page at a time: the list's statement in its
// own order (backward false) or in the reverse order (backward true), ordered and without
// a limit, and, when it pages by key, only the rows after (before) `anchor` in the list's
// order (a row of the list, its values as the server sent them, in column order). The
// query adds the limit and, to reach a page far from any other, the offset.
struct PageSource {
    std::function<SqlStatement(bool backward, const std::optional<Row> &anchor)> page;
    // Whether `anchor` narrows the statement: then a page next to one already held is read
    // from that page's edge row, which costs the same wherever it lies.
    bool keyset = false;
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
    // A list of `total` rows (counted beforehand) held a page at a time: every row counts
    // from the start, so that a grid's scroll bar shows the whole list, and any row can be
    // reached at once (the first, the last, one in the middle); only the pages used last
    // stay in memory. The first page is fetched now. A list that changed since it was
    // counted still begins with its first row and ends with its last; where rows reached
    // from its two ends meet, one may show twice or be missed until the next count, and
    // rows beyond what the server has read as NULL.
    void openPaged(int pageSize, int total, PageSource source);
    // The same before the list is counted: the first page is fetched now and the list is
    // as long as that page until setTotal gives the count (which a page that came short
    // already is).
    void openPagedUncounted(int pageSize, PageSource source);
    // The same with the first page read elsewhere (on a connection of its own, off the
    // windows' thread) by firstPageStatement.
    void openPagedUncounted(int pageSize, PageSource source, const PgRawResult &firstPage);
    static SqlStatement firstPageStatement(int pageSize, const PageSource &source);
    // The list's length once counted: rows are added after those shown, or, should the
    // list be shorter, the list starts over at its first row.
    void setTotal(int total);
    // The length of the paged list is its count (given, or known from a short first page).
    bool isCounted() const { return m_counted; }
    bool isPaged() const { return bool(m_source.page); }
    // Pages held at most; the current row's page always stays.
    static constexpr int keptPages = 24;
    int pagesHeld() const { return int(m_held.size()); }
    // A row (0-based) with its values as the server sent them, if held.
    std::optional<Row> serverRow(int row) const;

    // Back to the default statement, and open it.
    void openDefault();
    void close();
    // Runs the statement without keeping rows; returns the rows affected.
    int execSql();

    bool canFetchMore() const override { return m_more; }
    void fetchMore() override;
    bool rowLoaded(int row) const override;
    void loadRow(int row) override;

protected:
    Value cell(int storageRow, int field) const override;

private:
    // Fetches the page that starts at row `offset`; false when it is the last.
    bool fetchPage(int offset);

    // A page of the paged list: rows [number * page size, + count) as fetched, in the
    // list's order or reversed.
    struct HeldPage {
        PgRawResult rows;
        int count = 0; // rows the page should have
        bool reversed = false;
        mutable quint64 used = 0;
        // The result row of the page's row i, or -1 when the result came short of it.
        int resultRow(int i) const;
    };
    void loadPage(int page);
    void dropOldPages();
    int pageRows(int page) const;
    // The page is held and has every row it should.
    bool pageComplete(int page) const;
    std::optional<Row> edgeRow(int page, bool last) const;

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
    // The paged list.
    PageSource m_source;
    QHash<int, HeldPage> m_held;
    int m_total = 0;
    bool m_counted = true;
    mutable quint64 m_clock = 0;
};
