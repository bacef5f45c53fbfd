#include "WeekBoard.h"

#include "AgendaQueries.h"
#include "data/uDBFunc.h"

#include <libpq-fe.h>

#include <algorithm>

namespace {

// Two digits of a server text, or -1.
int digits(const char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// "2026-12-15 10:30:00[.ffffff]" without going through a format parser: the board reads
// thousands of them per week. The board keeps its times as plain wall-clock values (the
// column has no time zone), so no zone rule ever shifts one.
QDateTime parseTimestamp(const char *p, int length)
{
    if (length < 19 || p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':')
        return {};
    const QDate d(digits(p, 4), digits(p + 5, 2), digits(p + 8, 2));
    const QTime t(digits(p + 11, 2), digits(p + 14, 2), digits(p + 17, 2));
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t, Qt::UTC);
}

QString trimmedText(const PGresult *r, int row, int col)
{
    if (PQgetisnull(r, row, col))
        return {};
    return QString::fromUtf8(PQgetvalue(r, row, col), PQgetlength(r, row, col)).trimmed();
}

QChar codeOf(const PGresult *r, int row, int col)
{
    if (PQgetisnull(r, row, col) || PQgetlength(r, row, col) == 0)
        return QChar(u' ');
    return QChar(char16_t(PQgetvalue(r, row, col)[0]));
}

QString isoDay(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
}

} // namespace

QList<int> DefaultBoardSectors()
{
    return {3, 4};
}

QString SectorsText(const QList<int> &sectors)
{
    QStringList parts;
    for (int s : sectors)
        parts << QString::number(s);
    return parts.join(u',');
}

QList<int> SectorsFromText(const QString &text)
{
    QList<int> out;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        if (ok && v >= 0 && v <= 6 && !out.contains(v))
            out << v;
    }
    std::sort(out.begin(), out.end());
    return out;
}

QString WeekCard::startServer() const
{
    return startFraction.isEmpty() ? ServerTimestampText(start) : startFraction;
}

QDateTime WeekCard::shownEnd() const
{
    if (end.isValid() && end > start)
        return end;
    return start.addSecs(DefaultDurationMinutes * 60);
}

bool WeekCard::movable() const
{
    return st != u'2' && st != u'5';
}

bool WeekCard::late(const QDateTime &now) const
{
    return (st == u'0' || st == u'4') && start < now;
}

int WeekRow::cardCount() const
{
    int n = 0;
    for (const auto &d : days)
        n += int(d.size());
    return n;
}

int WeekBoardContent::rowOf(int user) const
{
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).user == user)
            return i;
    return -1;
}

WeekBoardContent::Place WeekBoardContent::find(int id) const
{
    for (int r = 0; r < rows.size(); ++r)
        for (int d = 0; d < 7; ++d) {
            const QList<WeekCard> &cell = rows.at(r).days.at(d);
            for (int i = 0; i < cell.size(); ++i)
                if (cell.at(i).id == id)
                    return {r, d, i};
        }
    return {};
}

SqlStatement WeekBoardStatement(const QDate &monday, const WeekBoardFilter &filter)
{
    SqlStatement s;
    s.params << isoDay(monday) << isoDay(monday.addDays(7));
    // The join's condition reads the week off the responsible's index (user, start), one
    // short range per user; a user without appointments that week keeps a row of nulls.
    s.sql = QStringLiteral(
        "SELECT h.hab_id, h.hab_nome, h.hab_login, z.zim_id, z.zim_hrini, z.zim_hrfin, "
        "z.zim_clinome, z.zim_descricao, z.zim_tipo, z.zim_st "
        "FROM habilidades h LEFT JOIN zimbeta z ON z.zim_idhabilidade = h.hab_id "
        "AND z.zim_hrini >= $1::timestamp AND z.zim_hrini < $2::timestamp "
        "WHERE (h.hab_st = '1' OR z.zim_id IS NOT NULL)");
    if (!filter.sectors.isEmpty()) {
        QStringList codes;
        for (int c : filter.sectors)
            codes << QString::number(c);
        s.params << u'{' + codes.join(u',') + u'}';
        s.sql += QStringLiteral(" AND h.hab_setor = ANY($%1::text[])").arg(s.params.size());
    }
    if (filter.user) {
        s.params << QString::number(*filter.user);
        s.sql += QStringLiteral(" AND h.hab_id = $%1::integer").arg(s.params.size());
    }
    s.sql += QStringLiteral(
        " ORDER BY upper(coalesce(nullif(trim(h.hab_nome), ''), h.hab_login)), h.hab_id, "
        "z.zim_hrini, z.zim_id");
    return s;
}

