#include "ReportRows.h"

#include "data/PgValues.h"
#include "data/SharedQuery.h"
#include "foundation/uFunc.h"

#include <libpq-fe.h>

#include <cstring>
#include <new>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {
// A block is large enough that its header costs nothing per row and small enough that
// the last, partly filled one wastes little.
constexpr qsizetype BlockBytes = 4 << 20;
// Blocks start on a large-page boundary and are whole large pages, offered to the kernel
// as such: filled 4 KiB page by 4 KiB page, a year of rows takes some 25,000 page faults,
// and under a hypervisor those alone cost more than reading the rows from the server.
constexpr qsizetype LargePage = 2 << 20;
} // namespace

bool IsIntervalOid(unsigned oid)
{
    return oid == 1186;
}

void ReportRows::BlockFree::operator()(char *data) const
{
    ::operator delete(data, std::align_val_t(LargePage));
}

void ReportRows::setFields(const QList<FieldDef> &fields)
{
    m_fields = fields;
    m_byName.clear();
    for (int i = 0; i < fields.size(); ++i)
        m_byName.insert(fields.at(i).name.toLower(), i);
}

int ReportRows::fieldIndex(QStringView name) const
{
    return m_byName.value(name.toString().toLower(), -1);
}

char *ReportRows::reserve(qsizetype bytes, RowRef &where)
{
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().size < bytes) {
        Block block;
        // A row longer than a block gets one of its own.
        block.capacity = (std::max(BlockBytes, bytes) + LargePage - 1) / LargePage * LargePage;
        block.data.reset(static_cast<char *>(
            ::operator new(size_t(block.capacity), std::align_val_t(LargePage))));
#ifdef Q_OS_LINUX
        // Only a request: where large pages are off, the block fills as any other memory does.
        madvise(block.data.get(), size_t(block.capacity), MADV_HUGEPAGE);
#endif
        m_blocks.push_back(std::move(block));
    }
    Block &block = m_blocks.back();
    where = {quint32(m_blocks.size() - 1), quint32(block.size)};
    block.size += bytes;
    return block.data.get() + where.offset;
}

void ReportRows::appendRow(const char *const *values, const int *lengths, int count)
{
    qsizetype bytes = qsizetype(count) * qsizetype(sizeof(quint32));
    for (int i = 0; i < count; ++i)
        bytes += lengths[i];
    RowRef where;
    char *out = reserve(bytes, where);
    char *data = out + count * sizeof(quint32);
    for (int i = 0; i < count; ++i) {
        const quint32 length = quint32(lengths[i]);
        std::memcpy(out + i * sizeof(quint32), &length, sizeof length);
        if (length) {
            std::memcpy(data, values[i], length);
            data += length;
        }
    }
    m_rows.push_back(where);
}

QByteArrayView ReportRows::raw(qsizetype row, int field) const
{
    if (row < 0 || row >= rowCount() || field < 0 || field >= m_fields.size())
        return {};
    const RowRef where = m_rows[size_t(row)];
    const char *base = m_blocks[where.block].data.get() + where.offset;
    const char *data = base + m_fields.size() * sizeof(quint32);
    quint32 length = 0;
    for (int i = 0; i <= field; ++i) {
        if (i)
            data += length;
        std::memcpy(&length, base + i * sizeof(quint32), sizeof length);
    }
    return QByteArrayView(data, length);
}

QString ReportRows::text(qsizetype row, int field) const
{
    const QByteArrayView value = raw(row, field);
    if (value.isEmpty())
        return {};
    const FieldDef &def = m_fields.at(field);
    // The server writes a day or more as "1 day 02:00:00"; the reports and their totals
    // read durations as hours, whatever their count.
    if (IsIntervalOid(def.typeOid))
        return SecondsToHours(IntervalSeconds(value));
    return PgValues::fromServer(def.type, def.typeOid, value.data(), int(value.size()));
}

int ReportRows::integer(qsizetype row, int field, int fallback) const
{
    const QByteArrayView value = raw(row, field).trimmed();
    if (value.isEmpty())
        return fallback;
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok ? n : fallback;
}

