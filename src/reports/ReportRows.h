#pragma once

// The rows of a report, held compactly: each row's values as the server sent them, one
// after the other in large blocks, converted to the program's text forms only when a
// value is shown. A year of appointments is a few hundred thousand rows; held as lists of
// strings it would take several times the room.

#include "data/PgConnection.h"

#include <QByteArray>
#include <QHash>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct SqlStatement;

class ReportRows {
public:
    ReportRows() = default;
    ReportRows(const ReportRows &) = delete;
    ReportRows &operator=(const ReportRows &) = delete;
    ReportRows(ReportRows &&) = default;
    ReportRows &operator=(ReportRows &&) = default;

    void setFields(const QList<FieldDef> &fields);
    const QList<FieldDef> &fields() const { return m_fields; }
    // The position of a column by its name, in any case; -1 when there is none.
    int fieldIndex(QStringView name) const;

    qsizetype rowCount() const { return qsizetype(m_rows.size()); }
    // The value as the server sent it (NULL reads as empty).
    QByteArrayView raw(qsizetype row, int field) const;
    // The value in the program's text form (dd/mm/yyyy, "1234,56", char(n) trimmed, an
    // interval as "hh:mm:ss" with as many hours as it holds).
    QString text(qsizetype row, int field) const;
    // The value read as a whole number (blanks around it allowed), or `fallback`.
    int integer(qsizetype row, int field, int fallback = -1) const;

    // Appends a row of `count` values.
    void appendRow(const char *const *values, const int *lengths, int count);

    // Room the rows take, for the benchmark's figures.
    qsizetype bytesUsed() const;

private:
    struct RowRef {
        quint32 block;
        quint32 offset;
    };
    struct BlockFree {
        void operator()(char *data) const;
    };
    struct Block {
        std::unique_ptr<char, BlockFree> data;
        qsizetype size = 0;
        qsizetype capacity = 0;
    };
    char *reserve(qsizetype bytes, RowRef &where);

    QList<FieldDef> m_fields;
    QHash<QString, int> m_byName;
    std::vector<Block> m_blocks;
    std::vector<RowRef> m_rows;
};

// Runs the statement through a cursor on the connection and appends its rows to `rows`,
// a batch at a time, so that the client library never holds more than one batch besides
// the rows. `progress` (may be empty) hears the row count after each batch; a `stop`
// request ends the fetch early with what was read, and the function returns false.
// Throws DbError; the connection is left outside any transaction.
bool FetchReportRows(PgConnection &connection, const SqlStatement &statement, ReportRows &rows,
                     const std::function<void(qsizetype)> &progress = {},
                     const std::atomic<bool> *stop = nullptr, int batch = 5000);

// Whether a column of this type is an interval (a duration).
bool IsIntervalOid(unsigned oid);
// The seconds of an interval as the server writes it ("02:00:00", "1 day 03:15:00",
// "-00:30:00"); 0 for anything it cannot read.
qint64 IntervalSeconds(QByteArrayView text);
// Seconds as "hh:mm:ss", hours going past 24 as needed.
QString SecondsToHours(qint64 seconds);