WeekBoardContent WeekBoardFrom(const PgRawResult &result, const QDate &monday)
{
    WeekBoardContent out;
    out.monday = monday;
    const PGresult *r = result.handle();
    if (!r)
        return out;
    const int n = PQntuples(r);
    const QDateTime weekStart(monday, QTime(0, 0), Qt::UTC);
    WeekRow *row = nullptr;
    for (int i = 0; i < n; ++i) {
        const int user = std::atoi(PQgetvalue(r, i, 0));
        if (!row || row->user != user) {
            out.rows.append(WeekRow{});
            row = &out.rows.last();
            row->user = user;
            row->login = trimmedText(r, i, 2);
            row->name = trimmedText(r, i, 1);
            if (row->name.isEmpty())
                row->name = row->login;
        }
        if (PQgetisnull(r, i, 3) || PQgetisnull(r, i, 4))
            continue;
        WeekCard c;
        c.id = std::atoi(PQgetvalue(r, i, 3));
        c.user = user;
        // Whole seconds, as the program writes them, need no copy of their own.
        if (PQgetlength(r, i, 4) > 19)
            c.startFraction = QString::fromLatin1(PQgetvalue(r, i, 4), PQgetlength(r, i, 4));
        c.start = parseTimestamp(PQgetvalue(r, i, 4), PQgetlength(r, i, 4));
        if (!PQgetisnull(r, i, 5))
            c.end = parseTimestamp(PQgetvalue(r, i, 5), PQgetlength(r, i, 5));
        c.client = trimmedText(r, i, 6);
        c.description = trimmedText(r, i, 7);
        c.tipo = codeOf(r, i, 8);
        c.st = codeOf(r, i, 9);
        const qint64 day = weekStart.daysTo(c.start);
        if (day < 0 || day > 6)
            continue;
        row->days[day].append(std::move(c));
        ++out.cards;
    }
    return out;
}

WeekMove WeekMove::reversed(const QDateTime &fromStart, const QString &fromLogin) const
{
    WeekMove back;
    back.id = id;
    back.fromStartServer = ServerTimestampText(toStart);
    back.fromUser = toUser;
    back.toStart = fromStart;
    back.toUser = fromUser;
    back.toLogin = fromLogin;
    return back;
}

SqlStatement WeekMoveStatement(const WeekMove &move)
{
    SqlStatement s;
    s.params << QString::number(move.id) << move.fromStartServer << QString::number(move.fromUser)
             << ServerTimestampText(move.toStart);
    // The end moves by what the start moves, from the end the row holds now: an end
    // changed elsewhere meanwhile is shifted, never overwritten.
    s.sql = QStringLiteral("UPDATE zimbeta SET zim_hrini = $4::timestamp, "
                           "zim_hrfin = zim_hrfin + ($4::timestamp - zim_hrini)");
    if (move.toUser != move.fromUser) {
        s.params << QString::number(move.toUser) << move.toLogin.left(15);
        s.sql += QStringLiteral(", zim_idhabilidade = $5::integer, zim_nomehabilidade = $6");
    }
    s.sql += QStringLiteral(" WHERE zim_id = $1::integer AND zim_hrini = $2::timestamp "
                            "AND zim_idhabilidade = $3::integer "
                            "AND coalesce(zim_st, '0') NOT IN ('2', '5') ");
    // As the editors' saves: a row another session holds (an open transaction) makes the
    // move fail at once rather than queue behind it, and others behind this one.
    s.sql += QStringLiteral("AND set_config('lock_timeout', '%1ms', true) IS NOT NULL "
                            "RETURNING zim_id")
                 .arg(SaveLockTimeoutMs);
    return s;
}

QString WeekDayCaption(const QDate &day)
{
    static const char16_t *const names[] = {u"Seg", u"Ter", u"Qua", u"Qui", u"Sex", u"Sáb", u"Dom"};
    return QString::fromUtf16(names[day.dayOfWeek() - 1]) + u' ' +
           day.toString(QStringLiteral("dd/MM"));
}