qsizetype ReportRows::bytesUsed() const
{
    qsizetype bytes = qsizetype(m_rows.capacity() * sizeof(RowRef));
    for (const Block &block : m_blocks)
        bytes += block.capacity;
    return bytes;
}

bool FetchReportRows(PgConnection &connection, const SqlStatement &statement, ReportRows &rows,
                     const std::function<void(qsizetype)> &progress, const std::atomic<bool> *stop,
                     int batch)
{
    // A cursor lives in a transaction; a read-only one leaves nothing to undo.
    connection.exec(QStringLiteral("BEGIN READ ONLY"));
    bool complete = true;
    try {
        connection.exec(QStringLiteral("DECLARE zimbeta_report NO SCROLL CURSOR FOR ") +
                            statement.sql,
                        statement.params);
        const QString fetch = QStringLiteral("FETCH FORWARD %1 FROM zimbeta_report").arg(batch);
        bool first = true;
        std::vector<const char *> values;
        std::vector<int> lengths;
        for (;;) {
            if (stop && stop->load()) {
                complete = false;
                break;
            }
            const PgRawResult result = connection.query(fetch);
            if (first) {
                rows.setFields(result.fields());
                first = false;
            }
            const PGresult *res = result.handle();
            const int count = result.rowCount();
            const int columns = int(result.fields().size());
            values.resize(size_t(columns));
            lengths.resize(size_t(columns));
            for (int r = 0; r < count; ++r) {
                for (int c = 0; c < columns; ++c) {
                    values[size_t(c)] = PQgetvalue(res, r, c);
                    lengths[size_t(c)] = PQgetlength(res, r, c);
                }
                rows.appendRow(values.data(), lengths.data(), columns);
            }
            if (progress)
                progress(rows.rowCount());
            if (count < batch)
                break;
        }
        connection.exec(QStringLiteral("ROLLBACK"));
    } catch (const DbError &) {
        // A lost connection has no transaction left to end.
        if (connection.isOpen()) {
            try {
                connection.exec(QStringLiteral("ROLLBACK"));
            } catch (const DbError &) {
            }
        }
        throw;
    }
    return complete;
}

qint64 IntervalSeconds(QByteArrayView text)
{
    // ISO style: "[N day[s] ][-]hh:mm:ss[.ffffff]"; the days may be negative too.
    const QByteArrayView t = text.trimmed();
    qint64 days = 0;
    QByteArrayView clock = t;
    const qsizetype space = t.indexOf(' ');
    if (space > 0) {
        bool ok = false;
        days = t.first(space).toLongLong(&ok);
        if (!ok)
            return 0;
        const qsizetype after = t.indexOf(' ', space + 1);
        clock = after > 0 ? t.sliced(after + 1) : QByteArrayView();
    }
    qint64 seconds = days * 86400;
    if (clock.isEmpty())
        return seconds;
    bool negative = false;
    if (clock.startsWith('-') || clock.startsWith('+')) {
        negative = clock.startsWith('-');
        clock = clock.sliced(1);
    }
    const qsizetype dot = clock.indexOf('.');
    if (dot >= 0)
        clock = clock.first(dot);
    qint64 h = 0, m = 0, s = 0;
    const QByteArray copy = clock.toByteArray();
    const QList<QByteArray> fields = copy.split(':');
    if (fields.size() != 3)
        return seconds;
    bool okh = false, okm = false, oks = false;
    h = fields[0].toLongLong(&okh);
    m = fields[1].toLongLong(&okm);
    s = fields[2].toLongLong(&oks);
    if (!okh || !okm || !oks)
        return seconds;
    const qint64 clockSeconds = h * 3600 + m * 60 + s;
    return seconds + (negative ? -clockSeconds : clockSeconds);
}

QString SecondsToHours(qint64 seconds)
{
    const bool negative = seconds < 0;
    const qint64 s = negative ? -seconds : seconds;
    return (negative ? QStringLiteral("-") : QString()) + QStringLiteral("%1:%2:%3")
                                                              .arg(s / 3600, 2, 10, QChar(u'0'))
                                                              .arg(s / 60 % 60, 2, 10, QChar(u'0'))
                                                              .arg(s % 60, 2, 10, QChar(u'0'));
}