QDateTime ServerTimestamp(const QString &text)
{
    const QByteArray b = text.toLatin1();
    return parseTimestamp(b.constData(), int(b.size()));
}

QString ServerTimestampText(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime NextFreeStart(const QList<WeekCard> &cell, const QDate &day, const QDateTime &now)
{
    for (int h = WorkdayStartHour; h < WorkdayEndHour; ++h) {
        const QDateTime from(day, QTime(h, 0), Qt::UTC);
        const QDateTime to = from.addSecs(3600);
        if (day == now.date() && from < now)
            continue;
        const bool taken = std::any_of(cell.begin(), cell.end(), [&](const WeekCard &c) {
            return c.st != u'5' && c.start < to && c.shownEnd() > from;
        });
        if (!taken)
            return from;
    }
    return QDateTime(day, QTime(WorkdayStartHour, 0), Qt::UTC);
}

SqlStatement PanelCountsStatement(int user, const QDateTime &now)
{
    const QDate today = now.date();
    const QDate month(today.year(), today.month(), 1);
    // $1 user, $2 today, $3 tomorrow, $4 now, $5 this month, $6 next month.
    SqlStatement s{
        QStringLiteral("SELECT "
                       "(SELECT count(*) FROM zimbeta WHERE zim_idhabilidade = $1 "
                       " AND zim_hrini >= $2::timestamp AND zim_hrini < $3::timestamp "
                       " AND coalesce(zim_st, '0') <> '5'), "
                       // Late: open, not in visit, started. Counted as the open ones
                       // that started (read off the index of open appointments alone,
                       // however many years of them are left open) less those in visit.
                       "(SELECT count(*) FROM zimbeta WHERE zim_idhabilidade = $1 "
                       " AND zim_st NOT IN ('2', '5') AND zim_hrini < $4::timestamp) - "
                       "(SELECT count(*) FROM zimbeta WHERE zim_idhabilidade = $1 "
                       " AND zim_st NOT IN ('0', '2', '4', '5') AND zim_st = '1' "
                       " AND zim_hrini < $4::timestamp), "
                       "(SELECT count(*) FROM historico h JOIN zimbeta z ON z.zim_id = h.his_chave "
                       " WHERE h.his_tabela = 'zimbeta' AND h.his_momento >= now() - interval "
                       "'24 hours' AND z.zim_idhabilidade = $1 "
                       " AND h.his_usuario_id IS DISTINCT FROM $1), "
                       "(SELECT count(*) FROM zimbeta WHERE zim_idhabilidade = $1 "
                       " AND zim_st IN ('0', '4') AND zim_hrini >= $4::timestamp "
                       " AND zim_hrini < $4::timestamp + interval '2 hours'), "
                       "(SELECT count(*) FROM zimbeta WHERE zim_idhabilidade = $1 "
                       " AND zim_hrini >= $5::timestamp AND zim_hrini < $6::timestamp "
                       " AND zim_st = '2'), "
                       "(SELECT count(DISTINCT h.his_chave) FROM historico h "
                       " JOIN zimbeta z ON z.zim_id = h.his_chave "
                       " WHERE h.his_tabela = 'zimbeta' AND h.his_momento >= $2::timestamp "
                       " AND h.his_alteracoes -> 'zim_st' ->> 'para' = '2' "
                       " AND z.zim_idhabilidade = $1 AND z.zim_st = '2'), "
                       "(SELECT count(*) FROM zimbeta WHERE zim_idhabilidade = $1 "
                       " AND zim_st NOT IN ('2', '5') AND zim_hrini >= $4::timestamp)"),
        {}};
    s.params << QString::number(user) << isoDay(today) << isoDay(today.addDays(1))
             << ServerTimestampText(now) << isoDay(month) << isoDay(month.addMonths(1));
    return s;
}

std::array<int, PanelTileCount> PanelCountsFrom(const PgResult &result)
{
    std::array<int, PanelTileCount> out{};
    if (result.rows.isEmpty())
        return out;
    for (int i = 0; i < PanelTileCount; ++i) {
        const Value v = result.rows.raw().serverText(0, i);
        out[i] = v ? v->toInt() : 0;
    }
    return out;
}
